// The comparer end to end on structures built in code: which statements it
// writes, in which order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/TextHelpers.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The statements after the script header.
std::vector<std::string> Body(const std::vector<std::string>& all) {
    // The iterator stops on the first "SET AUTODDL ON", so the result starts at the statement
    // after it and is empty when the marker comes last. Without the marker the whole list comes
    // back, so a script with no header shows its real content in the caller's match instead of
    // looking empty.
    auto it = std::find(all.begin(), all.end(), "SET AUTODDL ON");
    return it == all.end() ? all : std::vector<std::string>(it + 1, all.end());
}

// Statements that are not comments.
std::vector<std::string> Sql(ModelFixture& fx) {
    std::vector<std::string> r;
    TIBSQLExec& e = fx.Exec();
    for (int i = 0; i < e.StatementsCount(); ++i)
        if (e.GetStatement(i)->Typ != stComment && e.GetStatement(i)->Typ != stSet &&
            e.GetStatement(i)->Typ != stSqlDialect && e.GetStatement(i)->Typ != stSetNames)
            r.push_back(JoinLines(e.GetStatement(i)->Text, "\n"));
    return r;
}

// Position of the first statement containing needle, matched as a substring. A needle that is not
// found gives v.size(), one past the last index, so "IndexOf(...) < v.size()" tests presence, and
// a missing left operand makes an EXPECT_LT between two positions fail.
size_t IndexOf(const std::vector<std::string>& v, const std::string& needle) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].find(needle) != std::string::npos) return i;
    return v.size();
}

}  // namespace

TEST(Comparer, HeaderAndDatabaseCharacterSet) {
    // Two empty structures differ in nothing, so what is left is the bare header: the dialect line
    // and the AUTODDL line.
    ModelFixture fx;
    EXPECT_THAT(fx.Compare(), ElementsAre("SET SQL DIALECT 3", "SET AUTODDL ON"));

    // With both settings changed together neither header line is written, and since there is still
    // nothing to compare the script is completely empty.
    fx.Comparer().IBServerOptions().IBCompareOptions.GenerateCOMMIT = true;
    fx.Target().IBServerOptions().SQLDialect = 1;
    EXPECT_TRUE(fx.Compare().empty());

    // Just the target gets a character set; the reference keeps its default. The script therefore
    // opens with the target's set in SET NAMES, writes Null as the new database set, switches the
    // names to NONE and reconnects, so that later statements run on a connection opened after the
    // change.
    ModelFixture cs;
    cs.Comparer().IBServerOptions().IBCompareOptions.DbCharsetCompare = true;
    cs.Target().IBServerOptions().SetDBCharSet("WIN1252");
    EXPECT_THAT(cs.Compare(), ElementsAre("SET NAMES WIN1252", "SET SQL DIALECT 3", "SET AUTODDL ON",
                                          "UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = Null", "SET NAMES NONE",
                                          "RECONNECT"));

    // A comparer that is not allowed to compare leaves the script holder as it found it: the
    // earlier comment is not cleared and no header is added.
    ModelFixture off;
    off.Exec().AddComment("kept");
    off.Comparer().AllowCompare = false;
    EXPECT_THAT(off.Compare(), ElementsAre("kept"));

    // Neither structure is assigned here, yet a single message is reported, the one for the
    // target. It arrives through the OnErrorMessage callback, and CompareDatabases() returns
    // normally.
    TDBComparer lonely;
    std::vector<std::string> errors;
    lonely.OnErrorMessage = [&](TObject*, const std::string& t) { errors.push_back(t); };
    lonely.CompareDatabases();
    EXPECT_THAT(errors, ElementsAre("TDBComparer(): property DBStructureTarget not assigned."));
}

TEST(Comparer, NewTableWithComputedColumnOverAFunctionTheTargetLacks) {
    ModelFixture fx;
    TTblData* t = fx.Table(fx.Master(), "PRICES", {"ID INTEGER NOT NULL", "NAME VARCHAR(40)",
                                                   "NAME_UP COMPUTED BY (F_UPPER(NAME))"});
    auto udf = std::make_unique<TUdfData>(&fx.Master());
    udf->ObjName = "F_UPPER";
    udf->EntryPoint = "upper";
    udf->ModuleName = "ib_udf";
    testsupport::ApplyType(udf->RtnFld(), "VARCHAR(40)");
    // The raw pointer is taken before the unique_ptr is moved into the reference structure. Moving
    // hands over ownership without moving the object, so f still points to the function when the
    // links below are made.
    TUdfData* f = udf.get();
    fx.Master().AddObj(std::move(udf));
    // The two links state what the COMPUTED BY expression reads: the external function, and the
    // NAME column of its own table. A dependency of a column on its own table's column must not be
    // taken for a cycle that keeps the table from being created.
    fx.Master().LinkDepend(t->FieldByName("NAME_UP"), f);
    fx.Master().LinkDepend(t->FieldByName("NAME_UP"), t, "NAME");
    auto sql = Sql(fx);
    fx.Compare();
    sql = Sql(fx);
    // The order matters to the server: the function has to exist before the column that calls it,
    // so it is declared first. The table is then created with its plain columns alone, NAME_UP is
    // added by a separate ALTER TABLE, and finally the columns get positions 1, 2 and 3 from the
    // reference.
    EXPECT_THAT(sql, ElementsAre(HasSubstr("DECLARE EXTERNAL FUNCTION F_UPPER"),
                                 "CREATE TABLE PRICES(ID INTEGER NOT NULL,\nNAME VARCHAR(40))",
                                 "ALTER TABLE PRICES ADD NAME_UP COMPUTED BY (F_UPPER(NAME))",
                                 "ALTER TABLE PRICES ALTER COLUMN ID POSITION 1",
                                 "ALTER TABLE PRICES ALTER COLUMN NAME POSITION 2",
                                 "ALTER TABLE PRICES ALTER COLUMN NAME_UP POSITION 3"));
}

