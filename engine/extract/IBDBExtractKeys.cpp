// Readers of user indices and of the table constraints: unique, primary and
// foreign keys and checks.

#include <algorithm>
#include <cctype>

#include "engine/core/TextHelpers.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/TblData.h"
#include "engine/model/Objs.h"
#include "platform/db/DataSet.h"

namespace dbc {

namespace {

// Reads user-made indices and the unique, primary key, foreign key and check constraints from
// Firebird's system tables into model objects. A reader runs a query, builds a TIdxData or
// TCtrData per row, asks whether the object is accepted and passes both to Store, which takes
// ownership. The index and key readers get their column lists from IndexSegments, which loads the
// segments of all indices at its first call. Primary and foreign keys are also linked to tables
// found through Objs(), so the tables belong in the model before them. ExtractPrimaryKeys and
// ExtractChecks work on the shared query fQ and finish with ResetSharedQuery, so neither may run
// inside another step that still has fQ open.
void AppendIBECondition(std::vector<std::string>& lines, bool ignore, const char* line) {
    // The line is added to the end of a statement that already has its WHERE, so it must begin
    // with "and" and come before any "order by" is appended.
    if (ignore) lines.emplace_back(line);
}

// Names the server generated mean nothing to compare: such a constraint is
// keyed by its definition instead.
void ApplyConstraintName(TCtrData& c, const std::string& name) {
    // Must run before ApplyIndexRule, AcceptConstraint and Caption, since the first two read
    // ObjName. For example, INTEG_12 leaves ObjName empty and SysName as INTEG_12, while PK_ORDERS
    // stays in ObjName.
    c.ObjName = name;
    if (StartsStr("INTEG_", name)) {
        c.SysName = name;
        c.ObjName.clear();
    }
}

// A key only needs USING INDEX when the server would not pick the same index
// by itself: a user-named index of another name, or a descending one.
void ApplyIndexRule(TCtrData& c, const std::string& indexName, int indexType) {
    // An RDB$ name is one the server gave the index itself, so a script has nothing to repeat. An
    // empty name means the constraint row had no index.
    if (indexName.empty() || StartsStr("RDB$", indexName)) return;
    // ObjName is already settled here. Constraint PK_A on an ascending index PK_A records nothing;
    // on index IX_A, or on a descending PK_A (type 1), it records the name. A constraint with a
    // generated name has an empty ObjName, so a user-named index is always kept for it.
    if (indexName != c.ObjName || indexType != 0) {
        c.UsingIndex = indexName;
        c.UsingDescIndex = indexType != 0;
    }
}

// A partial index's recorded condition without its leading WHERE, as the
// script reader keeps it.
std::string ConditionOf(const std::string& source) {
    std::string text = Trim(source);
    // The size test comes first because text[5] is read after it. The sixth character must be a
    // space, so that a condition starting with a longer word such as WHEREABOUTS is not cut.
    // "WHERE A > 0" becomes "A > 0". The cast is needed because isspace is undefined for negative
    // char values.
    if (text.size() > 5 && UpperCase(text.substr(0, 5)) == "WHERE" &&
        std::isspace(static_cast<unsigned char>(text[5])))
        text = Trim(text.substr(6));
    return text;
}

bool IsSystemRelation(const std::string& name) {
    return StartsStr("RDB$", name) || StartsStr("MON$", name) || StartsStr("SEC$", name);
}

// Compares whole strings, so the caller has to trim the padding of the CHAR column first. Whatever
// is not one of the three named rules, RESTRICT and an empty text included, becomes udaNoAction.
TUDAction RuleAction(const std::string& rule) {
    if (rule == "CASCADE") return udaCascade;
    if (rule == "SET DEFAULT") return udaDefault;
    if (rule == "SET NULL") return udaNull;
    return udaNoAction;
}

// The select of a unique or primary key: its name, table and index, and the
// index's type.
std::string KeySelect() {
    // The caller adds the FROM clause and must name the constraints C and the indices I.
    // StoredName gives its column an alias, and that alias is what lets FieldByName find the cast
    // column under its usual name.
    return "Select " + StoredName("C.Rdb$Constraint_Name", "Rdb$Constraint_Name") + ", " +
           StoredName("C.Rdb$Relation_Name", "Rdb$Relation_Name") + ", " +
           StoredName("C.Rdb$Index_Name", "Rdb$Index_Name") + ", I.Rdb$Index_Type ";
}

}  // namespace

// Returns the column names of an index in key order, or an empty list for a name without segments.
// The result is a copy, so callers may keep or move it without touching the cache.
std::vector<std::string> TIBDBExtract::IndexSegments(const std::string& indexName) {
    // One pass over all segments replaces a query per index. The cache is not refreshed here, so
    // an index created after the first call is not seen.
    if (!fIndexSegmentsRead) {
        fIndexSegmentsRead = true;
        std::unique_ptr<TDBCQuery> q =
            NewQuery({"select " + StoredName("S.rdb$index_name", "rdb$index_name") + ", " +
                          StoredName("S.rdb$field_name", "rdb$field_name") + " from rdb$index_segments S",
                      "order by S.rdb$index_name, S.rdb$field_position"});
        q->Open();
        db::TField* fIndex = q->FieldByName("RDB$INDEX_NAME");
        db::TField* fName = q->FieldByName("RDB$FIELD_NAME");
        // The query sorts by field position within an index, so appending row by row keeps the key
        // order. An index on (B, A) gives B, then A, and foreign keys depend on this to pair their
        // columns.
        for (; !q->Eof(); q->Next()) fIndexSegments.Of(StoredNameOf(fIndex)).push_back(StoredNameOf(fName));
        q->Close();
        fIndexSegments.Sort();
    }
    const std::vector<std::string>* columns = fIndexSegments.Find(indexName);
    return columns ? *columns : std::vector<std::string>();
}

bool TIBDBExtract::AcceptConstraint(const TCtrData& c) {
    // A constraint the user named is judged by its own name. One with a generated name has none
    // left after ApplyConstraintName, so its table decides instead.
    if (!c.ObjName.empty()) return AcceptObjName(c.ObjName, c.ObjType());
    return AcceptObjName(c.TblName, dboTable);
}

void TIBDBExtract::ExtractIndices() {
    DoLogNextLine("Extracting indices...");
    TCustomObjs& objs = Objs();
    // The columns read, not I.*: each name and text of a row would otherwise
    // come through the connection's UTF8.
    const bool partial = HasPartialIndices(DatabaseGeneration());
    // Indices that back a constraint are excluded by the "Not Exists" part, because the key
    // readers handle those and would otherwise share them with this step. On a server without
    // partial indices the condition's place holds an empty line, which SQL ignores.
    std::vector<std::string> lines = {"Select " + StoredName("I.RDB$INDEX_NAME", "RDB$INDEX_NAME") + ",",
                                      "I.RDB$UNIQUE_FLAG,",
                                      StoredName("I.RDB$RELATION_NAME", "RDB$RELATION_NAME") + ",",
                                      StoredText("I.RDB$DESCRIPTION", "RDB$DESCRIPTION") + ",",
                                      "I.RDB$INDEX_INACTIVE, I.RDB$INDEX_TYPE, I.RDB$SEGMENT_COUNT,",
                                      partial ? StoredText("I.RDB$CONDITION_SOURCE", "RDB$CONDITION_SOURCE") + "," : "",
                                      StoredText("I.RDB$EXPRESSION_SOURCE", "RDB$EXPRESSION_SOURCE"),
                                      "from RDB$Indices I ",
                                      "where Not Exists ",
                                      "(select RC.Rdb$Constraint_Name from Rdb$Relation_Constraints RC ",
                                      "where RC.Rdb$Index_Name=I.Rdb$Index_Name) ",
                                      "and I.rdb$index_name not like 'RDB$%' "};
    AppendIBECondition(lines, IgnoreIBEObjects(), " and I.rdb$index_name not like 'IBE$%' ");
    lines.emplace_back("Order By I.rdb$index_name ");
    std::unique_ptr<TDBCQuery> iq = NewQuery(lines);
    iq->Open();
    db::TField* fName = iq->FieldByName("RDB$INDEX_NAME");
    db::TField* fUnique = iq->FieldByName("RDB$UNIQUE_FLAG");
    db::TField* fTable = iq->FieldByName("RDB$RELATION_NAME");
    db::TField* fDescription = iq->FieldByName("RDB$DESCRIPTION");
    db::TField* fInactive = iq->FieldByName("RDB$INDEX_INACTIVE");
    db::TField* fType = iq->FieldByName("RDB$INDEX_TYPE");
    db::TField* fExpression = iq->FieldByName("RDB$EXPRESSION_SOURCE");
    db::TField* fSegments = iq->FieldByName("RDB$SEGMENT_COUNT");
    // Firebird 5 keeps the condition of a partial index as written, WHERE included.
    db::TField* fCondition = partial ? iq->FieldByName("RDB$CONDITION_SOURCE") : nullptr;
    for (; !iq->Eof(); iq->Next()) {
        auto idx = std::make_unique<TIdxData>(&objs);
        idx->ObjName = StoredNameOf(fName);
        idx->Unique = fUnique->AsInteger() != 0;
        idx->TblName = StoredNameOf(fTable);
        idx->Description = fDescription->AsString();
        // The system table records inactivity, so the flag is turned round: 0 means active. In the
        // next line, type 1 means descending.
        idx->Active = fInactive->AsInteger() == 0;
        idx->Desc = fType->AsInteger() == 1;
        idx->Body = Trim(fExpression->AsString());
        idx->SegmentCount = fSegments->AsInteger();
        if (fCondition) idx->Condition = ConditionOf(fCondition->AsString());
        // An index with no segments skips the lookup and keeps Flds empty; its key is then
        // described by the expression in Body.
        if (idx->SegmentCount > 0) {
            for (const std::string& column : IndexSegments(idx->ObjName)) {
                auto f = std::make_unique<TFldData>(&objs);
                f->ObjName = column;
                idx->Flds.Add(column, f);
            }
        }
        if (ShowFullLog) DoLogNextLine("---" + idx->ObjName);
        // Decided in a statement of its own because Store receives the pointer by move: afterwards
        // idx can no longer be read, and within one argument list the order of evaluation is not
        // fixed. The constraint readers do the same.
        const bool accepted = AcceptObjName(idx->ObjName, dboIndex);
        Store(std::move(idx), accepted);
    }
    iq->Close();
}

void TIBDBExtract::ExtractUniques() {
    DoLogNextLine("Extracting unique constraints...");
    TCustomObjs& objs = Objs();
    // The left join keeps a constraint even when no index row matches it; an inner join would drop
    // it silently.
    std::vector<std::string> lines = {KeySelect(), "from Rdb$Relation_Constraints C ",
                                      "left Join rdb$indices I on I.Rdb$Index_Name = C.Rdb$Index_Name ",
                                      "where C.Rdb$Constraint_Type = 'UNIQUE' "};
    AppendIBECondition(lines, IgnoreIBEObjects(), " and C.rdb$constraint_name not like 'IBE$%' ");
    lines.emplace_back("order by C.Rdb$Constraint_Name");
    std::unique_ptr<TDBCQuery> uq = NewQuery(lines);

    uq->Open();
    db::TField* fName = uq->FieldByName("RDB$CONSTRAINT_NAME");
    db::TField* fTable = uq->FieldByName("RDB$RELATION_NAME");
    db::TField* fIndex = uq->FieldByName("RDB$INDEX_NAME");
    db::TField* fIndexType = uq->FieldByName("RDB$INDEX_TYPE");
    for (; !uq->Eof(); uq->Next()) {
        // Firebird 3 declares unique keys on its own system tables; they are
        // no part of the schema and could never be created or dropped.
        const std::string table = StoredNameOf(fTable);
        if (IsSystemRelation(table)) continue;
        auto c = std::make_unique<TCtrData>(&objs);
        c->SetCtType(ctUnique);
        // The name goes first because ApplyIndexRule compares the index name with the ObjName set
        // here.
        ApplyConstraintName(*c, StoredNameOf(fName));
        c->TblName = table;
        const std::string indexName = StoredNameOf(fIndex);
        ApplyIndexRule(*c, indexName, fIndexType->AsInteger());
        c->Flds = IndexSegments(indexName);
        if (ShowFullLog) DoLogNextLine(c->Def());
        const bool accepted = AcceptConstraint(*c);
        Store(std::move(c), accepted);
    }
    uq->Close();
    ResetSharedQuery();
}

void TIBDBExtract::ExtractPrimaryKeys() {
    DoLogNextLine("Extracting primary keys...");
    TCustomObjs& objs = Objs();
    const bool ibe = IgnoreIBEObjects();
    // The count and the reading share this FROM and WHERE, so the total shown as progress matches
    // the rows read. A new filter belongs here, not in one of the two statements.
    std::vector<std::string> from = {"from Rdb$Relation_Constraints C",
                                     "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
                                     "where C.Rdb$Constraint_Type='PRIMARY KEY'"};
    AppendIBECondition(from, ibe, " and C.rdb$constraint_name not like 'IBE$%' ");
    AppendIBECondition(from, ibe, " and C.rdb$Relation_Name not like 'IBE$%' ");

    // Stays 0 when no detailed progress is wanted, which saves the extra query; the loop still
    // passes it on.
    int count = 0;
    if (WantsDetailedProgress()) {
        std::vector<std::string> countSQL = {"Select Count(*)"};
        countSQL.insert(countSQL.end(), from.begin(), from.end());
        count = CountRows(countSQL);
        DoProgressUpdateEx(true, "Primary keys", 0, count);
    }

    // The shared query is closed before its text is replaced, whatever used it last.
    fQ->Close();
    fQ->SQL() = {KeySelect()};
    fQ->SQL().insert(fQ->SQL().end(), from.begin(), from.end());
    fQ->SQL().emplace_back("Order by C.rdb$relation_name");
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$CONSTRAINT_NAME");
    db::TField* fTable = fQ->FieldByName("RDB$RELATION_NAME");
    db::TField* fIndex = fQ->FieldByName("RDB$INDEX_NAME");
    db::TField* fIndexType = fQ->FieldByName("RDB$INDEX_TYPE");
    int done = 0;
    for (; !fQ->Eof(); fQ->Next()) {
        auto c = std::make_unique<TCtrData>(&objs);
        c->SetCtType(ctPKey);
        c->TblName = StoredNameOf(fTable);
        TTblData* table = objs.GetTable(c->TblName);
        objs.LinkDepend(c.get(), table);
        const std::string indexName = StoredNameOf(fIndex);
        c->Flds = IndexSegments(indexName);
        // The links go to the table and to its key columns, so Flds has to be filled before this
        // loop.
        for (const std::string& column : c->Flds) objs.LinkDepend(c.get(), table, column);
        ApplyConstraintName(*c, StoredNameOf(fName));
        ApplyIndexRule(*c, indexName, fIndexType->AsInteger());
        DoProgressUpdateEx(true, c->Caption(), ++done, count);
        if (ShowFullLog) DoLogNextLine("---" + c->Def());
        const bool accepted = AcceptConstraint(*c);
        Store(std::move(c), accepted);
    }
    ResetSharedQuery();
}

void TIBDBExtract::ExtractForeignKeys() {
    DoLogNextLine("Extracting foreign keys...");
    TCustomObjs& objs = Objs();
    const bool ibe = IgnoreIBEObjects();
    std::unique_ptr<TDBCQuery> kq = NewQuery();

    int count = 0;
    if (WantsDetailedProgress()) {
        // Uses the same joins and conditions as the reading below, so that the total fits the
        // rows. I1 is the key's own index; its Rdb$foreign_key names I2, the index of the
        // referenced key.
        kq->SQL() = {"Select Count(*)",
                     "from Rdb$Relation_Constraints C, rdb$ref_constraints R, ",
                     "rdb$indices I1, rdb$indices I2 ",
                     "where C.Rdb$Constraint_Type='FOREIGN KEY' ",
                     "and I1.Rdb$index_name = C.Rdb$index_name ",
                     "and I2.Rdb$index_name=I1.Rdb$foreign_key ",
                     "and R.rdb$constraint_name=C.rdb$constraint_name "};
        AppendIBECondition(kq->SQL(), ibe, " and C.rdb$constraint_name not like 'IBE$%' ");
        kq->Open();
        count = kq->Eof() ? 0 : kq->Fields().Items(0)->AsInteger();
        kq->Close();
        DoProgressUpdateEx(true, "Foreign keys", 0, count);
    }

    // Both sides supply a relation and an index name, so they get FK_ and PK_ aliases; without
    // them FieldByName could not tell the two apart.
    std::string sql = "Select " + StoredName("C.rdb$constraint_name", "rdb$constraint_name") +
                      ", C.rdb$constraint_type, " + StoredName("C.rdb$relation_name", "FK_RELATION_NAME") + ", " +
                      StoredName("C.rdb$index_name", "FK_INDEX_NAME") + ", ";
    // The flags that add the rule columns here also guard their lookup after Open. The two places
    // must change together, or FieldByName would ask for a column that was not selected.
    if (fRdbUpdateRule) sql += "R.rdb$UPDATE_RULE, ";
    if (fRdbDeleteRule) sql += "R.rdb$DELETE_RULE, ";
    sql += StoredName("I2.rdb$relation_name", "PK_RELATION_NAME") + ", " +
           StoredName("I2.RDB$Index_Name", "PK_INDEX_NAME") +
           ", I1.RDB$Index_Type FK_INDEX_TYPE, "
           "I2.RDB$Index_Type PK_INDEX_TYPE "
           "from Rdb$Relation_Constraints C, rdb$ref_constraints R, "
           "rdb$indices I1, rdb$indices I2 "
           "where C.Rdb$Constraint_Type='FOREIGN KEY' "
           "and I1.Rdb$index_name = C.Rdb$index_name "
           "and I2.Rdb$index_name=I1.Rdb$foreign_key "
           "and R.rdb$constraint_name=C.rdb$constraint_name ";
    if (ibe) sql += " and C.rdb$constraint_name not like 'IBE$%' ";
    sql += "Order by C.rdb$relation_name, C.rdb$constraint_name ";
    kq->SQL() = {sql};


    kq->Open();
    db::TField* fName = kq->FieldByName("RDB$CONSTRAINT_NAME");
    db::TField* fTable = kq->FieldByName("FK_RELATION_NAME");
    db::TField* fIndex = kq->FieldByName("FK_INDEX_NAME");
    db::TField* fIndexType = kq->FieldByName("FK_INDEX_TYPE");
    db::TField* fRefTable = kq->FieldByName("PK_RELATION_NAME");
    db::TField* fRefIndex = kq->FieldByName("PK_INDEX_NAME");
    db::TField* fUpdate = fRdbUpdateRule ? kq->FieldByName("RDB$UPDATE_RULE") : nullptr;
    db::TField* fDelete = fRdbDeleteRule ? kq->FieldByName("RDB$DELETE_RULE") : nullptr;
    int done = 0;
    for (; !kq->Eof(); kq->Next()) {
        auto c = std::make_unique<TCtrData>(&objs);
        c->SetCtType(ctFKey);
        c->TblName = StoredNameOf(fTable);
        TTblData* table = objs.GetTable(c->TblName);
        objs.LinkDepend(c.get(), table);
        c->RefTblName = StoredNameOf(fRefTable);
        TTblData* refTable = objs.GetTable(c->RefTblName);
        objs.LinkDepend(c.get(), refTable);
        ApplyConstraintName(*c, StoredNameOf(fName));
        const std::string indexName = StoredNameOf(fIndex);
        ApplyIndexRule(*c, indexName, fIndexType->AsInteger());
        c->Flds = IndexSegments(indexName);
        for (const std::string& column : c->Flds) objs.LinkDepend(c.get(), table, column);
        // The referenced columns are not stored with the constraint but come from the referenced
        // key's index. Position pairs them with Flds: (A, B) referencing (X, Y) ties A to X and B
        // to Y.
        c->RefFlds = IndexSegments(StoredNameOf(fRefIndex));
        for (const std::string& column : c->RefFlds) objs.LinkDepend(c.get(), refTable, column);
        // Without the rule column the pointer is null and the action keeps the value TCtrData gave
        // it.
        if (fUpdate) c->OnUpdate = RuleAction(Trim(fUpdate->AsString()));
        if (fDelete) c->OnDelete = RuleAction(Trim(fDelete->AsString()));

        DoProgressUpdateEx(true, c->Caption(), ++done, count);
        if (ShowFullLog) DoLogNextLine("---" + c->Def());
        const bool accepted = AcceptConstraint(*c);
        Store(std::move(c), accepted);
    }
    kq->Close();
}

void TIBDBExtract::ExtractChecks() {
    DoLogNextLine("Extracting check constraints...");
    TCustomObjs& objs = Objs();
    const bool ibe = IgnoreIBEObjects();
    fQ->Close();
    // Firebird implements a check with one trigger for inserts and one for updates, both holding
    // the same source. Type 1, before insert, picks one of them, so a check comes once. The join
    // to the triggers also drops the NOT NULL entries of Rdb$Check_Constraints, which hold a
    // column name where a check has its trigger.
    fQ->SQL() = {"select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, ",
                 StoredText("T.Rdb$Trigger_Source", "Rdb$Trigger_Source") + ",", "T.Rdb$Relation_Name ",
                 "from Rdb$Check_Constraints C, ",
                 "Rdb$Triggers T ",
                 "where T.Rdb$Trigger_Name = C.Rdb$Trigger_Name ",
                 "and T.Rdb$Trigger_Type = 1 ",
                 "and T.Rdb$Trigger_Name like 'CHECK_%' "};
    AppendIBECondition(fQ->SQL(), ibe, " and C.rdb$constraint_name not like 'IBE$%' ");
    AppendIBECondition(fQ->SQL(), ibe, " and T.rdb$Relation_name not like 'IBE$%' ");
    fQ->SQL().emplace_back("Order by C.Rdb$Constraint_Name ");
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$CONSTRAINT_NAME");
    db::TField* fSource = fQ->FieldByName("RDB$TRIGGER_SOURCE");
    db::TField* fTable = fQ->FieldByName("RDB$RELATION_NAME");
    for (; !fQ->Eof(); fQ->Next()) {
        auto c = std::make_unique<TCtrData>(&objs);
        c->SetCtType(ctCheck);
        // The names are selected here without StoredName's cast, so they arrive in the
        // connection's character set and SystemName only has to trim the padding.
        c->TblName = SystemName(fTable);
        // The stored source starts with the keyword CHECK; the model keeps
        // only the condition.
        const std::string source = Trim(fSource->AsString());
        // Cutting the five letters of CHECK turns "CHECK (A > 0)" into "(A > 0)". A source of five
        // characters or fewer has no condition and gives an empty Body. The view points into
        // source, which therefore has to be a named variable that outlives the call.
        c->Body = Trim(NormalizeLineBreaks(source.size() > 5 ? std::string_view(source).substr(5) : ""));
        // Keeps the text with its keyword beside the bare condition, with line breaks normalized
        // in the same way.
        c->CheckSource = NormalizeLineBreaks(source);
        ApplyConstraintName(*c, SystemName(fName));
        if (ShowFullLog) DoLogNextLine(c->Def());
        Store(std::move(c), true);
    }
    ResetSharedQuery();
}

}  // namespace dbc
