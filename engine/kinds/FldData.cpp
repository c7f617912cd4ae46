/*
 * Holds the data of one column, parameter or domain type and turns it into SQL text: type,
 * clauses, whole column, ADD, DROP, description and identity changes. The text is built in layers,
 * FieldTypeDef inside ValueTypeHead inside TypeDef inside ColumnDef, and a verbatim flag chooses
 * between creating text and comparing text. Loading strips character sets and collations that
 * equal the defaults, so an empty value means the default in the later steps. Rarely used members
 * sit in an extras block made on first write. The type comparisons look through a domain to its
 * underlying type, and the create and drop hooks settle dependent objects around the field's own
 * statement.
 */
#include "engine/kinds/FldData.h"

#include "engine/core/SystemTables.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/ScriptHolder.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

namespace dbc {

const char* FieldTypeName(TDBFieldType t) { return DataTypeOf(t).Name; }

// Joins the creating definitions with a comma and a line break between them. An empty list gives
// an empty string, and the last column gets no comma.
std::string ColumnDefList(const TNamedList<TFldData>& list) {
    std::string s;
    for (int i = 0; i < list.Count(); ++i) {
        if (i) s += std::string(",") + CRLF;
        s += list[i]->ColumnDef(true);
    }
    return s;
}

TFldData::TFldData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboField); }

TFldData::~TFldData() = default;

// One shared, read-only block of defaults, built on the first call and returned by reference, so
// it costs no allocation per field.
const TFldExtras& TFldData::NoExtras() {
    static const TFldExtras none;
    return none;
}

// Call this only to write: the first call gives the field a block of its own, and from then on
// CopyExtras no longer skips it.
TFldExtras& TFldData::EditExtras() {
    if (!fExtras) fExtras = std::make_unique<TFldExtras>();
    return *fExtras;
}

// Neither side having the block, there is nothing to copy: every member is
// at its default on both.
void TFldData::CopyExtras(const TFldData& src, void (*copy)(const TFldExtras& from, TFldExtras& to)) {
    // One block on either side is enough to copy. When only this field has one, the source's
    // defaults must still overwrite it, or old array bounds, for example, would survive an
    // assignment.
    if (src.fExtras || fExtras) copy(src.Extras(), EditExtras());
}

// Turns a default in double quotes into a proper string literal: "abc" has its outer quotes cut
// off and abc goes through QuoteLiteral. The size test keeps a lone quote character from being
// taken as both ends; other text passes unchanged.
std::string TFldData::DefValue() const {
    const std::string& v = FDefValue;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return QuoteLiteral(v.substr(1, v.size() - 2));
    return v;
}

// Finds the domain by name on each call, in the field's own object set. Null means the field is
// not domain-typed, has no object set, or names a domain that is not found, so callers must test
// it.
TDmnData* TFldData::DmnData() const {
    if (FieldType != iftDomain || !Objs()) return nullptr;
    return Objs()->GetDomain(DomainName);
}

// A blob counts as character data only with sub type 1, the text sub type; other blobs have no
// character set or collation to compare.
static bool IsCharTypeCode(TDBFieldType t, int blobSubType) {
    return t == iftVarchar || t == iftChar || t == iftNChar || t == iftCstring ||
           (t == iftBlob && blobSubType == 1);
}

// A domain-typed field answers for its domain's type. If the domain cannot be found the answer is
// false.
bool TFldData::IsCharType() const {
    if (FieldType == iftDomain) {
        const TDmnData* d = DmnData();
        return d && IsCharTypeCode(d->Data().FieldType, d->Data().BlobSubType);
    }
    return IsCharTypeCode(FieldType, BlobSubType);
}

// The first set found wins: the field's own, then its domain's, then the database's. A field that
// holds no characters gets an empty string.
std::string TFldData::DefaultCharSet() const {
    if (!IsCharType()) return "";
    if (!CharSet.empty()) return CharSet;
    if (const TDmnData* d = DmnData(); d && !d->Data().CharSet.empty()) return d->Data().CharSet;
    return Objs() ? Objs()->IBServerOptions().DBCharSet() : std::string();
}