TEST(Comparer, TableOnlyInTargetGoesAfterWhatUsesIt) {
    ModelFixture fx;
    fx.Table(fx.Target(), "OLD_LOG", {"ID INTEGER NOT NULL", "MSG VARCHAR(80)", "MSG_UP COMPUTED BY (UPPER(MSG))"});
    fx.Table(fx.Target(), "CASHIERS", {"ID INTEGER NOT NULL"});
    // CASHIERS is the same on both sides and must add nothing to the script; everything expected
    // below belongs to OLD_LOG.
    fx.Table(fx.Master(), "CASHIERS", {"ID INTEGER NOT NULL"});
    fx.Index(fx.Target(), "IDX_OLD_LOG_MSG", "OLD_LOG", {"MSG"});
    fx.Constraint(fx.Target(), ctPKey, "PK_OLD_LOG", "OLD_LOG", {"ID"});
    fx.Trigger(fx.Target(), "OLD_LOG_BI", "OLD_LOG", 1, "AS BEGIN END");
    TTblData* log = fx.Target().GetTable("OLD_LOG");
    // MSG_UP reads a column of the table that is about to go. Such a link inside one table needs
    // no statement of its own: the expected script has no drop of MSG_UP, which disappears with
    // DROP TABLE.
    fx.Target().LinkDepend(log->FieldByName("MSG_UP"), log, "MSG");
    // Body() is used here instead of Sql() because the group comments, the empty statements that
    // close each group and the places of the reconnects are all part of what is checked.
    auto sql = Body(fx.Compare());
    // Constraints, triggers and indices go in their early passes, the table
    // last, after a reconnect.
    EXPECT_THAT(sql, ElementsAre("RECONNECT", "ALTER TABLE OLD_LOG DROP CONSTRAINT PK_OLD_LOG",
                                 "/* Drop Trigger... */", "DROP TRIGGER OLD_LOG_BI", "", "/* Drop Index... */",
                                 "RECONNECT", "/* Drop: IDX_OLD_LOG_MSG (TIdxData) */\nDROP INDEX IDX_OLD_LOG_MSG",
                                 "", "RECONNECT", "/* Drop tables... */", "DROP TABLE OLD_LOG", ""));
}

TEST(Comparer, ColumnsAddedDroppedAndReordered) {
    ModelFixture fx;
    // PRICE exists in the reference alone and OBSOLETE in the target alone, so one is added and
    // the other dropped, in that order. The columns shared by both are in a different order, so
    // all three are then numbered as the reference has them: ID 1, QTY 2, PRICE 3.
    fx.Table(fx.Master(), "ITEMS", {"ID INTEGER NOT NULL", "QTY INTEGER", "PRICE NUMERIC(15,2)"});
    fx.Table(fx.Target(), "ITEMS", {"QTY INTEGER", "ID INTEGER NOT NULL", "OBSOLETE CHAR(1)"});
    auto sql = Sql(fx);
    fx.Compare();
    EXPECT_THAT(Sql(fx), ElementsAre("ALTER TABLE ITEMS ADD PRICE NUMERIC(15,2)", "ALTER TABLE ITEMS DROP OBSOLETE",
                                     "ALTER TABLE ITEMS ALTER COLUMN ID POSITION 1",
                                     "ALTER TABLE ITEMS ALTER COLUMN QTY POSITION 2",
                                     "ALTER TABLE ITEMS ALTER COLUMN PRICE POSITION 3"));

    ModelFixture same;
    same.Table(same.Master(), "T", {"A INTEGER", "B INTEGER"});
    same.Table(same.Target(), "T", {"B INTEGER", "A INTEGER"});
    same.Compare();
    EXPECT_THAT(Sql(same), ElementsAre("ALTER TABLE T ALTER COLUMN A POSITION 1", "ALTER TABLE T ALTER COLUMN B POSITION 2"));
    // The same two structures are compared again with positions switched off. Column order was
    // their sole difference, so no statement remains; this also shows that a new comparison
    // replaces the earlier script instead of adding to it.
    same.Comparer().IBServerOptions().IBCompareOptions.UpdateFieldPosition = false;
    same.Compare();
    EXPECT_TRUE(Sql(same).empty());
}

