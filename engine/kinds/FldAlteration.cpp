#include "engine/kinds/FldAlteration.h"

#include "engine/model/CompareContext.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/ScriptHolder.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/SystemTableGuard.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/model/Objs.h"

namespace dbc {

namespace {

bool IsCharOrVarchar(TDBFieldType t) { return t == iftChar || t == iftVarchar || t == iftCstring; }

// The type a field's storage has: its own, or its domain's.
const TFldData& TypeSource(const TFldData& f) {
    if (f.FieldType == iftDomain)
        if (const TDmnData* d = f.DmnData()) return d->Data();
    return f;
}

// The type a value is kept in: a NUMERIC or DECIMAL in the integer that
// holds its digits.
const TDataType& StorageOf(const TFldData& f) {
    if (f.FieldType != iftNumeric && f.FieldType != iftDecimal) return DataTypeOf(f.FieldType);
    return f.NumericFieldType != iftUnknown ? DataTypeOf(f.NumericFieldType) : NumericStorage(f.Precision, true);
}

// Bytes of an exact number's storage; 0 for any other type.
int IntegerStorage(const TFldData& f) {
    const TDataType& storage = StorageOf(f);
    return storage.Exact ? storage.Length : 0;
}

// The characters of the longest text a value of this type reads as; 0 for
// types without one.
int TextLengthOf(const TFldData& f) {
    if (IsCharOrVarchar(f.FieldType)) return f.CharLength;
    const TDataType& storage = StorageOf(f);
    return storage.TextLength == 0 ? 0 : storage.TextLength + (storage.Exact && f.Scale > 0 ? 1 : 0);
}

// Whether ALTER COLUMN ... TYPE on Firebird 3 takes the column from one
// storage to the other: only to a wider exact number (the scale is free), from
// FLOAT to DOUBLE PRECISION, between the dates the server knows how to cut,
// and to a longer text. Everything else it refuses.
bool Fb3ConvertsInPlace(const TFldData& from, const TFldData& to) {
    if (from.FieldTypeDef() == to.FieldTypeDef() && from.CharSet == to.CharSet) return true;
    if (!from.Extras().ArrayBounds.empty() || !to.Extras().ArrayBounds.empty()) return false;
    const int fromInt = IntegerStorage(from), toInt = IntegerStorage(to);
    if (fromInt && toInt) return toInt >= fromInt;
    if (from.FieldType == iftFloat && to.FieldType == iftDoublePrecision) return true;
    if (from.FieldType == iftDate && to.FieldType == iftTimeStamp) return true;
    if (from.FieldType == iftTimeStamp && (to.FieldType == iftDate || to.FieldType == iftTime)) return true;
    // A number or date converted in place lands in character set NONE,
    // whatever set the statement names: only a text stays a text in place.
    if (IsCharOrVarchar(to.FieldType) && IsCharOrVarchar(from.FieldType))
        return from.CharSet == to.CharSet && to.CharLength >= from.CharLength;
    return false;
}

// Whether a copy through a temporary column can carry the values at all: a
// BOOLEAN or an array has no other type to go to, a BLOB only a text.
bool CopyKeepsValues(const TFldData& from, const TFldData& to) {
    if (!from.Extras().ArrayBounds.empty() || !to.Extras().ArrayBounds.empty()) return false;
    if ((from.FieldType == iftBoolean) != (to.FieldType == iftBoolean)) return false;
    auto blobOrText = [](const TFldData& f) { return f.FieldType == iftBlob || IsCharOrVarchar(f.FieldType); };
    if (from.FieldType == iftBlob) return blobOrText(to);
    if (to.FieldType == iftBlob) return blobOrText(from);
    return true;
}

// What a conversion costs the values it keeps, or what stops it: the warning
// names it so that whoever reads the script knows before the rows do.
std::string LossOf(const TFldData& from, const TFldData& to) {
    const int fromInt = IntegerStorage(from), toInt = IntegerStorage(to);
    if (from.FieldType == iftTimeStamp && to.FieldType == iftDate) return "the time of day of every value is lost";
    if (from.FieldType == iftTimeStamp && to.FieldType == iftTime) return "the date of every value is lost";
    if (from.FieldType == iftDoublePrecision && to.FieldType == iftFloat)
        return "every value keeps only the precision of FLOAT";
    if ((fromInt || from.FieldType == iftFloat || from.FieldType == iftDoublePrecision) && toInt &&
        to.Scale < (fromInt ? from.Scale : 18))
        return "decimals beyond " + IntToStr(to.Scale) + " of every value are lost";
    if (fromInt && toInt && toInt < fromInt)
        return "a value beyond the range of " + to.FieldTypeDef() + " stops the copy, and the column stays as it is";
    if (IsCharOrVarchar(to.FieldType) && TextLengthOf(from) > to.CharLength)
        return "a value longer than " + IntToStr(to.CharLength) +
               " characters stops the copy, and the column stays as it is";
    if (IsCharOrVarchar(from.FieldType) && !IsCharOrVarchar(to.FieldType) && to.FieldType != iftBlob)
        return "a text that is no " + to.FieldTypeDef() + " stops the copy, and the column stays as it is";
    return "";
}

}  // namespace

TFldAlteration::TFldAlteration(TCompareContext& cmp, TTblData& masterTable, TFldData& m, TFldData& t)
    : c(cmp), fTable(masterTable), M(m), T(t), fTableName(masterTable.ObjName), fColumn(m.ObjName),
      fADC(cmp.IBServerOptions().IBCompareOptions.AllowDataTypeConversion) {}

void TFldAlteration::AlterFields(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool blank = false;
    for (auto& e : c.MObjs()->Tbl) {
        auto* mt = static_cast<TTblData*>(e.Obj.get());
        auto* tt = dynamic_cast<TTblData*>(mt->RefObj());
        if (!tt) continue;
        for (auto& fe : mt->Flds) {
            TFldData* M = fe.Obj.get();
            TFldData* T = tt->FieldByName(M->ObjName);
            if (!T) continue;
            bool rebuilt = false;
            if (M->Def() != T->Def()) {
                TFldAlteration a(c, *mt, *M, *T);
                a.Alter();
                blank = blank || a.fNeedsBlank;
                rebuilt = a.fRebuilt;
            }
            // A column built anew by a copy lost the description it had.
            if (describe && (M->Description != T->Description || (rebuilt && !M->Description.empty())))
                exec->AddDescription(M);
        }
    }
    if (blank) exec->AddComment(CRLF);
}

bool TFldAlteration::OldServer() const {
    TIBSQLServerVersionType v = c.IBServerOptions().SQLServerVersion;
    return v == st_InterBase_4x || v == st_InterBase_5x;
}

bool TFldAlteration::StatementsOnly() const { return RefusesSystemTableWrites(c.IBServerOptions().SQLServerVersion); }

bool TFldAlteration::GuardedServer() const { return GuardsSystemTableWrites(c.IBServerOptions().SQLServerVersion); }

TStatement* TFldAlteration::GuardedUpdate(const std::vector<std::string>& updates, const std::string& newType,
                                          bool notNull) {
    TSystemTableGuard guard{{{fTableName, fColumn}}, newType, notNull};
    TStatement* st =
        c.SQLExec()->Add(GuardedSystemTableUpdate(guard, updates, [this](const std::string& n) { return Q(n); }),
                         stProcedure, fColumn, dboField, odbAlter, fTableName, "");
    if (st) fLast = st;
    return st;
}

TStatement* TFldAlteration::SetNotNull() {
    if (StatementsOnly()) return Statement("ALTER TABLE " + Q(fTableName) + " ALTER COLUMN " + Q(fColumn) + " SET NOT NULL");
    const std::string update = "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME=" +
                               QuoteLiteral(fColumn) + " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName);
    if (GuardedServer()) return GuardedUpdate({update}, "", true);
    return Statement(update + CRLF);
}

std::string TFldAlteration::Q(const std::string& ident) const { return c.QuoteIdent(ident); }

std::string TFldAlteration::Tag() const { return "/" + fTableName + "(" + fColumn + ")" + "/"; }

std::string TFldAlteration::Selector() const {
    return std::string("  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS") + CRLF +
           "  WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) + " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName) + ")";
}