// Names the character set even where it is the database default, unlike ValueTypeHead. A
// domain-typed field comes back as the bare domain reference, because its FieldType is none of the
// three tested.
std::string TFldData::FieldTypeWithCharSetDef() const {
    std::string s = FieldTypeDef();
    if (FieldType != iftChar && FieldType != iftVarchar && FieldType != iftCstring) return s;
    const std::string set = CharSet.empty() && Objs() ? Objs()->IBServerOptions().DBCharSet() : CharSet.str();
    if (!set.empty()) s += " CHARACTER SET " + set;
    return s;
}

// The early returns are ordered by what replaces the type name altogether: a parameter reference,
// then a domain or TYPE OF reference, then a computed expression. Lengths, precision, bounds and
// blob clauses are added only to a plain type.
std::string TFldData::FieldTypeDef() const {
    const TFldExtras& x = Extras();
    if (x.FncParameter != 0) return "PARAMETER " + IntToStr(x.FncParameter);
    if (FieldType == iftDomain) {
        std::string s = TypeOf ? "TYPE OF " : "";
        if (!x.TypeOfTbl.empty() && !x.TypeOfFld.empty())
            s += "COLUMN " + QuoteIdent(x.TypeOfTbl) + "." + QuoteIdent(x.TypeOfFld);
        else
            s += QuoteIdent(DomainName);
        return s;
    }
    if (Computed()) return "COMPUTED BY " + Body;
    const int dialect = Objs() ? Objs()->IBServerOptions().SQLDialect : 3;
    // Outside dialect 3 both time types are written as DATE, with no length or precision to
    // follow.
    if (dialect != 3 && (FieldType == iftTime || FieldType == iftTimeStamp)) return "DATE";
    std::string s = FieldTypeName(FieldType);
    switch (FieldType) {
        case iftChar: case iftNChar:
            // CHAR alone already means one character, so a length of 1 is left out, while VARCHAR
            // below needs its length written even when it is 1.
            if (CharLength > 1) s += "(" + IntToStr(CharLength) + ")";
            break;
        case iftVarchar: case iftNVarChar: case iftCstring:
            if (CharLength > 0) s += "(" + IntToStr(CharLength) + ")";
            break;
        default:
            break;
    }
    // The precision belongs to the type name; Firebird reads an array's bounds
    // after it (NUMERIC(15,2) [1:10]).
    if ((FieldType == iftNumeric || FieldType == iftDecimal) && Precision != 0) {
        // Precision 15 with scale 2 gives (15,2), and with scale 0 gives (15). A precision of 0
        // leaves the bare type name.
        s += "(" + IntToStr(Precision);
        if (Scale != 0) s += "," + IntToStr(Scale);
        s += ")";
    }
    // Each dimension is written as lower:upper, so two dimensions from 1 to 10 and 0 to 4 become
    // [1:10, 0:4].
    if (!x.ArrayBounds.empty()) {
        s += " [";
        for (size_t i = 0; i < x.ArrayBounds.size(); ++i) {
            if (i) s += ", ";
            s += IntToStr(x.ArrayBounds[i].LowerBound) + ":" + IntToStr(x.ArrayBounds[i].UpperBound);
        }
        s += "]";
    }
    if (FieldType == iftBlob) {
        if (BlobSubType != 0) s += " SUB_TYPE " + IntToStr(BlobSubType);
        // A segment size of 80 is left out just like an unset one, and an argument of an external
        // function never gets the clause.
        if (BlobSegSize != 0 && BlobSegSize != 80 && !dynamic_cast<const TUdfData*>(OwnObj))
            s += " SEGMENT SIZE " + IntToStr(BlobSegSize);
    }
    return s;
}

std::string TFldData::DefaultClause(bool verbatim) const {
    // A dialect-1 string default ("S") is written as the literal it means.
    if (verbatim && !DefaultSource.empty() && DefValue() == FDefValue) return DefaultSource;
    // The keyword is added here because DefValue is the bare value, whereas DefaultSource above is
    // returned whole and so must bring its own DEFAULT.
    return "DEFAULT " + DefValue();
}

// A field without a name is written as its type alone, with no leading blank.
std::string TFldData::ColumnDef(bool verbatim) const {
    if (ObjName.empty()) return TypeDef(verbatim);
    return ObjFullName() + " " + TypeDef(verbatim);
}