// ALTER TABLE ADD puts a column last: where the reference has the new columns
// last too, in the order they are added, the table needs no position
// statement; anywhere else every column is placed again.
TEST(Comparer, ColumnsAppendedWhereTheReferenceHasThemNeedNoPositions) {
    // The flag says whether position statements are expected. Adding EXTRA to (ID, NAME) gives ID,
    // NAME, EXTRA: this equals the first reference, so none are needed, but not the third, ID,
    // EXTRA, NAME. With DBL in the middle of the reference, EXTRA is added first and DBL second,
    // which gives ID, EXTRA, DBL instead of ID, DBL, EXTRA, so the columns are placed again.
    const struct {
        std::vector<std::string> master, target;
        bool positioned;
    } cases[] = {
        {{"ID INTEGER", "NAME VARCHAR(10)", "EXTRA INTEGER"}, {"ID INTEGER", "NAME VARCHAR(10)"}, false},
        {{"ID INTEGER", "NAME VARCHAR(10)", "E1 INTEGER", "E2 INTEGER"}, {"ID INTEGER", "NAME VARCHAR(10)"}, false},
        {{"ID INTEGER", "EXTRA INTEGER", "NAME VARCHAR(10)"}, {"ID INTEGER", "NAME VARCHAR(10)"}, true},
        {{"NAME VARCHAR(10)", "ID INTEGER", "EXTRA INTEGER"}, {"ID INTEGER", "NAME VARCHAR(10)"}, true},
        // A column taken away moves the others: placed again as before.
        {{"ID INTEGER", "EXTRA INTEGER"}, {"ID INTEGER", "OLD INTEGER"}, true},
        // A computed column is added after the plain ones.
        {{"ID INTEGER", "DBL COMPUTED BY (ID * 2)", "EXTRA INTEGER"}, {"ID INTEGER"}, true},
        {{"ID INTEGER", "EXTRA INTEGER", "DBL COMPUTED BY (ID * 2)"}, {"ID INTEGER"}, false},
    };
    for (const auto& k : cases) {
        ModelFixture fx;
        TTblData* m = fx.Table(fx.Master(), "T", k.master);
        // Just two of the cases have a DBL column; FieldByName gives null for the others, and the
        // link is skipped.
        if (TFldData* dbl = m->FieldByName("DBL")) fx.Master().LinkDepend(dbl, m, "ID");
        fx.Table(fx.Target(), "T", k.target);
        fx.Compare();
        // Sql() returns copies of the statement texts, so this list stays as it was when the
        // second comparison below rewrites the script, and the two can be compared.
        const auto sql = Sql(fx);
        const std::string shown = ::testing::PrintToString(sql);
        EXPECT_EQ(IndexOf(sql, " POSITION ") < sql.size(), k.positioned) << shown;
        if (k.positioned) {
            // Columns are placed in the order of the reference, so the last statement must name
            // its last column with the column count as position. For the reference ID, EXTRA, NAME
            // that is "ALTER COLUMN NAME POSITION 3".
            const TFldData* last = m->Flds[m->Flds.Count() - 1];
            EXPECT_EQ(sql.back(), "ALTER TABLE T ALTER COLUMN " + last->ObjName + " POSITION " +
                                      std::to_string(m->Flds.Count()))
                << shown;
        }
        // A second comparison of the same structures decides the same.
        fx.Compare();
        EXPECT_EQ(Sql(fx), sql);
    }
}

TEST(Comparer, PrimaryKeyChangeTakesItsForeignKeysAlong) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        fx.Table(*o, "CLIENTS", {"ID INTEGER NOT NULL", "CODE INTEGER NOT NULL"});
        fx.Table(*o, "SALES", {"ID INTEGER NOT NULL", "CLIENT_ID INTEGER", "CLIENT_CODE INTEGER"});
    }
    // The key grows from (ID) to (ID, CODE), and the foreign key follows it. The server refuses to
    // drop a primary key while a foreign key refers to it, and a foreign key needs its key in
    // place when it is created, which gives the one workable order: drop FK_SALES_CLIENT, drop
    // PK_CLIENTS, add PK_CLIENTS, add FK_SALES_CLIENT.
    fx.Constraint(fx.Target(), ctPKey, "PK_CLIENTS", "CLIENTS", {"ID"});
    fx.Constraint(fx.Master(), ctPKey, "PK_CLIENTS", "CLIENTS", {"ID", "CODE"});
    fx.Constraint(fx.Target(), ctFKey, "FK_SALES_CLIENT", "SALES", {"CLIENT_ID"}, "CLIENTS", {"ID"});
    fx.Constraint(fx.Master(), ctFKey, "FK_SALES_CLIENT", "SALES", {"CLIENT_ID", "CLIENT_CODE"}, "CLIENTS",
                  {"ID", "CODE"});
    fx.Compare();
    EXPECT_THAT(Sql(fx),
                ElementsAre("RECONNECT", "ALTER TABLE SALES DROP CONSTRAINT FK_SALES_CLIENT",
                            "ALTER TABLE CLIENTS DROP CONSTRAINT PK_CLIENTS",
                            "ALTER TABLE CLIENTS ADD CONSTRAINT PK_CLIENTS PRIMARY KEY (ID, CODE)", "RECONNECT",
                            "ALTER TABLE SALES ADD CONSTRAINT FK_SALES_CLIENT FOREIGN KEY (CLIENT_ID, CLIENT_CODE) "
                            "REFERENCES CLIENTS (ID, CODE)"));

    ModelFixture pkOnly;
    // In this second part the foreign key is identical on both sides, so comparing it alone would
    // yield nothing. It has to be dropped and added again purely because the primary key it refers
    // to is replaced.
    for (TCustomObjs* o : {&pkOnly.Master(), &pkOnly.Target()}) {
        pkOnly.Table(*o, "CLIENTS", {"ID INTEGER NOT NULL", "CODE INTEGER NOT NULL"});
        pkOnly.Table(*o, "SALES", {"CLIENT_ID INTEGER"});
        pkOnly.Constraint(*o, ctFKey, "FK_SALES_CLIENT", "SALES", {"CLIENT_ID"}, "CLIENTS", {"ID"});
    }
    pkOnly.Constraint(pkOnly.Target(), ctPKey, "PK_CLIENTS", "CLIENTS", {"ID"});
    pkOnly.Constraint(pkOnly.Master(), ctPKey, "PK_CLIENTS", "CLIENTS", {"ID"});
    pkOnly.Master().GetConstraint("PK_CLIENTS")->UsingIndex = "IDX_PK";  // only the key's definition changes
    pkOnly.Compare();
    auto sql = Sql(pkOnly);
    EXPECT_LT(IndexOf(sql, "DROP CONSTRAINT FK_SALES_CLIENT"), IndexOf(sql, "DROP CONSTRAINT PK_CLIENTS"));
    EXPECT_LT(IndexOf(sql, "ADD CONSTRAINT PK_CLIENTS"), IndexOf(sql, "ADD CONSTRAINT FK_SALES_CLIENT"))
        << "the unchanged foreign key is created again after its key";
}

