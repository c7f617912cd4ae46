// Readers of domains and of tables with their fields, and the decoding of
// types and default sources that every typed object shares.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/core/TextHelpers.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/TblData.h"
#include "engine/model/Objs.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/TextEncoding.h"

namespace dbc {

// Reads domains and tables into the object model and turns the server's type columns into the
// types a declaration shows. Domains and columns share DecodeFieldType, which settles the storage
// type first and then lets DecodeNumericType replace it with NUMERIC or DECIMAL. ExtractTables
// first has ExtractTableFields read the columns of all relations, grouped by relation name, then
// takes the groups of the tables it meets and leaves the rest in fColumnPass. That object also
// carries column errors from one method to the other. Columns look their domain up in Objs(), so
// the domains have to be there before the tables are read.
void DecodeNumericType(TFldData& f, int subType, int scale, bool hasPrecisionColumn, int precision, bool odsGe10) {
    // Looked up before FieldType is changed below: the digits have to be those of the stored type,
    // not of NUMERIC.
    const TDataType& storage = DataTypeOf(f.FieldType);
    // BIGINT storage exists only from on-disk structure 10 on.
    const bool integerLike = storage.Digits > 0 && (storage.Type != iftBigInt || odsGe10);
    // Storage without a digit count has no limit of its own, so the caller's value is returned
    // unchanged.
    auto maxPrecision = [&storage](int otherwise) { return storage.Digits > 0 ? storage.Digits : otherwise; };
    if (hasPrecisionColumn) {
        f.Precision = precision;
        // A precision of 0 says nothing about the declaration and falls through to the scale test.
        // With storage of 9 digits, a reported precision of 10, scale -2 and subtype 1, the result
        // is NUMERIC(9, 2): p is min(10, 9) and the sign of the scale is turned.
        if (integerLike && precision > 0) {
            // The server may report more digits than the storage holds.
            const int p = std::min(precision, maxPrecision(precision));
            // Keeps the storage type, which FieldType no longer tells once it becomes NUMERIC or
            // DECIMAL.
            f.NumericFieldType = f.FieldType;
            if (subType == 1 || subType == 2) {
                f.FieldType = subType == 1 ? iftNumeric : iftDecimal;
                f.Precision = p;
                f.Scale = -scale;
                // Going on to the scale test would replace the declared precision with the most
                // the storage holds: 5 would become 9 for storage of 9 digits.
                return;
            }
        }
    } else {
        f.Precision = 0;
    }
    // Without a declared precision a negative scale still shows a decimal number. Subtype 0 with
    // scale -2 on storage of 9 digits becomes NUMERIC(9, 2), the widest the storage allows. A
    // scale of 0 leaves the type as it is.
    if (scale < 0) {
        f.Precision = maxPrecision(f.Precision);
        f.Scale = -scale;
        if (subType == 0) {
            f.NumericFieldType = f.FieldType;
            f.FieldType = iftNumeric;
        }
    }
}

TTypeColumns FieldTypeColumns(TDBCQuery& q, bool precision) {
    TTypeColumns type;
    type.Type = q.FieldByName("RDB$FIELD_TYPE");
    type.Length = q.FieldByName("RDB$FIELD_LENGTH");
    type.CharLength = q.FieldByName("RDB$CHARACTER_LENGTH");
    type.SubType = q.FieldByName("RDB$FIELD_SUB_TYPE");
    type.Scale = q.FieldByName("RDB$FIELD_SCALE");
    type.Precision = precision ? q.FieldByName("RDB$FIELD_PRECISION") : nullptr;
    type.Segment = q.FieldByName("RDB$SEGMENT_LENGTH");
    return type;
}

// Copies the type out of the current row, so that it can be kept after the query has moved on or
// closed. ExtractTableFields relies on this for its map of field sources. A missing precision
// column is a null pointer here and becomes HasPrecision false, which DecodeNumericType treats
// differently from a precision of 0.
TTypeValues TypeValuesOf(const TTypeColumns& row) {
    TTypeValues v;
    v.Type = row.Type->AsInteger();
    v.Length = row.Length->AsInteger();
    v.CharLength = row.CharLength->AsInteger();
    v.SubType = row.SubType->AsInteger();
    v.Scale = row.Scale->AsInteger();
    v.HasPrecision = row.Precision != nullptr;
    v.Precision = row.Precision ? row.Precision->AsInteger() : 0;
    v.Segment = row.Segment->AsInteger();
    return v;
}

// Domains decode straight from the open row through this overload; table columns call the other
// one with values saved earlier.
void DecodeFieldType(TFldData& f, const TTypeColumns& row, bool odsGe10) {
    DecodeFieldType(f, TypeValuesOf(row), odsGe10);
}

void DecodeFieldType(TFldData& f, const TTypeValues& type, bool odsGe10) {
    f.FldType = type.Type;
    f.FieldType = f.FldTypeFromIbType(f.FldType);
    const int subType = type.SubType;
    // Needs FieldType to be set already, since it finds the storage by it, and may replace it. The
    // tests of FieldType below therefore see the final type.
    DecodeNumericType(f, subType, type.Scale, type.HasPrecision, type.Precision, odsGe10);
    f.BlobSubType = subType;
    // The same codes mean NUMERIC and DECIMAL for a number: only a BLOB's
    // are named, and only a BLOB gets the block of rare members for it.
    if (f.FieldType == iftBlob && subType == 1) f.EditExtras().BlobSubTypeIdent = "TEXT";
    else if (f.FieldType == iftBlob && subType == 2) f.EditExtras().BlobSubTypeIdent = "BLR";
    f.BlobSegSize = type.Segment;
    f.FieldLength = type.Length;
    // Servers before character lengths leave the column empty: a text's
    // length in characters is then its length in bytes.
    const int charLength = type.CharLength;
    if (charLength == 0 && (f.FieldType == iftVarchar || f.FieldType == iftChar || f.FieldType == iftCstring))
        f.CharLength = f.FieldLength;
    else
        f.CharLength = charLength;
}

// A name is a CHAR padded to its length: trimmed where it lies in the field,
// not in a copy made first.
std::string SystemName(const db::TField* f) {
    // Only trailing blanks are padding. A leading blank can belong to a quoted name and stays.
    if (f->Kind() == db::TFieldKind::Text) return TrimRight(f->TextView());
    return TrimRight(f->AsString());
}

std::string StoredNameOf(const db::TField* f) {
    std::string name = SystemName(f);
    // A database of Firebird 2.0 may hold a name that is no UTF-8, which
    // the connection's UTF8 refused: taken as it is, it would match no name
    // of the reference, and the comparison would drop what it names.
    if (!rtl::IsUtf8(name)) throw std::runtime_error("Malformed string: a name in the system tables is not UTF-8");
    return name;
}

std::string NormalizeDefaultSource(std::string_view source) {
    std::string s;
    s.reserve(source.size());
    const size_t n = source.size();
    size_t i = 0;
    while (i < n) {
        const char c = source[i];
        if (c == '\'' || c == '"') {
            // A doubled quote closes and reopens the literal: copying up to
            // each closing quote handles it.
            size_t e = source.find(c, i + 1);
            // Steps past the closing quote. A literal that is never closed runs to the end of the
            // text, so the loop still ends.
            e = e == std::string_view::npos ? n : e + 1;
            s.append(source.substr(i, e - i));
            i = e;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            size_t e = source.find("*/", i + 2);
            i = e == std::string_view::npos ? n : e + 2;
        } else {
            s += c;
            ++i;
        }
    }
    s = Trim(s);
    // The blank belongs to the prefix, so a value that merely begins with the same letters, such
    // as DEFAULT_ID, is not cut. The length erased, 8, counts it.
    if (StartsText("DEFAULT ", s)) s.erase(0, 8);
    else if (!s.empty() && s[0] == '=') s.erase(0, 1);
    return Trim(s);
}

// Leaves only the condition, brackets included: CHECK (VALUE > 0) becomes (VALUE > 0). CONSTRAINT
// has to go first, because CHECK is looked for only at the start of what remains.
std::string StripDomainCheck(std::string_view source) {
    std::string s = Trim(source);
    if (StartsText("CONSTRAINT", s)) s = Trim(std::string_view(s).substr(10));
    if (StartsText("CHECK", s)) s.erase(0, 5);
    return Trim(s);
}

// Builds a select item that delivers a text column as a blob in character set NONE, so the stored
// bytes arrive without conversion to the connection's character set. The name after the cast is
// needed because the callers find the field by it, and a cast does not keep the column's name.
std::string StoredText(std::string_view column, std::string_view name) {
    std::string item = "cast(";
    item.append(column).append(" as blob sub_type text character set none) ").append(name);
    return item;
}

std::string StoredName(std::string_view column, std::string_view name) {
    // 63 characters of up to four bytes: the longest name of any version.
    std::string item = "cast(";
    item.append(column).append(" as varchar(252) character set none) ").append(name);
    return item;
}

namespace {


// The line begins with "and", so it has to be added after a where clause and before any order by.
void AppendIBECondition(std::vector<std::string>& lines, bool ignore, const char* line) {
    if (ignore) lines.emplace_back(line);
}

}  // namespace

void TIBDBExtract::ExtractDomains() {
    DoLogNextLine("Extracting domains...");
    TCustomObjs& objs = Objs();
    const bool odsGe10 = objs.IBServerOptions().ODS_GE10();
    fQ->Close();
    // The names outside RDB$ are asked for as two ranges of the name's index
    // as well: the field sources of the columns, one for each, are otherwise
    // all read to find the few domains among them.
    fQ->SQL() = {
        "select F.*, (Select C.Rdb$Character_Set_Name from Rdb$Character_Sets C where "
        "C.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) RDB$CHARACTER_SET_NAME, (Select C1.Rdb$Collation_Name from "
        "Rdb$Collations C1 where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID and "
        "C1.Rdb$Collation_ID=F.Rdb$Collation_ID) RDB$COLLATION_NAME from RDB$fields F where (F.rdb$system_flag<>1 "
        "or F.rdb$system_flag is null) and (F.rdb$field_name < 'RDB$' or F.rdb$field_name >= 'RDB%') "
        "and (F.rdb$field_name not like 'RDB$%') order by F.rdb$field_name "};
    fQ->Open();
    TDBCQuery& q = *fQ;
    db::TField* fName = q.FieldByName("RDB$FIELD_NAME");
    db::TField* fDefault = q.FieldByName("RDB$DEFAULT_SOURCE");
    db::TField* fComputed = q.FieldByName("RDB$COMPUTED_SOURCE");
    db::TField* fNullFlag = q.FieldByName("RDB$NULL_FLAG");
    const TTypeColumns type = FieldTypeColumns(q, fRdbFldPrecision);
    db::TField* fCharSetID = q.FieldByName("RDB$CHARACTER_SET_ID");
    db::TField* fCharSet = q.FieldByName("RDB$CHARACTER_SET_NAME");
    db::TField* fCollationID = q.FieldByName("RDB$COLLATION_ID");
    db::TField* fCollation = q.FieldByName("RDB$COLLATION_NAME");
    db::TField* fDescription = q.FieldByName("RDB$DESCRIPTION");
    db::TField* fValidation = q.FieldByName("RDB$VALIDATION_SOURCE");

    for (; !q.Eof(); q.Next()) {
        auto dmn = std::make_unique<TDmnData>(&objs);
        dmn->SetObjCreated(true);
        TFldData& d = dmn->Data();
        dmn->ObjName = SystemName(fName);
        d.SysName = dmn->ObjName;
        DecodeFieldType(d, type, odsGe10);
        d.FDefValue = NormalizeDefaultSource(fDefault->AsString());
        if (!d.FDefValue.empty()) d.DefaultSource = Trim(NormalizeLineBreaks(fDefault->AsString()));
        d.Body = Trim(fComputed->AsString());
        d.Nullable = fNullFlag->AsInteger() == 0;
        d.GetCharsetCollation(fCharSetID->AsInteger(), SystemName(fCharSet), fCollationID->AsInteger(), SystemName(fCollation));
        dmn->Description = fDescription->AsString();
        d.CheckDef = StripDomainCheck(fValidation->AsString());
        if (!d.CheckDef.empty()) d.CheckSource = Trim(NormalizeLineBreaks(fValidation->AsString()));

        if (ShowFullLog) DoLogNextLine("---" + dmn->ObjName);
        const bool accepted = AcceptObjName(dmn->ObjName, dboDomain);
        Store(std::move(dmn), accepted);
    }
    ResetSharedQuery();
}

namespace {

// The reading of a table's row: its kind of temporary table, when it is one.
void DecodeRelationType(TTblData& tbl, const std::string& type) {
    // The type arrives as text, either in words or as the code of RDB$RELATION_TYPE. The bare
    // words say nothing about the commit action, so TblOnCommit keeps its initial value. A value
    // not listed here, such as 0 for an ordinary table, changes nothing.
    if (type == "GLOBAL TEMPORARY") {
        tbl.GlobalTemporary = true;
    } else if (type == "GLOBAL TEMPORARY DELETE" || type == "5") {
        tbl.GlobalTemporary = true;
        tbl.TblOnCommit = tocDelete;
    } else if (type == "GLOBAL TEMPORARY PRESERVE" || type == "4") {
        tbl.GlobalTemporary = true;
        tbl.TblOnCommit = tocPreserve;
    }
}

// The columns of every relation: the tables step takes those of the tables
// it reads, the views step those of the views. Telling them apart here cost a
// lookup of the relation per row.
std::vector<std::string> ColumnSQL(bool generatorName, bool identityType) {
    std::vector<std::string> sql = {"Select " + StoredName("R.Rdb$Field_Name", "Rdb$Field_Name") + ",",
                                    "R.rdb$field_position,",
                                    StoredName("R.Rdb$Field_Source", "Rdb$Field_Source") + ",",
                                    "R.Rdb$default_Value,",
                                    StoredText("R.Rdb$default_source", "Rdb$default_source") + ",",
                                    " R.Rdb$null_flag, R.Rdb$collation_ID,",
                                    StoredText("R.Rdb$DESCRIPTION", "Rdb$DESCRIPTION") + ","};
    if (generatorName) sql.emplace_back(StoredName("R.Rdb$GENERATOR_NAME", "Rdb$GENERATOR_NAME") + ",");
    if (identityType) sql.emplace_back("R.Rdb$IDENTITY_TYPE,");
    sql.insert(sql.end(), {StoredName("R.Rdb$Relation_Name", "Rdb$Relation_Name"), "from rdb$Relation_Fields R"});
    return sql;
}

// Every field source (RDB$FIELDS) in one pass: each column finds its own by
// name. Joined in the server, every column looked its source up through an
// index, a third of the time of reading the columns.
std::vector<std::string> FieldSourceSQL(bool precision) {
    std::vector<std::string> sql = {"Select " + StoredName("F.Rdb$field_name", "Rdb$field_name") + ",",
                                    "F.Rdb$Character_Set_ID,",
                                    "F.Rdb$Collation_ID,",
                                    "F.Rdb$field_type,",
                                    "F.Rdb$field_length,",
                                    "F.Rdb$character_length,",
                                    "F.Rdb$field_sub_type,",
                                    "F.Rdb$Segment_Length,",
                                    StoredText("F.Rdb$VALIDATION_Source", "Rdb$VALIDATION_SOURCE") + ",",
                                    StoredText("F.Rdb$default_Source", "Rdb$DEFAULT_SOURCE") + ",",
                                    StoredText("F.Rdb$COMPUTED_Source", "Rdb$COMPUTED_Source") + ","};
    if (precision) sql.emplace_back("F.RDB$FIELD_PRECISION,");
    sql.insert(sql.end(), {"F.Rdb$Field_Scale,", "F.Rdb$Dimensions", "from RDB$FIELDS F"});
    return sql;
}

}  // namespace

void TIBDBExtract::ExtractTables() {
    DoLogNextLine("Extracting tables...");
    const bool ibe = IgnoreIBEObjects();

    int count = 0;
    if (WantsDetailedProgress()) {
        std::vector<std::string> lines = {" select Count(*)", " from rdb$relations ",
                                          " where (rdb$system_flag <> 1 or Rdb$System_Flag is null) ",
                                          " and Rdb$View_BLR is null "};
        AppendIBECondition(lines, ibe, " and rdb$relation_name not like 'IBE$%' ");
        count = CountRows(lines);
        ResetSharedQuery();
        DoProgressUpdateEx(true, "Tables", 0, count);
    }

    // The relations whose pages are recorded, read once: RDB$PAGES has no
    // index, and asking it for each table would read it whole each time.
    std::vector<int> paged;
    {
        std::unique_ptr<TDBCQuery> pq = NewQuery({TTblData::kFirstPointerPagesSQL});
        pq->Open();
        for (db::TField* id = pq->Fields().Items(0); !pq->Eof(); pq->Next()) paged.push_back(id->AsInteger());
        pq->Close();
        std::sort(paged.begin(), paged.end());
    }

    std::vector<std::string> tableSQL = {" select rdb$Relation_Name,", StoredText("Rdb$Description", "Rdb$Description") + ",",
                                         " rdb$External_File, rdb$Relation_ID,"};
    if (fRdbRelationType) tableSQL.emplace_back(" rdb$Relation_Type, ");
    if (ReadsSqlSecurity()) tableSQL.emplace_back(" rdb$sql_security, ");
    if (ReadsPublications())
        tableSQL.emplace_back(" (select count(*) from rdb$publication_tables p where p.rdb$table_name = "
                              "rdb$relations.rdb$relation_name and p.rdb$publication_name = 'RDB$DEFAULT') "
                              "as published, ");
    // The record format tells a table that can hold rows from the leftover of
    // a creation cut short.
    tableSQL.insert(tableSQL.end(), {" rdb$System_Flag, rdb$View_BLR, rdb$Format", " from rdb$relations ",
                                     " where (rdb$system_flag <> 1 or Rdb$System_Flag is null) ",
                                     " and Rdb$View_BLR is null "});
    AppendIBECondition(tableSQL, ibe, " and rdb$relation_name not like 'IBE$%' ");
    tableSQL.emplace_back(" order by rdb$relation_name ");

    TColumnGroups columns = ExtractTableFields();
    std::unique_ptr<TDBCQuery> tq = NewQuery(tableSQL);

    tq->Open();
    db::TField* tName = tq->FieldByName("RDB$RELATION_NAME");
    db::TField* tDescription = tq->FieldByName("RDB$DESCRIPTION");
    db::TField* tExternal = tq->FieldByName("RDB$EXTERNAL_FILE");
    db::TField* tType = fRdbRelationType ? tq->FieldByName("RDB$RELATION_TYPE") : nullptr;
    db::TField* tFormat = tq->FieldByName("RDB$FORMAT");
    db::TField* tId = tq->FieldByName("RDB$RELATION_ID");
    db::TField* tSecurity = tq->Fields().FindField("RDB$SQL_SECURITY");
    db::TField* tPublished = tq->Fields().FindField("PUBLISHED");
    int done = 0;
    for (; !tq->Eof(); tq->Next()) {
        auto tbl = std::make_unique<TTblData>(&Objs());
        tbl->ObjName = SystemName(tName);
        const std::string description = tDescription->AsString();
        if (!description.empty()) tbl->Description = description;
        tbl->ExternalFile = tExternal->AsString();
        tbl->SqlSecurity = SqlSecurityOf(tSecurity);
        tbl->Published = tPublished && tPublished->AsInteger() > 0;
        if (tType) DecodeRelationType(*tbl, Trim(tType->AsString()));
        if (tbl->ExternalFile.empty() && !tbl->GlobalTemporary) {
            const char* damage = nullptr;
            if (tFormat->IsNull()) damage = "no record format";
            else if (!std::binary_search(paged.begin(), paged.end(), tId->AsInteger()))
                damage = "its pages are gone, a drop of it was cut short";
            if (damage) {
                tbl->Damaged = true;
                DoLogNextLine("Damaged table " + tbl->ObjName + " (" + damage +
                              ", it holds no rows): dropped and created again from the reference");
            }
        }
        int position = 0;
        if (const auto errors = fColumnPass->Errors.find(tbl->ObjName); errors != fColumnPass->Errors.end())
            for (const std::string& error : errors->second) DoErrorMessage(error);
        for (std::unique_ptr<TFldData>& fld : columns.Take(tbl->ObjName)) {
            if (fColumnPass->Sourceless.count({tbl->ObjName, fld->ObjName})) continue;
            fld->Position = position++;
            fld->OwnObj = tbl.get();
            const TSharedText key = fld->ObjName;
            tbl->Flds.Add(key, fld);
        }

        ++done;
        DoProgressUpdateEx(true, tbl->ObjName, done, count);
        if (ShowFullLog) DoLogNextLine("---" + tbl->ObjName);
        const bool accepted = AcceptDbObj(tbl.get());
        Store(std::move(tbl), accepted);
    }
    tq->Close();
    fColumnPass->Others = std::move(columns);
    fColumnPass->Errors.clear();
    fColumnPass->Sourceless.clear();
}

namespace {

// The fields of a field-source query, and the reading of its current row.
struct TFieldSourceRow {
    db::TField *Name, *CharSetId, *CollationId, *Validation, *Default, *Computed, *Dimensions;
    TTypeColumns Type;
    TFieldSourceRow(TDBCQuery& q, bool precision)
        : Name(q.FieldByName("RDB$FIELD_NAME")),
          CharSetId(q.FieldByName("RDB$CHARACTER_SET_ID")),
          CollationId(q.FieldByName("RDB$COLLATION_ID")),
          Validation(q.FieldByName("RDB$VALIDATION_SOURCE")),
          Default(q.FieldByName("RDB$DEFAULT_SOURCE")),
          Computed(q.FieldByName("RDB$COMPUTED_SOURCE")),
          Dimensions(q.FieldByName("RDB$DIMENSIONS")),
          Type(FieldTypeColumns(q, precision)) {}
    template <class TSource>
    void Read(TSource& source) const {
        source.Type = TypeValuesOf(Type);
        source.HasCharSet = !CharSetId->IsNull();
        source.CharSetId = source.HasCharSet ? CharSetId->AsInteger() : 0;
        source.HasCollation = !CollationId->IsNull();
        source.CollationId = source.HasCollation ? CollationId->AsInteger() : 0;
        if (!Validation->IsNull()) source.Validation = Validation->AsString();
        if (!Default->IsNull()) source.Default = Default->AsString();
        if (!Computed->IsNull()) source.Computed = Computed->AsString();
        source.Dimensions = !Dimensions->IsNull();
    }
};

}  // namespace

const TIBDBExtract::TFieldSources& TIBDBExtract::FieldSources() {
    if (fFieldSources) return *fFieldSources;
    std::unique_ptr<TDBCQuery> sq = NewQuery(FieldSourceSQL(fRdbFldPrecision));
    sq->Open();
    const TFieldSourceRow row(*sq, fRdbFldPrecision);
    TFieldSources sources;
    for (; !sq->Eof(); sq->Next()) row.Read(sources[StoredNameOf(row.Name)]);
    sq->Close();
    return fFieldSources.emplace(std::move(sources));
}

const TIBDBExtract::TFieldSource* TIBDBExtract::FieldSource(const std::string& name) {
    FieldSources();
    if (const TFieldSource* found = fFieldSources->Find(name)) return found;
    // Read as it is now: another program may have added a column or altered
    // a procedure since the sources were read, and its row would otherwise be
    // taken for one without a source.
    if (!fFieldSourceQuery) {
        std::vector<std::string> sql = FieldSourceSQL(fRdbFldPrecision);
        sql.emplace_back("where F.rdb$field_name = :FIELD_NAME");
        fFieldSourceQuery = NewQuery(sql);
    }
    TDBCQuery& q = *fFieldSourceQuery;
    q.ParamByName("FIELD_NAME")->SetAsString(name);
    q.Open();
    const TFieldSource* source = nullptr;
    if (!q.Eof()) {
        TFieldSource& added = (*fFieldSources)[name];
        TFieldSourceRow(q, fRdbFldPrecision).Read(added);
        source = &added;
    }
    q.Close();
    return source;
}

TIBDBExtract::TColumnGroups TIBDBExtract::ExtractTableFields() {
    TCustomObjs& objs = Objs();
    const bool odsGe10 = objs.IBServerOptions().ODS_GE10();

    // Read whole before the rows are opened, not by the first row's lookup
    // in the middle of them.
    FieldSources();
    std::unique_ptr<TDBCQuery> query = NewQuery(ColumnSQL(fRdbRelFldGeneratorName, fRdbRelFldIdentityType));
    TDBCQuery& fq = *query;
    // Arrays are rare: their bounds query is prepared on the first one only.
    std::unique_ptr<TDBCQuery> aq;
    // The start and step of each generator, read in one pass when the first
    // identity column comes: a store may have one on every table.
    std::unordered_map<std::string, std::pair<long long, long long>> generators;
    bool generatorsRead = false;
    fq.Open();
    db::TField* fTable = fq.FieldByName("RDB$RELATION_NAME");
    db::TField* fName = fq.FieldByName("RDB$FIELD_NAME");
    db::TField* fPosition = fq.FieldByName("RDB$FIELD_POSITION");
    db::TField* fOwnDefaultValue = fq.FieldByName("RDB$DEFAULT_VALUE");
    db::TField* fOwnDefault = fq.FieldByName("RDB$DEFAULT_SOURCE");
    db::TField* fNullFlag = fq.FieldByName("RDB$NULL_FLAG");
    db::TField* fCollationID = fq.FieldByName("RDB$COLLATION_ID");
    db::TField* fDescription = fq.FieldByName("RDB$DESCRIPTION");
    db::TField* fSource = fq.FieldByName("RDB$FIELD_SOURCE");
    db::TField* fGenerator = fRdbRelFldGeneratorName ? fq.FieldByName("RDB$GENERATOR_NAME") : nullptr;
    db::TField* fIdentity = fRdbRelFldIdentityType ? fq.FieldByName("RDB$IDENTITY_TYPE") : nullptr;

    TColumnGroups groups;
    fColumnPass = std::make_unique<TColumnPass>();
    TColumnPass& pass = *fColumnPass;
    // The rows of one relation come together: its name is shared once for all.
    TSharedText owner;
    for (; !fq.Eof(); fq.Next()) {
        const std::string tableName = StoredNameOf(fTable);
        std::vector<std::unique_ptr<TFldData>>& group = groups.Of(tableName);
        auto fld = std::make_unique<TFldData>(&objs);
        TFldData& f = *fld;
        f.ObjName = StoredNameOf(fName);
        f.SysName = StoredNameOf(fSource);
        if (owner != tableName) owner = tableName;
        f.OwnName = owner;
        f.DBPosition = fPosition->AsInteger();
        if (fPosition->IsNull()) pass.Unplaced.emplace(tableName, f.ObjName);
        f.Description = fDescription->AsString();
        const TFieldSource* found = FieldSource(f.SysName);
        if (!found) {
            pass.Sourceless.emplace(tableName, f.ObjName);
            group.push_back(std::move(fld));
            continue;
        }
        const TFieldSource& source = *found;
        DecodeFieldType(f, source.Type, odsGe10);
        // A column of a domain takes the domain's check, and when it has no
        // default of its own, the domain's default, which ResolveColumnDomain
        // would clear again: those texts are not read at all.
        const bool ownType = StartsStr("RDB$", f.SysName);
        const bool domainDefault = !ownType && fOwnDefaultValue->IsNull() && objs.GetDomain(f.SysName);
        // A column without a default of its own shows its field source's.
        const std::string defaultSource = domainDefault                 ? std::string()
                                          : fOwnDefaultValue->IsNull() ? source.Default.str()
                                                                       : fOwnDefault->AsString();
        f.FDefValue = NormalizeDefaultSource(defaultSource);
        if (!f.FDefValue.empty()) f.DefaultSource = Trim(NormalizeLineBreaks(defaultSource));
        f.Nullable = fNullFlag->AsInteger() == 0;
        if (ownType) f.CheckDef = Trim(source.Validation.str());
        f.Body = Trim(source.Computed.str());
        if (f.CheckDef.size() > 5) f.CheckDef = Trim(std::string_view(f.CheckDef).substr(5));
        if (std::string error = ResolveColumnDomain(f, tableName); !error.empty())
            pass.Errors[tableName].push_back(std::move(error));

        // A plain column declared with a character set but no COLLATE has
        // no collation of its own (a null id): it still has its character
        // set, with that set's default collation.
        if (source.HasCharSet && (!fCollationID->IsNull() || f.FieldType != iftDomain)) {
            const int collation = fCollationID->IsNull() ? 0 : fCollationID->AsInteger();
            f.GetCharsetCollation(source.CharSetId, CharSetName(source.CharSetId), collation,
                                  fCollationID->IsNull() ? std::string() : CollationName(source.CharSetId, collation));
        }

        if (source.Dimensions) {
            std::vector<TDbArrayBound>& bounds = f.EditExtras().ArrayBounds;
            bounds.clear();
            if (!aq)
                aq = NewQuery({"Select dm.*", "from rdb$field_dimensions dm", "where dm.rdb$field_name = :field_name",
                               "order by dm.rdb$dimension"});
            aq->ParamByName("FIELD_NAME")->SetAsString(f.SysName);
            aq->Open();
            db::TField* lower = aq->FieldByName("RDB$LOWER_BOUND");
            db::TField* upper = aq->FieldByName("RDB$UPPER_BOUND");
            for (; !aq->Eof(); aq->Next()) bounds.push_back({lower->AsInteger(), upper->AsInteger()});
            aq->Close();
        }

        // Identity type 1 is BY DEFAULT, 0 Firebird 4's ALWAYS.
        if (fGenerator && fIdentity && !fIdentity->IsNull() && !fGenerator->IsNull()) {
            f.Identity = true;
            TFldExtras& identity = f.EditExtras();
            identity.IdentityAlways = fIdentity->AsInteger() == 0;
            if (!std::exchange(generatorsRead, true)) {
                std::unique_ptr<TDBCQuery> gq = NewQuery(
                    {"Select G.Rdb$Generator_Name, G.Rdb$Initial_Value, G.Rdb$Generator_Increment from Rdb$Generators G"});
                gq->Open();
                db::TField* name = gq->FieldByName("RDB$GENERATOR_NAME");
                db::TField* start = gq->FieldByName("RDB$INITIAL_VALUE");
                db::TField* increment = gq->FieldByName("RDB$GENERATOR_INCREMENT");
                for (; !gq->Eof(); gq->Next())
                    generators.try_emplace(SystemName(name), start->IsNull() ? 0 : start->AsInt64(),
                                           increment->IsNull() ? 1 : increment->AsInt64());
                gq->Close();
            }
            const auto generator = generators.find(StoredNameOf(fGenerator));
            identity.IdentityStart = generator == generators.end() ? 0 : generator->second.first;
            identity.IdentityIncrement = generator == generators.end() ? 1 : generator->second.second;
        }

        group.push_back(std::move(fld));
    }
    fq.Close();
    // The rows came in the order the server keeps them: sorting them there
    // would copy every wide row through the engine's sort.
    groups.Sort([](const std::unique_ptr<TFldData>& a, const std::unique_ptr<TFldData>& b) {
        return a->DBPosition != b->DBPosition ? a->DBPosition < b->DBPosition : a->ObjName < b->ObjName;
    });
    return groups;
}

// Reads the names of character sets and collations once and answers from the cache afterwards.
// Both kinds come in one result: a character set's row carries a null collation id, cast so that
// the column has a type, and that null tells the kinds apart.
const TIBDBExtract::TCharSetNames& TIBDBExtract::CharSetNames() {
    if (fCharSetNames.Read) return fCharSetNames;
    std::unique_ptr<TDBCQuery> q =
        NewQuery({"select Rdb$Character_Set_ID, cast(null as smallint) Rdb$Collation_ID, Rdb$Character_Set_Name Name",
                  "from Rdb$Character_Sets",
                  "union all select Rdb$Character_Set_ID, Rdb$Collation_ID, Rdb$Collation_Name from Rdb$Collations"});
    q->Open();
    db::TField* charSetId = q->FieldByName("RDB$CHARACTER_SET_ID");
    db::TField* collationId = q->FieldByName("RDB$COLLATION_ID");
    db::TField* name = q->FieldByName("NAME");
    for (; !q->Eof(); q->Next()) {
        if (charSetId->IsNull()) continue;
        const int set = charSetId->AsInteger();
        if (collationId->IsNull())
            fCharSetNames.CharSets.try_emplace(set, SystemName(name));
        else
            fCharSetNames.Collations.try_emplace({set, collationId->AsInteger()}, SystemName(name));
    }
    q->Close();
    // Set only after the whole reading, so a query that fails with an exception is tried again on
    // the next call. Entries already stored do no harm then, as try_emplace leaves them as they
    // are.
    fCharSetNames.Read = true;
    return fCharSetNames;
}

// An unknown id gives an empty name, not an error.
std::string TIBDBExtract::CharSetName(int charSetId) {
    const auto& names = CharSetNames().CharSets;
    auto it = names.find(charSetId);
    return it == names.end() ? std::string() : it->second;
}

// The key needs both ids, since collation ids are counted within each character set and 0 occurs
// in every one. An unknown pair gives an empty name.
std::string TIBDBExtract::CollationName(int charSetId, int collationId) {
    const auto& names = CharSetNames().Collations;
    auto it = names.find({charSetId, collationId});
    return it == names.end() ? std::string() : it->second;
}

// Turns a column whose field source is a named domain into a column of that domain, and returns a
// message, empty when all is well. It reports nothing itself: the caller collects the messages by
// table. Type and default must be decoded before the call.
std::string TIBDBExtract::ResolveColumnDomain(TFldData& f, const std::string& tableName) {
    // A field source the server named itself (RDB$nnn) is the column's own type.
    if (StartsStr("RDB$", f.SysName)) return {};
    f.DomainName = f.SysName;
    std::string error;
    if (TDmnData* dmn = Objs().GetDomain(f.DomainName)) {
        // A default that only repeats the domain's is dropped, so the column inherits it instead
        // of declaring it again. With a domain default of 0 and a column text of DEFAULT 0, both
        // normalize to 0 and the column's is cleared; a column default of 1 stays.
        if (!f.FDefValue.empty() && f.DefValue() == dmn->Data().DefValue()) {
            f.FDefValue.clear();
            f.DefaultSource.clear();
        }
    } else if (Selected(f.DomainName, dboDomain)) {  // one left out of the run is taken as it is
        error = "Domain: " + f.DomainName + " not found for: " + tableName + "(" + f.ObjName + ").";
    }
    // Done even when the domain was not found: the column then still refers to it by name. The
    // decoded length, scale and storage type stay in f, and only FieldType is replaced.
    f.FieldType = iftDomain;
    f.CheckDef.clear();
    return error;
}

}  // namespace dbc