// The clauses follow the order the server's grammar asks for: type, default, NOT NULL, CHECK, and
// COLLATE last. Moving one makes the statement fail to parse.
std::string TFldData::TypeDef(bool verbatim) const {
    std::string s = ValueTypeHead(verbatim);
    if (Extras().FncParameter != 0) return s;
    const std::string def = DefValue();
    if (!def.empty()) {
        // Parameters take their default as "= value" instead of a DEFAULT clause.
        if (ObjType() == dboParam || dynamic_cast<const TPrcData*>(OwnObj)) {
            s += " = " + def;
        } else {
            // A default equal to the domain's is left out, as the column inherits it: with 0 on
            // both, nothing is written, and with 1 on the column, DEFAULT 1 is. TYPE OF borrows
            // only the domain's type, so there the default is written even when equal.
            const TDmnData* d = Objs() && !DomainName.empty() ? Objs()->GetDomain(DomainName) : nullptr;
            std::string dmnDef = d ? d->Data().DefValue() : std::string();
            if (def != dmnDef || TypeOf) s += " " + DefaultClause(verbatim);
        }
    }
    // An identity column is NOT NULL by its nature, so the clause is not repeated for it.
    if (!Identity && !Nullable) s += " NOT NULL";
    // CheckSource carries its own CHECK keyword, while CheckDef holds only what follows it.
    if (!CheckDef.empty()) s += verbatim && !CheckSource.empty() ? " " + CheckSource : " CHECK" + CheckDef;
    return s + CollateClause(verbatim);
}

// The type as a value needs it, with character set and collation but without default, NOT NULL or
// CHECK. A parameter reference takes no collation either.
std::string TFldData::ValueTypeDef() const {
    if (Extras().FncParameter != 0) return ValueTypeHead(false);
    return ValueTypeHead(false) + CollateClause(false);
}

// Builds everything that must stand before the default. TypeDef and ValueTypeDef both start from
// it, so a clause added here shows up in both.
std::string TFldData::ValueTypeHead(bool verbatim) const {
    std::string s = FieldTypeDef();
    const TFldExtras& x = Extras();
    if (x.FncParameter != 0) return s;
    if (x.FncByDescriptor) s += " BY DESCRIPTOR";
    if (x.FncByValue) s += " BY VALUE";
    const bool fldCharset = Objs() && Objs()->IBServerOptions().IBCompareOptions.FldCharsetCompare;
    // A creating statement always names a character set and collation other than
    // the defaults (extraction keeps only those): comparing them is what the
    // switch governs, creating the column as it is is not.
    const bool charsetClauses = Objs() && (fldCharset || verbatim);
    // The database's own set is named only together with a collation. In a UTF8 database a plain
    // UTF8 column gets no clause, one with a collation gets CHARACTER SET UTF8, and a WIN1252
    // column always names its set here. Domain and computed columns take theirs from the domain or
    // the expression.
    if (!CharSet.empty() && DomainName.empty() && Body.empty() && charsetClauses &&
        (CharSet != Objs()->IBServerOptions().DBCharSet() || !Collation.empty()))
        s += " CHARACTER SET " + CharSet;
    // Options at 0 for the start or 1 for the increment are left out. Start 10 with increment 5
    // gives (START WITH 10 INCREMENT BY 5); start 0 with increment 1 gives no parentheses at all.
    // Servers without identity columns get no clause.
    if (Identity && Objs() && HasIdentityColumns(Objs()->IBServerOptions().SQLServerVersion)) {
        s += x.IdentityAlways ? " GENERATED ALWAYS AS IDENTITY" : " GENERATED BY DEFAULT AS IDENTITY";
        std::string options;
        if (x.IdentityStart != 0) options = "START WITH " + std::to_string(x.IdentityStart);
        if (x.IdentityIncrement != 1)
            options +=
                (options.empty() ? "" : " ") + std::string("INCREMENT BY ") + std::to_string(x.IdentityIncrement);
        if (!options.empty()) s += " (" + options + ")";
    }
    return s;
}