TEST(Comparer, ChecksForeignKeyActionsAndSelectedKinds) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) fx.Table(*o, "T", {"A INTEGER", "B INTEGER"});
    // INTEG_5 and INTEG_9 carry the same condition, so they count as one check in spite of their
    // names, which the server hands out itself. INTEG_6 and INTEG_7 differ in their condition: the
    // target's is dropped by its name, and the reference's is added without one, leaving the
    // server to number it.
    fx.Constraint(fx.Master(), ctCheck, "INTEG_5", "T", {"(A > 0)"});
    fx.Constraint(fx.Target(), ctCheck, "INTEG_9", "T", {"(A > 0)"});
    fx.Constraint(fx.Master(), ctCheck, "INTEG_6", "T", {"(B > 1)"});
    fx.Constraint(fx.Target(), ctCheck, "INTEG_7", "T", {"(B > 0)"});
    fx.Compare();
    EXPECT_THAT(Sql(fx), ElementsAre("ALTER TABLE T DROP CONSTRAINT INTEG_7", "ALTER TABLE T ADD CHECK(B > 1)"))
        << "unnamed checks pair by their definition";

    ModelFixture dup;
    for (TCustomObjs* o : {&dup.Master(), &dup.Target()}) dup.Table(*o, "T", {"I INTEGER"});
    dup.Constraint(dup.Master(), ctCheck, "INTEG_1", "T", {"(I > 1)"});
    // The reference has one copy of the condition and the target three. One of the three pairs
    // with it, which leaves 3 - 1 = 2 drops and nothing to add. This works only if the structure
    // keeps all three entries instead of merging those with equal text.
    for (const char* sys : {"INTEG_7", "INTEG_8", "INTEG_9"}) dup.Constraint(dup.Target(), ctCheck, sys, "T", {"(I > 1)"});
    ASSERT_EQ(dup.Target().Ctr.Count(), 3) << "identical unnamed checks are all kept";
    dup.Compare();
    EXPECT_EQ(Sql(dup).size(), 2u) << "the two extra copies go";

    ModelFixture fk;
    fk.Table(fk.Master(), "P", {"ID INTEGER NOT NULL"});
    fk.Table(fk.Master(), "C", {"P_ID INTEGER"});
    TCtrData* key = fk.Constraint(fk.Master(), ctFKey, "FK_C_P", "C", {"P_ID"}, "P", {"ID"});
    // The actions are set through the returned pointer, after the constraint has joined the
    // reference structure. The expected clause names ON UPDATE before ON DELETE, whatever the
    // order of the assignments here.
    key->OnDelete = udaCascade;
    key->OnUpdate = udaNull;
    fk.Compare();
    EXPECT_EQ(Sql(fk).back(), "ALTER TABLE C ADD CONSTRAINT FK_C_P FOREIGN KEY (P_ID) REFERENCES P (ID) ON UPDATE "
                              "SET NULL ON DELETE CASCADE");
    // The on-disk structure version of the target decides the syntax: at major version 8 the same
    // foreign key is written without its ON UPDATE and ON DELETE clauses. The reference still
    // holds both actions.
    fk.Target().IBServerOptions().IBDatabaseOptions.ODSMajorVersion = 8;
    fk.Compare();
    EXPECT_EQ(Sql(fk).back(), "ALTER TABLE C ADD CONSTRAINT FK_C_P FOREIGN KEY (P_ID) REFERENCES P (ID)");

    ModelFixture kinds;
    for (TCustomObjs* o : {&kinds.Master(), &kinds.Target()}) kinds.Table(*o, "T", {"A INTEGER NOT NULL"});
    kinds.Constraint(kinds.Target(), ctFKey, "FK_OLD", "T", {"A"}, "T", {"A"});
    kinds.Constraint(kinds.Master(), ctPKey, "PK_T", "T", {"A"});
    // Excluding a kind also suppresses its drops. FK_OLD exists in the target alone and would
    // otherwise be removed, but it stays untouched, while the primary key, which is still
    // selected, is added.
    kinds.Comparer().CompareObjects.Exclude(coForeignKey);
    kinds.Compare();
    EXPECT_THAT(Sql(kinds), ElementsAre("ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (A)"));
}

TEST(Comparer, IndicesByExistenceDefinitionAndActivity) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) fx.Table(*o, "SALES", {"ID INTEGER", "SOLD TIMESTAMP"});
    // The four indices cover one case each: IDX_GONE is in the target alone and is dropped;
    // IDX_NEW is in the reference alone and is created, then switched off by a second statement;
    // IDX_ACT differs just in being active, so ALTER INDEX is enough; IDX_DESC differs in
    // direction and columns, so it is dropped and created again. A RECONNECT stands before each of
    // the two drops.
    fx.Index(fx.Target(), "IDX_GONE", "SALES", {"ID"});
    fx.Index(fx.Master(), "IDX_NEW", "SALES", {"SOLD"})->Active = false;
    fx.Index(fx.Master(), "IDX_ACT", "SALES", {"ID"});
    fx.Index(fx.Target(), "IDX_ACT", "SALES", {"ID"})->Active = false;
    TIdxData* desc = fx.Index(fx.Master(), "IDX_DESC", "SALES", {"SOLD", "ID"});
    desc->Desc = true;
    fx.Index(fx.Target(), "IDX_DESC", "SALES", {"SOLD"});
    fx.Compare();
    EXPECT_THAT(Sql(fx), ElementsAre("RECONNECT", "/* Drop: IDX_GONE (TIdxData) */\nDROP INDEX IDX_GONE",
                                     "CREATE INDEX IDX_NEW ON SALES(SOLD)", "ALTER INDEX IDX_NEW INACTIVE",
                                     "ALTER INDEX IDX_ACT ACTIVE", "RECONNECT",
                                     "/* Drop: IDX_DESC (TIdxData) */\nDROP INDEX IDX_DESC",
                                     "CREATE DESC INDEX IDX_DESC ON SALES(SOLD, ID)"));
    // What builds an index from the table's rows names the table: the disk
    // check sizes it, and a cut inside it is mended by the next run.
    std::vector<std::string> building;
    // Gathers the statements whose WorkTable is SALES. Dropping an index or making it inactive
    // reads no rows, so those statements must not name the table, and three of the script's
    // statements are left.
    for (int i = 0; i < fx.Exec().StatementsCount(); ++i)
        if (const TStatement* st = fx.Exec().GetStatement(i); st->WorkTable == "SALES")
            building.push_back(JoinLines(st->Text, "\n"));
    EXPECT_THAT(building, ElementsAre("CREATE INDEX IDX_NEW ON SALES(SOLD)", "ALTER INDEX IDX_ACT ACTIVE",
                                      "CREATE DESC INDEX IDX_DESC ON SALES(SOLD, ID)"));
}

