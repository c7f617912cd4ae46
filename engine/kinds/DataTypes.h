#pragma once
// The data types of the server, one row each: the system tables' code, the
// words of a declaration, the storage and the digits it holds exactly. The
// column kind, the readers, the column alteration and the value-loss check
// all decode a type here, so a type the server adds is one more row.

#include <string>

namespace dbc {

enum TDBFieldType {
    iftUnknown, iftInteger, iftBigInt, iftFloat, iftDoublePrecision, iftVarchar, iftChar, iftDate,
    iftTime, iftTimeStamp, iftBlob, iftNumeric, iftDecimal, iftNChar, iftNVarChar, iftSmallInt,
    iftQuad, iftCstring, iftBoolean, iftDomain, iftInt128, iftDecFloat16, iftDecFloat34, iftTimeTz,
    iftTimeStampTz
};

struct TDataType {
    TDBFieldType Type;
    int Code;          // RDB$FIELD_TYPE; 0: none of its own
    const char* Name;  // as a declaration writes it
    int Length;        // RDB$FIELD_LENGTH; 0: the declaration's length
    int Digits;        // the decimal digits a NUMERIC or DECIMAL stored in it keeps; 0: it stores none
    bool Exact;        // an integer: a value converted to it is rounded to its scale
    int TextLength;    // the characters of its longest value as text (a scale adds the point); 0: not counted
};

// The row of a type; a type without a row reads as "? DataType".
const TDataType& DataTypeOf(TDBFieldType t);
// The type of a system-table code, or iftUnknown.
TDBFieldType DataTypeOfCode(int code);
// The storage a NUMERIC or DECIMAL of so many digits has: the smallest
// integer that holds them, else BIGINT from on-disk structure 10 on (INT128
// past 18 digits) and DOUBLE PRECISION, as dialect 1 kept them, before.
const TDataType& NumericStorage(int precision, bool bigint);

}  // namespace dbc