// The field's own collation comes first. A collation that merely repeats the domain's was moved to
// RestatedCollation by GetCharsetCollation, and it appears only in creating text, so it never
// counts as a difference in a comparison.
std::string TFldData::CollateClause(bool verbatim) const {
    if (Objs() && (verbatim || Objs()->IBServerOptions().CollationCompare()) && !Collation.empty())
        return " COLLATE " + Collation;
    if (verbatim && !Extras().RestatedCollation.empty()) return " COLLATE " + Extras().RestatedCollation;
    return "";
}

// The comparing form: whether character set and collation appear in it depends on the compare
// switches.
std::string TFldData::Def() const { return ColumnDef(false); }

// Sets the script's current schema before the text is built. The owner's name comes from the
// owning object when there is one, else from the stored name.
std::string TFldData::CreateDef() {
    if (TScriptHolder* e = SQLExec()) e->SetCurrentSchema(Schema);
    std::string owner = OwnObj ? OwnObj->RefObjName() : OwnName.str();
    return "ALTER TABLE " + QuoteIdent(owner) + " ADD " + ColumnDef(true);
}

std::string TFldData::DropDef() const {
    return "ALTER TABLE " + QuoteIdent(OwnName) + " DROP " + QuoteIdent(ObjName);
}

// Stores the loaded values and then clears those that equal a default. Field type, blob sub type
// and domain name must be set already, and a domain must be findable by now, because IsCharType
// and the domain's collation are read here.
void TFldData::GetCharsetCollation(int aCharSetID, const std::string& aCharSet, int aCollationID,
                                   const std::string& aCollation) {
    if (IsCharType()) {
        CharSetID = aCharSetID;
        CharSet = aCharSet;
        CollationID = aCollationID;
        Collation = aCollation;
        bool clearCollation;
        if (FieldType == iftDomain) {
            const TDmnData* d = DmnData();
            clearCollation = d && Collation == d->Data().Collation;
        } else {
            // A character set's default collation bears the set's own name, so UTF8 with collation
            // UTF8 needs no clause. DefaultCharSet reads the CharSet assigned above, so this test
            // must come before CharSet is cleared: with NONE for both and no database set, a
            // cleared CharSet would return an empty string and leave the collation standing.
            clearCollation = Collation == DefaultCharSet();
        }
        if (clearCollation) {
            // Keeps the repeated collation for creating text before it is cleared; the next line
            // would lose it.
            if (FieldType == iftDomain) EditExtras().RestatedCollation = Collation.str();
            Collation.clear();
            CollationID = 0;
        }
        const std::string dbCharSet = Objs() ? Objs()->IBServerOptions().DBCharSet() : std::string();
        // NONE counts as the default when the database names no set.
        if (CharSet == dbCharSet || (CharSet == "NONE" && dbCharSet.empty())) {
            CharSet.clear();
            CharSetID = 0;
        }
    } else {
        Collation.clear();
        CollationID = 0;
    }
    // A computed column takes both from its expression, so neither may appear in its text or its
    // comparison.
    if (Computed()) {
        CharSet.clear();
        CharSetID = 0;
        Collation.clear();
        CollationID = 0;
    }
}

TDBFieldType TFldData::FldTypeFromIbType(int ibType) const {
    const TDBFieldType t = DataTypeOfCode(ibType);
    // Dialect 1 calls its timestamp DATE.
    if (t == iftTimeStamp && Objs() && Objs()->IBServerOptions().SQLDialect != 3) return iftDate;
    return t;
}

// Differs on the number of dimensions, their order or a single bound; two fields without bounds
// are equal.
bool TFldData::ArrayBoundsDiff(const TFldData& other) const {
    return Extras().ArrayBounds != other.Extras().ArrayBounds;
}