TEST(Comparer, DomainAlterations) {
    // Each case turns the target's definition into the reference's and lists the whole filtered
    // script. Shortening VARCHAR(20) to VARCHAR(10) depends on the adc flag: with it the lengths
    // are written straight into RDB$FIELDS, where 40 is the length in bytes, 10 characters of 4
    // bytes; without it the ordinary ALTER DOMAIN is used. Widening INTEGER to BIGINT uses ALTER
    // DOMAIN even with the flag set.
    struct Case {
        const char* master;
        const char* target;
        bool adc;
        std::vector<std::string> want;
    } cases[] = {
        {"NUMERIC(15,2) DEFAULT 1", "NUMERIC(15,2) DEFAULT 0", true, {"ALTER DOMAIN D SET DEFAULT 1"}},
        {"NUMERIC(15,2)", "NUMERIC(15,2) DEFAULT 0", true, {"ALTER DOMAIN D DROP DEFAULT"}},
        {"INTEGER NOT NULL", "INTEGER", true, {"Update Rdb$Fields set Rdb$Null_Flag = 1\nwhere Rdb$Field_Name='D'"}},
        {"INTEGER", "INTEGER NOT NULL", true,
         {"Update Rdb$Fields set Rdb$Null_Flag = NULL\nwhere Rdb$Field_Name='D'"}},
        {"VARCHAR(10)", "VARCHAR(20)", true,
         {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=40, RDB$CHARACTER_LENGTH=10\n  WHERE RDB$FIELD_NAME='D'"}},
        {"VARCHAR(10)", "VARCHAR(20)", false, {"ALTER DOMAIN D TYPE VARCHAR(10)"}},
        {"VARCHAR(30)", "VARCHAR(20)", false, {"ALTER DOMAIN D TYPE VARCHAR(30)"}},
        {"BIGINT", "INTEGER", true, {"ALTER DOMAIN D TYPE BIGINT"}},
    };
    for (const Case& c : cases) {
        ModelFixture fx;
        fx.Comparer().IBServerOptions().IBCompareOptions.AllowDataTypeConversion = c.adc;
        fx.Domain(fx.Master(), "D", c.master);
        fx.Domain(fx.Target(), "D", c.target);
        fx.Compare();
        EXPECT_EQ(Sql(fx), c.want) << c.master << " <- " << c.target << " adc " << c.adc;
    }

    ModelFixture chain;
    chain.Domain(chain.Master(), "D_BASE", "INTEGER");
    TDmnData* top = chain.Domain(chain.Master(), "D_TOP", "INTEGER");
    // D_TOP is made to depend on D_BASE, so D_BASE has to be created first: a statement may only
    // refer to objects that earlier statements have made.
    chain.Master().LinkDepend(top, chain.Master().GetDomain("D_BASE"));
    chain.Compare();
    EXPECT_THAT(Sql(chain), ElementsAre("CREATE DOMAIN D_BASE AS INTEGER", "CREATE DOMAIN D_TOP AS INTEGER"));
}

TEST(Comparer, ColumnAlterations) {
    // An empty want means that no executable statement is written; a refused change may still
    // leave a comment, which Sql() filters out. In the guarded blocks, the CAST loop reads every
    // row, so one value that does not fit raises an error before the UPDATE is reached. The NOT
    // NULL guard casts its message text to DATE: that conversion must fail, which stops the block
    // with the message in the server's error.
    struct Case {
        const char* master;
        const char* target;
        bool adc;
        TIBSQLServerVersionType version;
        std::vector<std::string> want;
    } cases[] = {
        {"BIGINT", "INTEGER", false, st_Firebird_25, {"ALTER TABLE T ALTER COLUMN C TYPE BIGINT"}},
        {"INTEGER", "BIGINT", false, st_Firebird_25, {}},
        // Firebird 2.5 runs a system-table update of a column only when every
        // value reads as the new type, and none is NULL where NOT NULL comes.
        {"INTEGER", "BIGINT", true, st_Firebird_25,
         {"EXECUTE BLOCK AS\nDECLARE VARIABLE V INTEGER;\nDECLARE VARIABLE N DATE;\nBEGIN\n"
          "  FOR SELECT CAST(C AS INTEGER) FROM T INTO :V DO N = NULL;\n"
          "  UPDATE RDB$FIELDS SET\n   RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8\n    WHERE RDB$FIELD_NAME=(SELECT "
          "RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\n    WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T');\nEND"}},
        {"VARCHAR(10)", "VARCHAR(20)", false, st_Firebird_25, {}},
        {"VARCHAR(20)", "VARCHAR(10)", false, st_Firebird_25, {"ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(20)"}},
        {"INTEGER NOT NULL", "INTEGER", true, st_Firebird_25,
         {"EXECUTE BLOCK AS\nDECLARE VARIABLE N DATE;\nBEGIN\n  IF (EXISTS(SELECT 1 FROM T WHERE C IS NULL)) THEN\n"
          "    N = CAST('Cannot make field C of table T NOT NULL because there are NULLs present' AS DATE);\n"
          "  UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T';\nEND"}},
        {"INTEGER", "INTEGER NOT NULL", true, st_Firebird_25,
         {"UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'"}},
        {"INTEGER DEFAULT 5", "INTEGER", true, st_Firebird_25, {"ALTER TABLE T ALTER COLUMN C SET DEFAULT 5"}},
        {"INTEGER", "INTEGER DEFAULT 5", true, st_Firebird_25, {"ALTER TABLE T ALTER COLUMN C DROP DEFAULT"}},
        // Firebird 3 refuses the system-table updates of the temporary domain.
        {"INTEGER DEFAULT 5", "INTEGER", true, st_Firebird_30, {"ALTER TABLE T ALTER COLUMN C SET DEFAULT 5"}},
        {"INTEGER DEFAULT 5", "INTEGER", true, st_FireBird_15,
         {"CREATE DOMAIN IBCXXX INTEGER DEFAULT 5",
          "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\n(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where "
          "RDB$FIELD_NAME='IBCXXX'),\nRDB$DEFAULT_VALUE=\n(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where "
          "RDB$FIELD_NAME='IBCXXX')\nWHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'",
          "DROP DOMAIN IBCXXX",
          "UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,\nRDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =\n(SELECT "
          "RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\nWHERE RDB$FIELD_NAME = 'C' AND RDB$RELATION_NAME = 'T')"}},
    };
    for (const Case& c : cases) {
        ModelFixture fx;
        fx.Comparer().IBServerOptions().IBCompareOptions.AllowDataTypeConversion = c.adc;
        // The version set on the comparer picks the way a default is changed. From the 2.5 setting
        // on, ALTER COLUMN SET DEFAULT is used. For 1.5 a temporary domain IBCXXX is created with
        // the default, its source and compiled value are copied into the column's row, the domain
        // is dropped again, and the default in the column's own domain is cleared.
        fx.Comparer().IBServerOptions().SQLServerVersion = c.version;
        fx.Table(fx.Master(), "T", {std::string("C ") + c.master});
        fx.Table(fx.Target(), "T", {std::string("C ") + c.target});
        fx.Compare();
        EXPECT_EQ(Sql(fx), c.want) << c.master << " <- " << c.target << " adc " << c.adc;
    }

    // Without data type conversion both narrowing changes are refused, and each leaves its reason
    // in the script as a comment: the integer column as a warning, the string column as the
    // statement that was not run. This part reads the full script text because Sql() would hide
    // both. WrnScript ends up with one entry, not two.
    ModelFixture warn;
    warn.Comparer().IBServerOptions().IBCompareOptions.AllowDataTypeConversion = false;
    warn.Table(warn.Master(), "T", {"C INTEGER", "V VARCHAR(10)"});
    warn.Table(warn.Target(), "T", {"C BIGINT", "V VARCHAR(20)"});
    warn.Compare();
    std::string script = warn.Script();
    EXPECT_THAT(script, HasSubstr("/* WARNING:\nCannot perform safe conversion of T.C datatype from BIGINT to INTEGER */"));
    EXPECT_THAT(script, HasSubstr("/* String-length truncation not supported:\nALTER TABLE T ALTER COLUMN V TYPE "
                                  "VARCHAR(10) */"));
    EXPECT_EQ(warn.Comparer().WrnScript.size(), 1u);
}

// A name holding a quote stays inside its literal or its quoted identifier:
// the statement means that column and nothing else.
TEST(Comparer, NamesHoldingQuotesStayInsideTheirQuotes) {
    // The column is named O"K' and the table it's. As an identifier the name goes in double quotes
    // and its own double quote is doubled, giving "O""K'". As a string literal its apostrophe is
    // doubled instead, giving 'O"K'''. Both forms can occur in one statement, and the text inside
    // the CAST is a literal too, so it needs the second form.
    struct Case {
        const char* master;
        const char* target;
        bool adc;
        std::vector<std::string> want;
    } cases[] = {
        {"INTEGER NOT NULL", "INTEGER", true,
         {"EXECUTE BLOCK AS\nDECLARE VARIABLE N DATE;\nBEGIN\n"
          "  IF (EXISTS(SELECT 1 FROM \"it's\" WHERE \"O\"\"K'\" IS NULL)) THEN\n"
          "    N = CAST('Cannot make field O\"K'' of table it''s NOT NULL because there are NULLs present' AS DATE);\n"
          "  UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='O\"K''' AND "
          "RDB$RELATION_NAME='it''s';\nEND"}},
        {"INTEGER", "BIGINT", true,
         {"EXECUTE BLOCK AS\nDECLARE VARIABLE V INTEGER;\nDECLARE VARIABLE N DATE;\nBEGIN\n"
          "  FOR SELECT CAST(\"O\"\"K'\" AS INTEGER) FROM \"it's\" INTO :V DO N = NULL;\n"
          "  UPDATE RDB$FIELDS SET\n   RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8\n    WHERE RDB$FIELD_NAME=(SELECT "
          "RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\n    WHERE RDB$FIELD_NAME='O\"K''' AND RDB$RELATION_NAME='it''s');"
          "\nEND"}},
        {"BIGINT DEFAULT 5", "INTEGER", false,
         {"ALTER TABLE \"it's\" ALTER COLUMN \"O\"\"K'\" TYPE BIGINT",
          "ALTER TABLE \"it's\" ALTER COLUMN \"O\"\"K'\" SET DEFAULT 5"}},
    };
    for (const Case& c : cases) {
        ModelFixture fx;
        fx.Comparer().IBServerOptions().IBCompareOptions.AllowDataTypeConversion = c.adc;
        // The fixture's column text is the name, a space and then the type, so the name under test
        // may hold quotes but no space.
        fx.Table(fx.Master(), "it's", {std::string("O\"K' ") + c.master});
        fx.Table(fx.Target(), "it's", {std::string("O\"K' ") + c.target});
        fx.Compare();
        EXPECT_EQ(Sql(fx), c.want) << c.master << " <- " << c.target;
    }

    ModelFixture dmn;
    // The domain update finds its row by a literal as well: D'1 has to appear there as 'D''1'.
    dmn.Domain(dmn.Master(), "D'1", "INTEGER NOT NULL");
    dmn.Domain(dmn.Target(), "D'1", "INTEGER");
    dmn.Compare();
    EXPECT_THAT(Sql(dmn), ElementsAre("Update Rdb$Fields set Rdb$Null_Flag = 1\nwhere Rdb$Field_Name='D''1'"));
}

TEST(Comparer, ColumnTypeChangeDropsAndRecreatesItsIndex) {
    ModelFixture fx;
    // The index is the same on both sides, so it gives no difference of its own. It still has to
    // make way for the column: it is dropped before the type change and built again afterwards,
    // over the longer values.
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) fx.Index(*o, "IDX_CODE", "T", {"CODE"});
    fx.Table(fx.Master(), "T", {"CODE VARCHAR(20)"});
    fx.Table(fx.Target(), "T", {"CODE VARCHAR(10)"});
    fx.Compare();
    EXPECT_THAT(Sql(fx), ElementsAre("RECONNECT", "/* Drop: IDX_CODE (TIdxData) */\nDROP INDEX IDX_CODE",
                                     "ALTER TABLE T ALTER COLUMN CODE TYPE VARCHAR(20)",
                                     "CREATE INDEX IDX_CODE ON T(CODE)"));
}

TEST(Comparer, CharacterSetsAndCollationsOnlyWithTheirSwitch) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) o->IBServerOptions().SetDBCharSet("UTF8");
    TTblData* m = fx.Table(fx.Master(), "T", {"NAME VARCHAR(10)"});
    fx.Table(fx.Target(), "T", {"NAME VARCHAR(10)"});
    m->FieldByName("NAME")->CharSet = "WIN1252";
    m->FieldByName("NAME")->Collation = "PXW_INTL";
    TTblData* created = fx.Table(fx.Master(), "NEW_T", {"RAW VARCHAR(20)", "CI VARCHAR(20)"});
    // RAW differs from the database in its character set and CI in its collation, so each column
    // gets just the clause that was set for it: CHARACTER SET OCTETS for one, COLLATE UNICODE_CI
    // for the other.
    created->FieldByName("RAW")->CharSet = "OCTETS";
    created->FieldByName("CI")->Collation = "UNICODE_CI";
    fx.Compare();
    EXPECT_THAT(Sql(fx), ElementsAre("CREATE TABLE NEW_T(RAW VARCHAR(20) CHARACTER SET OCTETS,\nCI VARCHAR(20) COLLATE "
                                     "UNICODE_CI)"))
        << "a new column keeps its character set and collation; existing ones are not compared by default";
    fx.Comparer().IBServerOptions().IBCompareOptions.FldCharsetCompare = true;
    fx.Compare();
    auto sql = Sql(fx);
    // Stops the test if the script is too short, because sql[1] and sql[2] are read directly
    // below.
    ASSERT_GE(sql.size(), 3u) << testing::PrintToString(sql);
    EXPECT_THAT(sql[1], HasSubstr("where C.Rdb$Character_Set_Name='WIN1252'"));
    // The collation comes with a copy of the values, which keeps its index
    // keys in the new order.
    EXPECT_THAT(sql[2], HasSubstr("ADD IBCTEMP VARCHAR(10) CHARACTER SET WIN1252 COLLATE PXW_INTL"));
}

