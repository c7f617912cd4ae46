/*
 * Keeps the server's data types in one constant table and answers look-ups by type, by
 * system-table code and by decimal precision. Two maps filled from the table on first use serve
 * the first two; the third goes through the first and compares digits. The references handed out
 * point into the constant table, so they stay valid for the whole run. An unknown type or code
 * gives a fallback instead of an error.
 */
#include "engine/kinds/DataTypes.h"

#include <array>
#include <map>

namespace dbc {

namespace {

// clang-format off
const TDataType kTypes[] = {
    //  type                 code  name                length digits exact text
    {iftUnknown,              0,  "? DataType",         0,     0,  false,   0},
    {iftSmallInt,             7,  "SMALLINT",           2,     4,  true,    6},
    {iftInteger,              8,  "INTEGER",            4,     9,  true,   11},
    {iftQuad,                 9,  "QUAD",               8,     0,  false,   0},
    {iftFloat,               10,  "FLOAT",              4,     0,  false,  15},
    {iftDate,                12,  "DATE",               4,     0,  false,  10},
    {iftTime,                13,  "TIME",               4,     0,  false,  13},
    {iftChar,                14,  "CHAR",               0,     0,  false,   0},
    {iftBigInt,              16,  "BIGINT",             8,    18,  true,   20},
    {iftBoolean,             23,  "BOOLEAN",            1,     0,  false,   0},
    {iftDecFloat16,          24,  "DECFLOAT(16)",       8,     0,  false,   0},
    {iftDecFloat34,          25,  "DECFLOAT(34)",      16,     0,  false,   0},
    {iftInt128,              26,  "INT128",            16,    38,  true,   40},
    {iftDoublePrecision,     27,  "DOUBLE PRECISION",   8,    15,  false,  24},
    {iftTimeTz,              28,  "TIME WITH TIME ZONE",       8,  0,  false,   0},
    {iftTimeStampTz,         29,  "TIMESTAMP WITH TIME ZONE", 12,  0,  false,   0},
    {iftTimeStamp,           35,  "TIMESTAMP",          8,     0,  false,  25},
    {iftVarchar,             37,  "VARCHAR",            0,     0,  false,   0},
    {iftCstring,             40,  "CSTRING",            0,     0,  false,   0},
    {iftBlob,               261,  "BLOB",               8,     0,  false,   0},
    {iftNumeric,              0,  "NUMERIC",            0,     0,  false,   0},
    {iftDecimal,              0,  "DECIMAL",            0,     0,  false,   0},
    {iftNChar,                0,  "NCHAR",              0,     0,  false,   0},
    {iftNVarChar,             0,  "NVARCHAR",           0,     0,  false,   0},
    {iftDomain,               0,  "DOMAIN",             0,     0,  false,   0},
};
// clang-format on

// InterBase's BOOLEAN, which Firebird reads as its own.
constexpr int kInterBaseBoolean = 17;

struct Index {
    std::map<int, TDBFieldType> byCode;
    std::map<TDBFieldType, const TDataType*> byType;
};

const Index& Rows() {
    // A function-local static is built at the first call, and since C++11 concurrent first calls
    // wait until it is complete.
    static const Index index = [] {
        Index i;
        for (const TDataType& t : kTypes) {
            // Code 0 marks a type without a code of its own, such as NUMERIC or DOMAIN. Those rows
            // stay out of byCode, so code 0 falls through to iftUnknown.
            if (t.Code != 0) i.byCode.emplace(t.Code, t.Type);
            i.byType.emplace(t.Type, &t);
        }
        // The alias goes one way: code 17 reads as iftBoolean, while the row of iftBoolean still
        // gives 23.
        i.byCode.emplace(kInterBaseBoolean, iftBoolean);
        return i;
    }();
    return index;
}

}  // namespace

const TDataType& DataTypeOf(TDBFieldType t) {
    const auto& byType = Rows().byType;
    auto it = byType.find(t);
    // The fallback is by position, so the iftUnknown row has to stay first in kTypes.
    return it == byType.end() ? kTypes[0] : *it->second;
}

TDBFieldType DataTypeOfCode(int code) {
    const auto& byCode = Rows().byCode;
    auto it = byCode.find(code);
    return it == byCode.end() ? iftUnknown : it->second;
}

const TDataType& NumericStorage(int precision, bool bigint) {
    // Tried in rising order: 4 digits give SMALLINT, 5 to 9 INTEGER. With bigint, 18 digits give
    // BIGINT and 19 INT128; without it, 10 digits already give DOUBLE PRECISION.
    for (TDBFieldType t : {iftSmallInt, iftInteger})
        if (precision <= DataTypeOf(t).Digits) return DataTypeOf(t);
    if (!bigint) return DataTypeOf(iftDoublePrecision);
    return DataTypeOf(precision <= DataTypeOf(iftBigInt).Digits ? iftBigInt : iftInt128);
}

}  // namespace dbc