std::string TFldAlteration::SpacedSelector() const {
    return std::string("  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS") + CRLF +
           "  WHERE RDB$FIELD_NAME = " + QuoteLiteral(fColumn) + " AND RDB$RELATION_NAME = " +
           QuoteLiteral(fTableName) + ")" + CRLF;
}

TStatement* TFldAlteration::Statement(const std::string& text) {
    TStatement* st = c.SQLExec()->Add(text, stStatement, fColumn, dboField, odbAlter, fTableName, "");
    if (st) fLast = st;
    return st;
}

void TFldAlteration::Comment(const std::string& text) { c.SQLExec()->AddComment("/* " + text + " */"); }

TStatement* TFldAlteration::CommentStatement(const std::string& text) {
    return c.SQLExec()->AddComment("/* " + text + " */");
}

void TFldAlteration::Warn(const std::string& text, TStatement* st) { c.AddWarning(text, st); }

void TFldAlteration::WarnValueLoss(TStatement* st) {
    if (const std::optional<TValueLoss> loss = T.ValueLossTo(M)) c.SQLExec()->AddValueLoss(st, *loss);
}

void TFldAlteration::RecreateViews() { fTable.SetViewsReCreateFlag(); }

void TFldAlteration::Alter() {
    TypeRule();
    // Firebird 3 takes a domain by conversion, which may build the column anew:
    // before its nullability and default, which the new column then carries.
    if (StatementsOnly()) DomainAgainstPlainRule();
    CollationRule();
    BlobRule();
    // 5. Two columns of unknown types defined by different domains.
    if (M.FieldType == iftUnknown && T.FieldType == iftUnknown && M.DomainName != T.DomainName)
        Warn("-- Table: " + fTableName + " Field: " + fColumn + " [Domain-defined Field's difference]", nullptr);
    NullabilityRule();
    // 7. Default.
    if (!M.Computed() && M.DefValue() != T.DefValue() && !fRebuilt) DefaultChange();
    if (!StatementsOnly()) DomainAgainstPlainRule();
}