// A computed column goes and comes back when the type of a column it reads
// changes; a new default of that column changes no value it computes.
TEST(Comparer, ComputedColumnsComeBackAfterTheColumnsTheyReadChange) {
    const struct {
        const char* master;
        bool recreated;
    } cases[] = {{"QTY BIGINT DEFAULT 0", true}, {"QTY INTEGER DEFAULT 1", false}};
    for (const auto& k : cases) {
        ModelFixture fx;
        fx.Table(fx.Master(), "ITEMS", {k.master, "DBL COMPUTED BY (QTY * 2)"});
        TTblData* t = fx.Table(fx.Target(), "ITEMS", {"QTY INTEGER DEFAULT 0", "DBL COMPUTED BY (QTY * 2)"});
        TTblData* m = fx.Master().GetTable("ITEMS");
        // Each structure keeps its own dependencies, so the link from DBL to QTY is made in the
        // target and in the reference.
        fx.Target().LinkDepend(t->FieldByName("DBL"), t, "QTY");
        fx.Master().LinkDepend(m->FieldByName("DBL"), m, "QTY");
        fx.Compare();
        auto sql = Sql(fx);
        const size_t dropped = IndexOf(sql, "ALTER TABLE ITEMS DROP DBL");
        const size_t added = IndexOf(sql, "ALTER TABLE ITEMS ADD DBL COMPUTED BY (QTY * 2)");
        // A changed default leaves stored values and the computed results alone, so the exact
        // match also proves that DBL is neither dropped nor added. The case ends here because the
        // positions looked up above do not exist in its script.
        if (!k.recreated) {
            EXPECT_THAT(sql, ElementsAre("ALTER TABLE ITEMS ALTER COLUMN QTY SET DEFAULT 1")) << k.master;
            continue;
        }
        // Checks the chain for QTY INTEGER becoming BIGINT: DBL is dropped, added again and then
        // placed. The ASSERT makes sure that the drop is there at all; a missing ADD would give
        // sql.size() and fail the last comparison.
        ASSERT_LT(dropped, sql.size()) << k.master;
        EXPECT_LT(dropped, added) << k.master << ": " << ::testing::PrintToString(sql);
        EXPECT_LT(added, IndexOf(sql, "ALTER COLUMN DBL POSITION")) << k.master;
    }
}