// Copies what the type text is made of, including Body, since a computed expression stands in the
// type's place. Name, nullability, default and CHECK stay as they were. The domain goes over by
// name and is then looked up in this field's own object set.
void TFldData::AssignDataType(const TFldData& src) {
    FieldType = src.FieldType;
    NumericFieldType = src.NumericFieldType;
    FieldLength = src.FieldLength;
    CharLength = src.CharLength;
    FldType = src.FldType;
    Precision = src.Precision;
    Scale = src.Scale;
    DomainName = src.DomainName;
    CharSet = src.CharSet;
    CharSetID = src.CharSetID;
    Body = src.Body;
    Collation = src.Collation;
    CollationID = src.CollationID;
    BlobSubType = src.BlobSubType;
    BlobSegSize = src.BlobSegSize;
    TypeOf = src.TypeOf;
    CopyExtras(src, [](const TFldExtras& from, TFldExtras& to) {
        to.DomainSchema = from.DomainSchema;
        to.RestatedCollation = from.RestatedCollation;
        to.BlobSubTypeIdent = from.BlobSubTypeIdent;
        to.TypeOfTbl = from.TypeOfTbl;
        to.TypeOfFld = from.TypeOfFld;
        to.ArrayBounds = from.ArrayBounds;
    });
}

// Copies the type and the field's own attributes but not its owner or schema, so the field stays
// where it belongs. The two CopyExtras lists share no member; a new member of the extras block has
// to be added to one of them or it is not copied.
void TFldData::Assign(const TFldData& src) {
    AssignDataType(src);
    ObjName = src.ObjName;
    Nullable = src.Nullable;
    Position = src.Position;
    FDefValue = src.FDefValue;
    DefaultSource = src.DefaultSource;
    CheckSource = src.CheckSource;
    Exists = src.Exists;
    Compare = src.Compare;
    CheckDef = src.CheckDef;
    CtrName = src.CtrName;
    Description = src.Description;
    InOut = src.InOut;
    Identity = src.Identity;
    CopyExtras(src, [](const TFldExtras& from, TFldExtras& to) {
        to.FncByValue = from.FncByValue;
        to.FncByDescriptor = from.FncByDescriptor;
        to.FncParameter = from.FncParameter;
        to.IndexSortType = from.IndexSortType;
        to.IdentityStart = from.IdentityStart;
        to.IdentityAlways = from.IdentityAlways;
        to.IdentityIncrement = from.IdentityIncrement;
        to.Logged = from.Logged;
        to.Compact = from.Compact;
    });
}

// The type a comparison of data types sees: a domain-typed field stands for its
// domain's type.
static const TFldData* EffectiveType(const TFldData& f) {
    // The result points into the field or its domain and is not the caller's to free. Null means
    // the domain was not found.
    if (f.FieldType != iftDomain) return &f;
    const TDmnData* d = f.DmnData();
    return d ? &d->Data() : nullptr;
}

// NUMERIC and DECIMAL are judged by the type that stores them: one kept in an INTEGER compares as
// an INTEGER. Without a known storage type the declared type is used.
static TDBFieldType StorageType(const TFldData& f) {
    if ((f.FieldType == iftNumeric || f.FieldType == iftDecimal) && f.NumericFieldType != iftUnknown)
        return f.NumericFieldType;
    return f.FieldType;
}

// Returns 0 for the same type, 1 when going from target to master counts as widening and -1 when
// it does not. VARCHAR(10) on the target against VARCHAR(20) on the master gives 1, the reverse
// -1. The order of the arguments therefore matters. An unresolved domain on either side gives 1.
int TFldData::CompareDataType(const TFldData& master, const TFldData& target) {
    const TFldData* M = EffectiveType(master);
    const TFldData* T = EffectiveType(target);
    if (!M || !T) return 1;
    // Bounds are tested first because two arrays with the same element type would otherwise come
    // out as equal.
    if (M->ArrayBoundsDiff(*T)) return -1;
    // Precision, scale and blob sub type are not looked at here: NUMERIC(15,2) and NUMERIC(15,4)
    // with the same storage give 0, so a caller who cares must compare them itself.
    if (M->FieldType == T->FieldType && M->NumericFieldType == T->NumericFieldType) {
        if (M->FieldType == iftChar || M->FieldType == iftVarchar) {
            if (T->CharLength < M->CharLength) return 1;
            if (T->CharLength > M->CharLength) return -1;
        }
        return 0;
    }
    // The switch runs on the target's storage while m is the master's: a target INTEGER gives 1
    // against BIGINT and -1 against SMALLINT.
    const TDBFieldType m = StorageType(*M);
    switch (StorageType(*T)) {
        case iftInteger:
            return (m == iftFloat || m == iftDoublePrecision || m == iftSmallInt) ? -1 : 1;
        case iftBigInt:
            return (m == iftInteger || m == iftFloat || m == iftDoublePrecision || m == iftSmallInt) ? -1 : 1;
        case iftFloat:
            return m == iftDoublePrecision ? 1 : -1;
        case iftDoublePrecision:
            return -1;
        case iftChar: case iftVarchar:
            return (m == iftChar || m == iftVarchar) ? 1 : -1;
        case iftBlob:
            return -1;
        case iftSmallInt:
            return (m == iftInteger || m == iftBigInt || m == iftFloat || m == iftDoublePrecision) ? 1 : -1;
        default:
            return 1;
    }
}