bool TFldAlteration::LengthOnly() const {
    return M.FieldType == T.FieldType && IsCharOrVarchar(M.FieldType) && !M.Computed() && M.CharLength != T.CharLength;
}

// 1. Type, domain, expression, length or character set: the first that applies.
// A computed target column cannot change its type in place; it goes to the
// expression rule, which drops and adds it. A pure length change goes to the
// length rule, which knows a shortened text from a widened one.
void TFldAlteration::TypeRule() {
    const bool mDomain = M.FieldType == iftDomain;
    const bool tDomain = T.FieldType == iftDomain;
    if (M.FieldTypeDef() != T.FieldTypeDef() && !M.Computed() && !T.Computed() && !mDomain && !LengthOnly())
        TypeChange();
    else if (mDomain && tDomain && M.DomainName != T.DomainName)
        DomainReplacement();
    else if (M.Body != T.Body)
        ExpressionChange();
    else if (LengthOnly())
        LengthChange();
    else if (c.IBServerOptions().IBCompareOptions.FldCharsetCompare && M.CharSet != T.CharSet &&
             (IsCharOrVarchar(M.FieldType) || M.FieldType == iftBlob))
        CharsetChange();
}

void TFldAlteration::TypeChange() {
    if (StatementsOnly()) return StatementConversion();
    // Firebird 2.5's ALTER COLUMN ... TYPE leaves a number or date that
    // becomes a text in character set NONE, whatever set the statement names:
    // the system tables take the type and the set.
    if (GuardedServer() && IsCharOrVarchar(M.FieldType) && !IsCharOrVarchar(T.FieldType) && T.FieldType != iftBlob &&
        M.Extras().ArrayBounds.empty() && T.Extras().ArrayBounds.empty())
        return SystemTableConversion();
    const int cdt = TFldData::CompareDataType(M, T);
    if (OldServer()) {
        if (fADC || cdt >= 0) SystemTableConversion();
        return;
    }
    auto floating = [](TDBFieldType t) { return t == iftFloat || t == iftDoublePrecision; };
    if ((floating(M.FieldType) && T.FieldType == iftTimeStamp) || (floating(T.FieldType) && M.FieldType == iftTimeStamp)) {
        SystemTableConversion();
    } else if (fADC) {
        if (cdt < 0) SystemTableConversion();
        else TypeAlteration();
    } else if (cdt < 0) {
        Comment(std::string("WARNING:") + CRLF + "Cannot perform safe conversion of " + Q(fTableName) + "." +
                Q(fColumn) + " datatype from " + T.FieldTypeDef() + " to " + M.FieldTypeDef());
    } else {
        TypeAlteration();
    }
}