// A table read without a record format is the leftover of a creation that a
// kill cut short: it takes no row, so it is dropped and made again whole,
// with its keys and indices, instead of being completed column by column.
TEST(Comparer, DamagedTableIsDroppedAndCreatedAgain) {
    ModelFixture fx;
    fx.Table(fx.Master(), "ITEMS", {"ID INTEGER NOT NULL", "NAME VARCHAR(20)", "PRICE INTEGER"});
    fx.Table(fx.Target(), "ITEMS", {"ID INTEGER NOT NULL", "NAME VARCHAR(20)"});
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        fx.Constraint(*o, ctPKey, "PK_ITEMS", "ITEMS", {"ID"});
        fx.Index(*o, "IX_ITEMS_NAME", "ITEMS", {"NAME"});
    }
    // Apart from this mark the sole difference is the PRICE column, which would normally be one
    // ALTER TABLE ADD. The mark turns it into a full rebuild: index, key and table are dropped,
    // the table is created with all three columns, and the index and key, though equal on both
    // sides, are made again after it.
    fx.Target().GetTable("ITEMS")->Damaged = true;
    fx.Compare();
    EXPECT_THAT(Sql(fx), ElementsAre("RECONNECT", "/* Drop: IX_ITEMS_NAME (TIdxData) */\nDROP INDEX IX_ITEMS_NAME",
                                     "RECONNECT", "ALTER TABLE ITEMS DROP CONSTRAINT PK_ITEMS", "DROP TABLE ITEMS",
                                     "CREATE TABLE ITEMS(ID INTEGER NOT NULL,\nNAME VARCHAR(20),\nPRICE INTEGER)",
                                     "CREATE INDEX IX_ITEMS_NAME ON ITEMS(NAME)",
                                     "ALTER TABLE ITEMS ADD CONSTRAINT PK_ITEMS PRIMARY KEY (ID)"));
}