namespace {

bool IsExactNumber(TDBFieldType storage) { return DataTypeOf(storage).Exact; }

bool IsFloating(TDBFieldType storage) { return storage == iftFloat || storage == iftDoublePrecision; }

// What the server does to a value of type from when it converts it to type
// to, where that changes the value without failing; empty when it does not.
std::string LossOfConversion(const TFldData& from, const TFldData& to) {
    // Works on storage types, so a NUMERIC kept in an integer follows the integer rules, with
    // Scale telling its decimals.
    const TDBFieldType f = StorageType(from), t = StorageType(to);
    if (f == iftTimeStamp && t == iftDate) return "the time of day is lost";
    if (f == iftTimeStamp && t == iftTime) return "the date is lost";
    // An exact type rounds what it cannot hold: any floating value, or an exact one with more
    // decimals. From scale 4 to scale 2, 12.3456 becomes 12.35; from scale 2 to 4 nothing is lost.
    if (IsExactNumber(t) && (IsFloating(f) || (IsExactNumber(f) && to.Scale < from.Scale)))
        return to.Scale == 0   ? "values are rounded to whole numbers"
               : to.Scale == 1 ? "values are rounded to 1 decimal"
                               : "values are rounded to " + IntToStr(to.Scale) + " decimals";
    // SMALLINT is not listed because its at most five digits fit, while an INTEGER can have ten.
    if (t == iftFloat && (f == iftDoublePrecision || f == iftInteger || f == iftBigInt))
        return "values keep only the 7 digits of FLOAT";
    // A BIGINT can have 19 digits. An INTEGER's ten fit, so it is not listed.
    if (t == iftDoublePrecision && f == iftBigInt) return "values keep only the 15 digits of DOUBLE PRECISION";
    return "";
}

}  // namespace

// Gives the loss with a query that counts the rows it touches. It gives nothing when the
// conversion changes no value, the column is computed, either side is an array, or a domain cannot
// be resolved.
std::optional<TValueLoss> TFldData::ValueLossTo(const TFldData& to) const {
    const TFldData* from = EffectiveType(*this);
    const TFldData* into = EffectiveType(to);
    if (!from || !into || Computed() || !from->Extras().ArrayBounds.empty() || !into->Extras().ArrayBounds.empty())
        return std::nullopt;
    TValueLoss loss;
    loss.What = LossOfConversion(*from, *into);
    if (loss.What.empty()) return std::nullopt;
    // The types come from the resolved fields, so a domain is shown and cast as its underlying
    // type.
    const std::string column = QuoteIdent(ObjName), oldType = from->FieldTypeDef(), newType = into->FieldTypeDef();
    loss.Column = QuoteIdent(OwnName) + "." + column;
    loss.Conversion = oldType + " -> " + newType;
    // A value changes when it does not come back from the new type as it was;
    // a time keeps no date to come back with.
    const std::string changed = StorageType(*into) == iftTime
                                    ? column + " IS NOT NULL"
                                    : column + " IS DISTINCT FROM CAST(CAST(" + column + " AS " + newType + ") AS " +
                                          oldType + ")";
    // From NUMERIC(15,4) to NUMERIC(15,2), 1.2345 comes back as 1.2300 and is counted, while
    // 1.5000 comes back unchanged and is not. IS DISTINCT FROM treats two NULLs as equal, so NULL
    // rows are not counted.
    loss.CountQuery = "SELECT COUNT(*) FROM " + QuoteIdent(OwnName) + " WHERE " + changed;
    return loss;
}