void TFldAlteration::DomainReplacement() {
    if (StatementsOnly()) return StatementConversion();
    if (OldServer() || fADC) {
        // Firebird 2.5 refuses to change the source of a column that a key's
        // index holds: the keys and indices on it go first and come back.
        if (GuardedServer()) T.DoBeforeDrop();
        TStatement* st = Statement("UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE=" + QuoteLiteral(M.DomainName) +
                                   " WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) +
                                   " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName) + CRLF);
        WarnValueLoss(st);
        Warn("DataType conversion: replace DOMAIN /" + fTableName + " (" + fColumn + ")" + "/", st);
    } else {
        TypeAlteration();
    }
    RecreateViews();
}

void TFldAlteration::ExpressionChange() {
    Comment("Alter Field (Computed)...");
    T.DropDependDef();
    M.SetObjCreated(false);
    M.CreateDependDef();
    RecreateViews();
    fNeedsBlank = true;
}

void TFldAlteration::LengthChange() {
    Comment("Alter Field (Length): from " + IntToStr(T.CharLength) + " to " + IntToStr(M.CharLength) + "...");
    if (StatementsOnly()) {
        StatementConversion();
    } else if (OldServer()) {
        TStatement* st = Statement("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + IntToStr(M.FieldLength) + ", " +
                                   "RDB$CHARACTER_LENGTH=" + IntToStr(M.CharLength) + CRLF +
                                   "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
                                   "  WHERE RDB$RELATION_NAME=" + QuoteLiteral(fTableName) +
                                   " AND  RDB$FIELD_NAME=" + QuoteLiteral(fColumn) + ")" + CRLF);
        Warn("DataType conversion: field LENGTH change " + Tag() + " from " + IntToStr(T.CharLength) + " to " +
                 IntToStr(M.CharLength),
             st);
    } else {
        TypeAlteration();
    }
    RecreateViews();
    fNeedsBlank = true;
}

void TFldAlteration::CharsetChange() {
    if (StatementsOnly()) return StatementConversion();
    TStatement* st = nullptr;
    if ((M.CharSet.empty() || M.CharSet == "NONE") && T.CharSet != "NONE") {
        T.DoBeforeDrop();
        st = Statement(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL") + CRLF +
                       "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
                       "  WHERE RDB$RELATION_NAME=" + QuoteLiteral(fTableName) +
                       " and RDB$FIELD_NAME=" + QuoteLiteral(fColumn) + ")" + CRLF);
    } else if (!M.CharSet.empty() && M.CharSet != "NONE") {
        T.DoBeforeDrop();
        st = Statement(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID =") + CRLF +
                       "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
                       "where C.Rdb$Character_Set_Name=" + QuoteLiteral(M.CharSet) + ")" + CRLF + Selector() + CRLF);
    }
    Warn("DataType conversion: Charset difference " + Tag(), st);
    RecreateViews();
}

// 2. Collation.
void TFldAlteration::CollationRule() {
    if (!c.IBServerOptions().CollationCompare() || M.Collation == T.Collation || M.Computed() ||
        !M.IsCharType())
        return;
    // Firebird 2.5 would take a new collation by a system-table update, but
    // the keys of the column's indices would stay in the old order, and a
    // lookup through them would miss rows.
    if (StatementsOnly() || c.IBServerOptions().CollationStatements()) return StatementConversion();
    if (!M.Collation.empty()) {
        TStatement* st = Statement(
            std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID =") + CRLF +
            "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF + "where C.Rdb$Collation_Name=" +
            QuoteLiteral(M.Collation) + CRLF +
            " and C.Rdb$Character_Set_ID = (select Rdb$Character_Set_ID from Rdb$character_Sets where "
            "Rdb$character_set_name = " +
            QuoteLiteral(M.DefaultCharSet()) + "))" + CRLF + "  WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) +
            " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName) + CRLF);
        Warn("DataType conversion: Collation difference (replace) " + Tag(), st);
    } else {
        TStatement* st = Statement(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID = Null") + CRLF +
                                   "  WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) +
                                   " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName) + CRLF);
        Warn("DataType conversion: Collation difference (clear) " + Tag(), st);
    }
    RecreateViews();
}

// 3 and 4. BLOB sub type and segment size.
void TFldAlteration::BlobRule() {
    if (M.FieldType != iftBlob || T.FieldType != iftBlob) return;
    if (StatementsOnly()) {
        if (M.BlobSubType != T.BlobSubType || (M.BlobSegSize != T.BlobSegSize && M.BlobSegSize != 0)) StatementConversion();
        return;
    }
    if (M.BlobSubType != T.BlobSubType) {
        TStatement* st =
            Statement("UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = " + IntToStr(M.BlobSubType) + CRLF + Selector() + CRLF);
        Warn("DataType conversion: Blob SUB_TYPE " + Tag(), st);
    }
    if (M.BlobSegSize != T.BlobSegSize && M.BlobSegSize != 0) {
        TStatement* st = Statement("UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = " + IntToStr(M.BlobSegSize) + CRLF +
                                   Selector() + CRLF);
        Warn("DataType conversion: Blob SEGMENT_SIZE " + Tag(), st);
    }
}

// 6. Nullability.
void TFldAlteration::NullabilityRule() {
    if (M.Computed() || M.Nullable == T.Nullable || fRebuilt) return;
    Comment("Alter Field (Null / Not Null)...");
    // With NULLs present the server refuses (on 2.x the guard does) and says
    // which column: the failure is logged and counted, and nothing else is
    // touched.
    if (StatementsOnly() || (!M.Nullable && GuardedServer())) {
        if (!M.Nullable) SetNotNull();
        else Statement("ALTER TABLE " + Q(fTableName) + " ALTER COLUMN " + Q(fColumn) + " DROP NOT NULL");
        if (!StatementsOnly()) Warn("DataType conversion: Nullable difference " + Tag(), fLast);
        fNeedsBlank = true;
        return;
    }
    TStatement* st = Statement(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = ") +
                               (M.Nullable ? "NULL" : "1") + " WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) +
                               " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName) + CRLF);
    Warn("DataType conversion: Nullable difference " + Tag(), st);
    fNeedsBlank = true;
}

// 8. A domain-typed master column against a plain target column.
void TFldAlteration::DomainAgainstPlainRule() {
    if (M.FieldType != iftDomain || T.FieldType == iftDomain || T.Computed()) return;
    if (StatementsOnly()) return StatementConversion();
    const int cdt = TFldData::CompareDataType(TypeSource(M), T);
    if (fADC) {
        if (cdt < 0 || OldServer()) SystemTableConversion();
        else TypeAlteration();
    } else if (cdt < 0) {
        Comment(std::string("DataType conversion not supported: ") + CRLF + "ALTER TABLE " + Q(fTableName) +
                " ALTER COLUMN " + Q(fColumn) + " TYPE " + M.FieldTypeDef());
    } else if (OldServer()) {
        SystemTableConversion();
    } else {
        TypeAlteration();
    }
}

void TFldAlteration::DefaultChange() {
    const std::string def = M.DefValue();
    // A default is only taken by rows inserted later: nothing that reads the
    // column is released for it.
    if (AltersColumnDefault(c.IBServerOptions().SQLServerVersion)) {
        Statement("ALTER TABLE " + Q(fTableName) + " ALTER COLUMN " + Q(fColumn) + " " +
                  (def.empty() ? std::string("DROP DEFAULT") : "SET " + M.DefaultClause(true)));
        return;
    }
    // Other servers take the default through a temporary domain: a copy of the
    // column, with its domain's type when it has one, carrying its default.
    TFldData tmp(M.Objs());
    tmp.Assign(M);
    if (M.FieldType == iftDomain) tmp.AssignDataType(TypeSource(M));
    tmp.ObjName = "IBCXXX";
    tmp.FDefValue = M.FDefValue;
    tmp.DefaultSource = M.DefaultSource;
    Statement("CREATE DOMAIN " + tmp.Def());
    TStatement* st = Statement(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=") + CRLF +
                               "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')," + CRLF +
                               "RDB$DEFAULT_VALUE=" + CRLF +
                               "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')" + CRLF +
                               "WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) + " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName));
    Statement("DROP DOMAIN IBCXXX");
    if (M.FieldType != iftDomain)
        Statement(std::string("UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,") + CRLF +
                  "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =" + CRLF +
                  "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF + "WHERE RDB$FIELD_NAME = " + QuoteLiteral(fColumn) +
                  " AND RDB$RELATION_NAME = " + QuoteLiteral(fTableName) + ")");
    Warn("DataType conversion: DEFAULT difference " + Tag(), st);
}

// Firebird 3 changes a column only by statements: ALTER COLUMN ... TYPE where
// the server converts the values in place, otherwise a copy through a
// temporary column that keeps the rows, or a warning where no type carries them.
void TFldAlteration::StatementConversion() {
    if (fRebuilt || fConverted) return;
    fConverted = true;
    const TFldData& ms = TypeSource(M);
    const TFldData& ts = TypeSource(T);
    const std::string from = T.FieldTypeDef();
    const std::string to = M.FieldTypeWithCharSetDef();
    const std::string what = "DataType conversion: " + from + " -> " + to + " " + Tag();
    if (!CopyKeepsValues(ts, ms)) {
        TStatement* st = CommentStatement(std::string("WARNING:") + CRLF + "No conversion keeps the values of " +
                                          Q(fTableName) + "." + Q(fColumn) + " from " + from + " to " + to);
        Warn(what + ": no conversion keeps the values", st);
        return;
    }
    T.DoBeforeDrop();
    const std::string loss = LossOf(ts, ms);
    // A collation other than the set's default comes only with a new column;
    // a column of a domain that names its own collation loses it in place.
    const bool collationKept = M.Collation == T.Collation;
    TStatement* st = nullptr;
    if (Fb3ConvertsInPlace(ts, ms) && collationKept) {
        st = Statement("ALTER TABLE " + Q(fTableName) + " ALTER COLUMN " + Q(fColumn) + " TYPE " + to);
        WarnValueLoss(st);
    } else {
        st = CopyThroughTemporary(to);
    }
    Warn(loss.empty() ? what : what + ": " + loss, st);
    RecreateViews();
}

// The values go to a new column of the master's type; the old column is
// dropped, and the new one takes its name, only when every value arrived. A
// copy the server refuses (a value too long or too large) is the one failure
// of the sequence: the temporary column goes, the column and its rows stay.
TStatement* TFldAlteration::CopyThroughTemporary(const std::string& type) {
    const std::string table = Q(fTableName), column = Q(fColumn), temp = "IBCTEMP";
    Comment("Alter Field: " + table + "." + column + ": (" + T.FieldTypeDef() + " -> " + type +
            ") through a copy of its values");
    DropLeftoverTemporary();
    std::string def = temp + " " + type;
    if (!M.FDefValue.empty()) def += " " + M.DefaultClause(true);
    if (!M.Collation.empty()) def += " COLLATE " + M.Collation;
    Statement("ALTER TABLE " + table + " ADD " + def);
    // The copy changes the structure only: a trigger fired by its UPDATE would
    // change other columns, write rows elsewhere or refuse it. Each switch is
    // its own statement, so that a copy that fails still turns them on again.
    std::vector<TTrgData*> triggers;
    if (const TDbObj* live = fTable.RefObj(); live && T.Objs()) triggers = TTrgData::UpdateTriggersOf(*T.Objs(), *live);
    for (TTrgData* t : triggers) t->AddActivityStatement(false);
    WarnValueLoss(Statement("UPDATE " + table + " SET " + temp + " = " + column));
    TStatement* swap = c.SQLExec()->Add(
        std::string("EXECUTE BLOCK AS") + CRLF + "BEGIN" + CRLF + "  IF (NOT EXISTS(SELECT 1 FROM " + table +
            " WHERE " + column + " IS NOT NULL AND " + temp + " IS NULL)) THEN" + CRLF + "  BEGIN" + CRLF +
            "    EXECUTE STATEMENT " + QuoteLiteral("ALTER TABLE " + table + " DROP " + column) + ";" + CRLF +
            "    EXECUTE STATEMENT " + QuoteLiteral("ALTER TABLE " + table + " ALTER COLUMN " + temp + " TO " + column) +
            ";" + CRLF + "  END" + CRLF + "  ELSE" + CRLF + "    EXECUTE STATEMENT " +
            QuoteLiteral("ALTER TABLE " + table + " DROP " + temp) + ";" + CRLF + "END",
        stProcedure, fColumn, dboField, odbAlter, fTableName, "");
    if (swap) fLast = swap;
    for (TTrgData* t : triggers) t->AddActivityStatement(true);
    if (!M.Nullable) SetNotNull();
    fTable.SetUpdateFieldPosition(true);
    fRebuilt = true;
    fNeedsBlank = true;
    return swap;
}

// A run stopped between adding the temporary column and the swap leaves it
// behind: it goes first (the column it was copied from still holds every
// value), or adding it again would fail. Dropped here, the later pass that
// drops the columns the reference lacks passes it by.
void TFldAlteration::DropLeftoverTemporary() {
    const TDbObj* live = fTable.RefObj();
    if (!live || fTable.FindField("IBCTEMP")) return;
    TDbObj* leftover = live->FindField("IBCTEMP");
    if (leftover && leftover->ObjCreated()) leftover->DropDependDef();
}

void TFldAlteration::TypeAlteration() {
    const std::string from = T.FieldTypeDef();
    if (from == M.FieldTypeDef()) return;
    // A number or date that becomes a text names its character set, or it
    // would land in NONE.
    const std::string to = IsCharOrVarchar(T.FieldType) ? M.FieldTypeDef() : M.FieldTypeWithCharSetDef();
    const TFldData& ms = TypeSource(M);
    const TFldData& ts = TypeSource(T);
    const std::string alter = "ALTER TABLE " + Q(fTableName) + " ALTER COLUMN " + Q(fColumn) + " TYPE " + to;
    TStatement* written = nullptr;
    std::string newType;
    if (M.FieldType == iftBlob || T.FieldType == iftBlob || ms.FieldType == iftBlob || ts.FieldType == iftBlob) {
        written = CommentStatement(std::string("BLOB-datatype conversion not supported:") + CRLF + alter);
        newType = to;
    } else {
        auto charLength = [](const TFldData& f, const TFldData& src) {
            return IsCharOrVarchar(src.FieldType) ? src.CharLength : f.CharLength;
        };
        const int mLen = charLength(M, ms), tLen = charLength(T, ts);
        if (mLen > 0 && tLen > 0 && mLen < tLen) {
            if (fADC) {
                SystemTableConversion();
                Warn("DataType conversion: " + from + " -> " + " " + Tag(), fLast);
                return;
            }
            written = CommentStatement(std::string("String-length truncation not supported:") + CRLF + alter);
            newType = to;
        } else {
            T.DoBeforeDrop();
            if (fADC && M.FieldType == iftSmallInt && T.FieldType == iftInteger) {
                SystemTableConversion();
                Warn("DataType conversion: " + from + " -> " + " " + Tag(), fLast);
                return;
            }
            if (M.ArrayBoundsDiff(T)) written = CommentStatement(std::string("Array conversion not supported:") + CRLF + alter);
            else {
                written = Statement(alter);
                WarnValueLoss(written);
            }
            newType = to;
        }
    }
    Warn("DataType conversion: " + from + " -> " + newType + " " + Tag(), written);
}

void TFldAlteration::SystemTableConversion() {
    const bool mDomain = M.FieldType == iftDomain;
    const bool tDomain = T.FieldType == iftDomain;
    if (mDomain && !tDomain) {
        TStatement* st = Statement("Update rdb$Relation_Fields set Rdb$Field_Source = " + QuoteLiteral(M.DomainName) + CRLF +
                                   "WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) + " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName));
        WarnValueLoss(st);
        Warn("SimpleType > Domain conversion", st);
        RecreateViews();
    } else if (!mDomain && tDomain) {
        // The temporary column only lends its field source: without a default
        // or NOT NULL it can be added to a table that holds rows.
        TFldData tmp(M.Objs());
        tmp.Assign(M);
        tmp.ObjName = "IBCTEMP";
        tmp.FDefValue.clear();
        tmp.Nullable = true;
        DropLeftoverTemporary();
        Statement("Alter Table " + Q(fTableName) + " ADD " + tmp.Def());
        TStatement* st = Statement(std::string("Update Rdb$Relation_Fields Set Rdb$Field_Source=") + CRLF +
                                   "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R" + CRLF +
                                   "where R.Rdb$Relation_Name = " + QuoteLiteral(fTableName) + " and R.Rdb$Field_Name='IBCTEMP')" + CRLF +
                                   "WHERE RDB$FIELD_NAME=" + QuoteLiteral(fColumn) +
                                   " AND RDB$RELATION_NAME=" + QuoteLiteral(fTableName));
        WarnValueLoss(st);
        Statement("Alter Table " + Q(fTableName) + " DROP " + "IBCTEMP");
        Warn("Domain > SimpleType conversion", st);
        RecreateViews();
    } else if (!mDomain && !tDomain && !M.Computed() && M.FieldTypeDef() != T.FieldTypeDef()) {
        PlainTypeConversion();
    }
}

void TFldAlteration::PlainTypeConversion() {
    const std::string heading = "Alter Field: " + Q(fTableName) + "." + Q(fColumn) + ": (" + T.TypeDef() + " -> " +
                                M.TypeDef() + ")";
    Comment(heading);
    fLast = nullptr;
    std::vector<std::string> updates;
    const std::string head = std::string("UPDATE RDB$FIELDS SET") + CRLF;
    TDBFieldType mt = M.FieldType;
    const int dialect = c.IBServerOptions().SQLDialect;
    if (mt == iftDate && dialect == 1) mt = iftTimeStamp;
    switch (mt) {
        case iftDoublePrecision:
        case iftFloat:
        case iftBigInt:
        case iftInteger:
        case iftSmallInt:
            updates.push_back(head + " RDB$FIELD_LENGTH=" + IntToStr(DataTypeOf(mt).Length) +
                              ", RDB$FIELD_TYPE=" + IntToStr(DataTypeOf(mt).Code) + CRLF + Selector());
            break;
        case iftVarchar:
        case iftChar:
            if (M.FieldLength > 0) {
                // A number or date becoming a text takes the text's character
                // set too, or it would land in NONE and never read like the
                // reference's column.
                const std::string set = M.DefaultCharSet();
                const std::string charSet =
                    GuardedServer() && !IsCharOrVarchar(T.FieldType) && !set.empty()
                        ? ", RDB$CHARACTER_SET_ID=(SELECT RDB$CHARACTER_SET_ID FROM RDB$CHARACTER_SETS WHERE "
                          "RDB$CHARACTER_SET_NAME=" + QuoteLiteral(set) + ")"
                        : "";
                updates.push_back(head + " RDB$FIELD_LENGTH=" + IntToStr(M.FieldLength) + "," + " RDB$CHARACTER_LENGTH=" +
                                  IntToStr(M.CharLength) + "," + CRLF + " RDB$FIELD_TYPE=" + IntToStr(DataTypeOf(mt).Code) +
                                  charSet + CRLF + Selector());
            }
            break;
        case iftBlob:
            updates.push_back(std::string("UPDATE RDB$FIELDS") + CRLF + " SET RDB$FIELD_LENGTH=8," + CRLF +
                              " RDB$FIELD_TYPE=" + IntToStr(DataTypeOf(iftBlob).Code) +
                              ", RDB$FIELD_SUB_TYPE=" + IntToStr(M.BlobSubType) + CRLF + Selector());
            break;
        case iftDate:
        case iftTime:
        case iftTimeStamp: {
            const TDataType& d = DataTypeOf(mt);
            updates.push_back(std::string("UPDATE RDB$FIELDS") + CRLF + " SET RDB$FIELD_LENGTH=" + IntToStr(d.Length) +
                              "," + CRLF + "  RDB$FIELD_TYPE = " + IntToStr(d.Code) + CRLF + SpacedSelector());
            break;
        }
        case iftNumeric:
        case iftDecimal: {
            const TDataType& storage = NumericStorage(M.Precision, c.TObjs()->IBServerOptions().ODS_GE10());
            updates.push_back("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + IntToStr(storage.Length) + ", RDB$FIELD_TYPE=" +
                              IntToStr(storage.Code) + "," + CRLF + "RDB$CHARACTER_LENGTH=0, " + "RDB$FIELD_PRECISION=" +
                              IntToStr(M.Precision) + ", " + "RDB$FIELD_SCALE=" + IntToStr(-M.Scale) + ", " +
                              "RDB$FIELD_SUB_TYPE=" + (mt == iftNumeric ? "1" : "2") + CRLF + Selector());
            NumericScaleAndPrecision(updates);
            break;
        }
        default:
            break;
    }
    ArrayBoundsConversion(updates);
    // An array has no cast to read its values through; its bounds go as the
    // Part writes them.
    if (GuardedServer() && !updates.empty() && M.Extras().ArrayBounds.empty() && T.Extras().ArrayBounds.empty()) {
        WarnValueLoss(GuardedUpdate(updates, M.FieldTypeWithCharSetDef(), false));
    } else {
        for (size_t i = 0; i < updates.size(); ++i) {
            TStatement* st = Statement(updates[i]);
            if (i == 0) WarnValueLoss(st);
        }
    }
    if (fLast) {
        Warn(heading, fLast);
        RecreateViews();
    }
}

void TFldAlteration::NumericScaleAndPrecision(std::vector<std::string>& updates) const {
    const bool tNumeric = T.FieldType == iftNumeric || T.FieldType == iftDecimal;
    if (!tNumeric) return;
    if (M.Scale != T.Scale) updates.push_back("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + IntToStr(-M.Scale) + SpacedSelector());
    if (M.Precision != T.Precision)
        updates.push_back("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + IntToStr(M.Precision) + SpacedSelector());
}

void TFldAlteration::ArrayBoundsConversion(std::vector<std::string>& updates) {
    if (!M.ArrayBoundsDiff(T)) return;
    const std::vector<TDbArrayBound>& master = M.Extras().ArrayBounds;
    const std::vector<TDbArrayBound>& target = T.Extras().ArrayBounds;
    if (master.size() != target.size()) {
        Comment("Array conversion - not supported: " + Q(fTableName) + "(" + Q(fColumn) + ")");
        return;
    }
    for (size_t i = 0; i < master.size(); ++i) {
        if (master[i] == target[i]) continue;
        updates.push_back("update rdb$field_dimensions set rdb$lower_bound = " + IntToStr(master[i].LowerBound) +
                          ", rdb$upper_bound = " + IntToStr(master[i].UpperBound) + CRLF +
                          "where rdb$field_name = (select rdb$field_source from rdb$relation_fields" + CRLF +
                          "where rdb$relation_name = " + QuoteLiteral(fTableName) + " and rdb$field_name = " +
                          QuoteLiteral(fColumn) + ")" + CRLF + "and rdb$dimension = " + IntToStr(static_cast<long long>(i)));
    }
}

}  // namespace dbc