TEST(Comparer, TemporaryTableRecreatedWithItsKeysAndIndices) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        fx.Table(*o, "BUF", {"ID INTEGER NOT NULL", "V INTEGER"});
        fx.Constraint(*o, ctPKey, "PK_BUF", "BUF", {"ID"});
        fx.Index(*o, "IX_BUF_V", "BUF", {"V"});
    }
    // The target's table is temporary and the reference's is permanent, which ALTER TABLE cannot
    // change. Rows of a temporary table last no longer than their connection, so the table can be
    // dropped and created again. DROP TABLE takes the key and index along, so they need no drops
    // of their own, but both must be created again.
    fx.Target().GetTable("BUF")->GlobalTemporary = true;
    fx.Compare();
    EXPECT_THAT(Sql(fx), ElementsAre("DROP TABLE BUF", "CREATE TABLE BUF(ID INTEGER NOT NULL,\nV INTEGER)",
                                     "CREATE INDEX IX_BUF_V ON BUF(V)",
                                     "ALTER TABLE BUF ADD CONSTRAINT PK_BUF PRIMARY KEY (ID)"));

    ModelFixture rows;
    for (TCustomObjs* o : {&rows.Master(), &rows.Target()}) rows.Table(*o, "SALES", {"ID INTEGER"});
    // The opposite direction: the target's table is permanent and the reference wants it
    // temporary. The difference is reported as one warning and no statement is written.
    rows.Master().GetTable("SALES")->GlobalTemporary = true;
    rows.Compare();
    EXPECT_TRUE(Sql(rows).empty()) << "a table holding rows is never dropped to become temporary";
    EXPECT_EQ(rows.Comparer().WrnScript.size(), 1u);
}

TEST(Comparer, IndexRecreatedForAChangedColumnIsBuiltOnce) {
    ModelFixture fx;
    fx.Table(fx.Master(), "T", {"CODE VARCHAR(20)"});
    fx.Table(fx.Target(), "T", {"CODE VARCHAR(10)"});
    // IX_CODE has two reasons to be rebuilt: its column changes type, and the extra argument makes
    // its own definition differ. Each reason alone would drop and create it, so the two passes
    // have to agree on a single creation.
    fx.Index(fx.Master(), "IX_CODE", "T", {"CODE"}, true);
    fx.Index(fx.Target(), "IX_CODE", "T", {"CODE"});
    fx.Compare();
    auto sql = Sql(fx);
    // Counts the statements that begin with CREATE. The table exists on both sides, so the index
    // is the one thing that can be created here.
    EXPECT_EQ(std::count_if(sql.begin(), sql.end(), [](const std::string& s) { return s.find("CREATE") == 0; }), 1)
        << ::testing::PrintToString(sql);
}

TEST(Comparer, StructuresForgetTheComparersOwnScriptHolder) {
    // The structures are declared outside the inner block and so outlive the comparer, which is
    // destroyed at the closing brace. During a comparison they point to its script holder; unless
    // those pointers are cleared, they would refer to a destroyed object afterwards.
    TDBStructure master, target;
    for (TDBStructure* s : {&master, &target}) s->SetDatabaseType(dbInterBase);
    {
        TDBComparer c;
        c.DatabaseType = dbInterBase;
        c.SetDBStructureMaster(&master);
        c.SetDBStructureTarget(&target);
        c.CompareDatabases();
        // Shows that the link really existed while the comparer was alive; without this check the
        // null pointers below could just as well mean that it was never made.
        EXPECT_NE(master.Objs()->SQLExec(), nullptr);
    }
    EXPECT_EQ(master.Objs()->SQLExec(), nullptr);
    EXPECT_EQ(target.Objs()->SQLExec(), nullptr);
    // The reference structure's link to the other side's objects has to be gone as well, since the
    // two structures may be used or destroyed separately from here on.
    EXPECT_EQ(master.Objs()->LinkedObjs(), nullptr);
}