void TFldData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    if (FieldType == iftDomain) {
        // The domain is taken from the master's objects and created before the column that names
        // it, unless it has been created already.
        TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
        if (TDmnData* d = master ? master->GetDomain(DomainName) : nullptr; d && !d->ObjCreated())
            d->CreateDependDef();
    }
    // The expression can be compiled only once the external functions it calls are declared.
    // Clearing Active marks each link as settled.
    if (Computed()) {
        for (auto& e : UseOf()) {
            TDependObj* L = e.Obj.get();
            if (L->Active && dynamic_cast<TUdfData*>(L->Obj)) {
                L->Obj->CreateDependDef();
                L->Active = false;
            }
        }
    }
}

// Clears away what still uses the column, since the server refuses to drop one in use. Links
// already inactive are skipped, and each one handled is made inactive so it is not worked on
// twice.
void TFldData::DoBeforeDrop() {
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (!L->Active || !L->Obj) continue;
        if (auto* P = dynamic_cast<TPrcData*>(L->Obj)) {
            // A procedure is emptied rather than dropped, and one whose body is already empty gets
            // no new statement.
            if (P->Body != P->EmptyBody()) {
                AddComment("/* Empty " + P->ObjName + " for drop " + OwnName + "(" + ObjName + ") */");
                P->AssignEmptyBody(true);
            }
            L->Active = false;
        } else if (auto* F = dynamic_cast<TFldData*>(L->Obj); F && F->Computed()) {
            // The comment is added first so the script explains the extra drop before showing it.
            AddComment("/* Drop " + F->OwnName + "(" + F->ObjName + ") for drop " + OwnName + "(" + ObjName + ") */");
            F->DropDependDef();
            L->Active = false;
        } else if (dynamic_cast<TIdxData*>(L->Obj) || dynamic_cast<TCtrData*>(L->Obj)) {
            L->Obj->DropDependDef();
            L->Active = false;
        }
    }
    // Views are matched by the table they read, not by the column: an active link to a table with
    // this owner's name is enough to drop the view. One match settles a view, hence the break.
    if (TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr) {
        for (auto& ve : target->Viw) {
            TDbObj* view = ve.Obj.get();
            for (auto& le : view->UseOf()) {
                TDependObj* L = le.Obj.get();
                if (L->Active && dynamic_cast<TTblData*>(L->Obj) && L->Obj->ObjName == OwnName) {
                    view->DropDependDef();
                    break;
                }
            }
        }
    }
    // The base step comes last here, after the dependents are gone, whereas DoBeforeCreate calls
    // it first.
    TDbObj::DoBeforeDrop();
}

void TFldData::AddCreateStatement() {
    TDbObj::AddCreateStatement();
    // The description needs an existing column, so it follows the creating statement. An empty one
    // is skipped, as a new column has none to clear.
    if (CompareObjects().Contains(coDescription) && !Description.empty()) AddDescription(this);
}

void TFldData::ProvideFor(TDbObj& user, TDependObj& L) {
    // A column of a table is created before what reads it.
    if (OwnObj && OwnObj->ObjType() == dboTable) {
        // Clearing the link afterwards tells the caller that there is nothing left to wait for.
        if (!ObjCreated()) CreateDependDef();
        L.Active = false;
    }
    // Reached with an active link only by a field whose owner is not a table object; for it the
    // owner's name decides.
    if (!L.Active || ObjCreated()) return;
    // A table never waits for its own columns.
    if (user.ObjType() == dboTable && OwnName == user.ObjName) L.Active = false;
}

void TFldData::ReleaseFor(TDbObj& used, TDependObj& L) {
    // A computed column reading a view goes before the view.
    if (used.ObjType() == dboView && Computed()) {
        // The drop comes before the link is cleared, so the view is free of this reader once the
        // link reads as inactive.
        DropDependDef();
        L.Active = false;
    }
}

// The kind of the object a column or parameter belongs to, among those whose
// parts carry descriptions of their own.
static TDbObject DescribedOwnerKind(const TDbObj* owner) {
    if (!owner) return dboUnknown;
    switch (owner->ObjType()) {
        case dboTable: case dboView: case dboProcedure: case dboFunction: return owner->ObjType();
        default: return dboUnknown;
    }
}

// Empty for an owner whose parts carry no descriptions, which matches DescriptionDef writing no
// statement for it.
std::string TFldData::DescriptionOwnName() const {
    return DescribedOwnerKind(OwnObj) != dboUnknown ? OwnName.str() : std::string();
}

// Writes the description in the form the current mode calls for. An empty description still yields
// a statement, so a differing one on the target can be cleared. Excluded fields and owners without
// described parts give an empty string.
std::string TFldData::DescriptionDef() const {
    if (CompExclude || !CompareObjects().Contains(coDescription)) return "";
    const TDbObject owner = DescribedOwnerKind(OwnObj);
    if (owner == dboUnknown) return "";
    const std::string D = QuoteLiteral(Description);
    const bool param = owner == dboProcedure || owner == dboFunction;
    switch (UpdateDescriptionMode()) {
        case udSysTables: {
            // Function arguments have a system table of their own, so they are handled before the
            // general lookup, which knows only parameters and fields.
            if (owner == dboFunction)
                return "UPDATE RDB$FUNCTION_ARGUMENTS SET RDB$DESCRIPTION = " + std::string(CRLF) + D + CRLF +
                       "WHERE RDB$FUNCTION_NAME = " + QuoteLiteral(OwnName) + " AND RDB$ARGUMENT_NAME = " +
                       QuoteLiteral(ObjName);
            const TSystemTable* t = SystemTableOf(param ? dboParam : dboField);
            return std::string("UPDATE ") + t->Table + " SET RDB$DESCRIPTION = " + CRLF + D + CRLF + "WHERE " +
                   t->OwnerColumn + " = " + QuoteLiteral(OwnName) + " AND " + t->NameColumn + " = " +
                   QuoteLiteral(ObjName);
        }
        case udDescribe:
            if (param) return "DESCRIBE PARAMETER " + QuoteIdent(ObjName) + " PROCEDURE " + QuoteIdent(OwnName) + CRLF + D;
            return "DESCRIBE FIELD " + QuoteIdent(ObjName) + (owner == dboTable ? " TABLE " : " VIEW ") +
                   QuoteIdent(OwnName) + CRLF + D;
        case udComment:
            return std::string("COMMENT ON ") + (param ? "PARAMETER " : "COLUMN ") + QuoteIdent(OwnObj->ObjName) + "." +
                   QuoteIdent(ObjName) + " IS" + CRLF + D;
    }
    return "";
}

void TFldData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    // Dropping a column disturbs the order of those that remain, so the table is told to set the
    // positions again.
    if (auto* t = dynamic_cast<TTblData*>(OwnObj)) t->SetUpdateFieldPosition(true);
}

// This field is the wanted state and target the live one. The result is empty when the live column
// has no identity or the server cannot alter one.
std::vector<std::string> TFldData::IdentityAlterations(const TFldData& target, const std::string& table) const {
    std::vector<std::string> texts;
    if (!target.Identity || !Objs() || !HasIdentityOptions(Objs()->IBServerOptions().SQLServerVersion)) return texts;
    const std::string head = "ALTER TABLE " + QuoteIdent(table) + " ALTER COLUMN " + QuoteIdent(ObjName) + " ";
    // Once the identity is dropped there are no options left to change, so this is the only
    // statement.
    if (!Identity) return {head + "DROP IDENTITY"};
    const TFldExtras& mine = Extras();
    const TFldExtras& theirs = target.Extras();
    // Each differing option gets its own statement: ALWAYS with increment 5 against BY DEFAULT
    // with increment 1 and the same start gives two.
    if (mine.IdentityAlways != theirs.IdentityAlways)
        texts.push_back(head + (mine.IdentityAlways ? "SET GENERATED ALWAYS" : "SET GENERATED BY DEFAULT"));
    if (mine.IdentityIncrement != theirs.IdentityIncrement)
        texts.push_back(head + "SET INCREMENT BY " + std::to_string(mine.IdentityIncrement));
    // RESTART also moves the running counter, so it is written only when the start values differ.
    if (mine.IdentityStart != theirs.IdentityStart)
        texts.push_back(head + "RESTART WITH " + std::to_string(mine.IdentityStart));
    return texts;
}

}  // namespace dbc
