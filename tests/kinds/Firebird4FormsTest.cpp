// What Firebird 4 and 5 record of a routine, trigger, table, column, index or
// the database that Firebird 3 does not: SQL SECURITY, the identity options,
// the publication and partial indices. The statements that take a live
// database from one value to another, as tables of cases; a Firebird 3
// server is written none of the forms it would refuse.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/DbsData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/TblData.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

// The statements the server runs, comments left out, line breaks as "\n".
std::string Sql(ModelFixture& fx) {
    std::string r;
    for (int i = 0; i < fx.Exec().StatementsCount(); ++i) {
        const TStatement& s = *fx.Exec().GetStatement(i);
        // Each statement is closed with a semicolon, so an expected text that ends in one also
        // proves that nothing follows it in the statement.
        if (s.Typ != stComment) r += JoinLines(s.Text, "\n") + ";\n";
    }
    return r;
}

// The statements that hold `word`, in order, without the comment lines a
// drop is headed by.
std::vector<std::string> Holding(ModelFixture& fx, const std::string& word) {
    std::vector<std::string> got;
    for (int i = 0; i < fx.Exec().StatementsCount(); ++i) {
        const TStatement& s = *fx.Exec().GetStatement(i);
        if (s.Typ == stComment) continue;
        std::vector<std::string> lines;
        // The heading comment of a drop is part of the statement's own text, so skipping comment
        // statements is not enough. Without this, DROP INDEX I_T_A would not compare equal, and a
        // word found only in the heading would count as a match.
        for (const std::string& line : s.Text)
            if (line.rfind("/*", 0) != 0) lines.push_back(line);
        const std::string text = JoinLines(lines, "\n");
        if (text.find(word) != std::string::npos) got.push_back(text);
    }
    return got;
}

// One object of each kind on both sides, with the SQL SECURITY given.
void BuildSecurity(ModelFixture& fx, const std::string& master, const std::string& target) {
    // Master carries the wanted values and target those of the live database; an empty string
    // leaves the objects without a clause of their own.
    for (auto [o, security] : {std::pair{&fx.Master(), master}, std::pair{&fx.Target(), target}}) {
        fx.Table(*o, "ITEMS", {"ID INTEGER NOT NULL"})->SqlSecurity = security;
        fx.Procedure(*o, "P_COUNT", "AS BEGIN END")->SqlSecurity = security;
        fx.Trigger(*o, "ITEMS_BI", "ITEMS", 1, "AS BEGIN END")->SqlSecurity = security;
        // The database is given a value for DEFINER only, so INVOKER leaves it as unset as an
        // empty string does. That is why going from DEFINER to INVOKER alters the database, while
        // going from INVOKER to nothing must not.
        if (security == "DEFINER") TDbsData::Of(*o).SqlSecurity = security;
    }
}

}  // namespace

TEST(Firebird4Forms, SqlSecurity) {
    // The wanted texts are looked for anywhere in the script, in no fixed order, and a row with
    // the same value on both sides must not mention SQL SECURITY at all.
    struct Case {
        const char* master;
        const char* target;
        std::vector<const char*> want;  // in the script, each
        std::vector<const char*> never;
    } cases[] = {
        {"INVOKER", "DEFINER",
         {"ALTER TABLE ITEMS ALTER SQL SECURITY INVOKER;", "ALTER PROCEDURE P_COUNT SQL SECURITY INVOKER AS",
          "POSITION 0 SQL SECURITY INVOKER \n", "ALTER DATABASE SET DEFAULT SQL SECURITY INVOKER;"},
         {}},
        {"DEFINER", "",
         {"ALTER TABLE ITEMS ALTER SQL SECURITY DEFINER;", "ALTER PROCEDURE P_COUNT SQL SECURITY DEFINER AS",
          "POSITION 0 SQL SECURITY DEFINER \n", "ALTER DATABASE SET DEFAULT SQL SECURITY DEFINER;"},
         {}},
        // Without the clause each takes the database's again.
        {"", "INVOKER", {"ALTER TABLE ITEMS DROP SQL SECURITY;", "ALTER PROCEDURE P_COUNT AS"},
         {"ALTER DATABASE", "SQL SECURITY INVOKER"}},
        {"DEFINER", "DEFINER", {}, {"SQL SECURITY"}},
    };
    // The trace reads master <- target: the value on the right is what the live database has, the
    // one on the left what it must get.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.master) + " <- " + c.target);
        ModelFixture fx;
        fx.UseServerVersion(st_Firebird_40);
        BuildSecurity(fx, c.master, c.target);
        fx.Compare();
        const std::string sql = Sql(fx);
        // The whole script is printed with a failure, since a missing piece of text alone would
        // not show what was written instead.
        for (const char* w : c.want) EXPECT_NE(sql.find(w), std::string::npos) << w << "\n" << sql;
        for (const char* w : c.never) EXPECT_EQ(sql.find(w), std::string::npos) << w << "\n" << sql;
    }
}

TEST(Firebird4Forms, CreatedWithTheirSqlSecurity) {
    ModelFixture fx;
    fx.UseServerVersion(st_Firebird_40);
    // The target stays empty, so the comparison has to create all three objects, and the clause
    // must be in the creating statement itself.
    fx.Table(fx.Master(), "ITEMS", {"ID INTEGER NOT NULL"})->SqlSecurity = "DEFINER";
    fx.Procedure(fx.Master(), "P_COUNT", "AS BEGIN END")->SqlSecurity = "INVOKER";
    fx.Trigger(fx.Master(), "ITEMS_BI", "ITEMS", 1, "AS BEGIN END")->SqlSecurity = "DEFINER";
    fx.Compare();
    const std::string sql = Sql(fx);
    // The clause has a different place in each: after the table's closing parenthesis, before the
    // procedure's AS, and after the trigger's POSITION.
    for (const char* w : {"CREATE TABLE ITEMS(ID INTEGER NOT NULL) SQL SECURITY DEFINER;",
                          "CREATE PROCEDURE P_COUNT SQL SECURITY INVOKER AS", "POSITION 0 SQL SECURITY DEFINER \n"})
        EXPECT_NE(sql.find(w), std::string::npos) << w << "\n" << sql;
}

TEST(Firebird4Forms, IdentityOptions) {
    using Set = std::function<void(TFldData&)>;
    // Each of these functions changes one property of an identity column, and a case applies one
    // to the master's column and one to the target's.
    const Set always = [](TFldData& f) { f.EditExtras().IdentityAlways = true; };
    const Set byTen = [](TFldData& f) { f.EditExtras().IdentityIncrement = 10; };
    const Set from66 = [](TFldData& f) { f.EditExtras().IdentityStart = 66; };
    // Works because the loop below makes the column an identity before it calls the function; in
    // the opposite order the identity would come back.
    const Set none = [](TFldData& f) { f.Identity = false; };
    // Leaves the column with the default options; against byTen on the target it shows that the
    // default increment is 1, as the statement sets it back to that.
    const Set same = [](TFldData&) {};
    const std::string head = "ALTER TABLE T ALTER COLUMN I ";
    struct Case {
        const char* what;
        Set master, target;
        TIBSQLServerVersionType version;
        std::vector<std::string> want;
    } cases[] = {
        {"to ALWAYS", always, same, st_Firebird_40, {head + "SET GENERATED ALWAYS"}},
        {"to BY DEFAULT", same, always, st_Firebird_50, {head + "SET GENERATED BY DEFAULT"}},
        {"increment", byTen, same, st_Firebird_40, {head + "SET INCREMENT BY 10"}},
        {"increment back to 1", same, byTen, st_Firebird_40, {head + "SET INCREMENT BY 1"}},
        {"start", from66, same, st_Firebird_40, {head + "RESTART WITH 66"}},
        {"identity dropped", none, same, st_Firebird_40, {head + "DROP IDENTITY"}},
        {"alike", same, same, st_Firebird_40, {}},
        {"Firebird 3 alters none in place", always, same, st_Firebird_30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture fx;
        fx.UseServerVersion(c.version);
        for (auto [o, set] : {std::pair{&fx.Master(), c.master}, std::pair{&fx.Target(), c.target}}) {
            TFldData* f = fx.Table(*o, "T", {"I INTEGER NOT NULL"})->FieldByName("I");
            // Must come before set, which may clear it again.
            f->Identity = true;
            set(*f);
        }
        fx.Compare();
        EXPECT_EQ(Holding(fx, head), c.want) << Sql(fx);
    }
}

TEST(Firebird4Forms, IdentityDeclaration) {
    ModelFixture fx;
    fx.UseServerVersion(st_Firebird_40);
    // No comparison is run here: the declaration is asked of the field directly.
    TFldData* f = fx.Table(fx.Master(), "T", {"I INTEGER NOT NULL"})->FieldByName("I");
    f->Identity = true;
    f->EditExtras().IdentityAlways = true;
    f->EditExtras().IdentityStart = 66;
    f->EditExtras().IdentityIncrement = 16;
    // The options share one pair of parentheses, START WITH first and no comma between them. The
    // column's NOT NULL is not part of this text.
    EXPECT_EQ(f->TypeDef(), "INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 66 INCREMENT BY 16)");
}

// Firebird 4 widens an exact number into INT128 in place and refuses the way
// back, which goes through a copy that says what a value may cost.
TEST(Firebird4Forms, ExactNumbersConvertInPlaceOnlyWhenWider) {
    // The live type stands first here, so a row reads in the direction of the change: from target
    // to master.
    struct Case {
        const char* target;
        const char* master;
        // Both checks below hang on this flag: the ALTER COLUMN statement must be there exactly
        // when it is true, and the IBCTEMP name exactly when it is false.
        bool inPlace;
        const char* warning;  // in the script, when not empty
    } cases[] = {
        {"NUMERIC(18,2)", "NUMERIC(38,2)", true, ""},
        {"INTEGER", "INT128", true, ""},
        {"BIGINT", "DECIMAL(30)", true, ""},
        {"INT128", "BIGINT", false, "a value beyond the range of BIGINT stops the copy"},
        {"NUMERIC(38,4)", "NUMERIC(18,4)", false, "a value beyond the range of NUMERIC(18,4) stops the copy"},
        {"INT128", "VARCHAR(20)", false, "a value longer than 20 characters stops the copy"},
        {"NUMERIC(38,2)", "VARCHAR(40)", false, "a value longer than 40 characters stops the copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " -> " + c.master);
        ModelFixture fx;
        fx.UseServerVersion(st_Firebird_40);
        fx.Table(fx.Master(), "T", {std::string("C ") + c.master});
        fx.Table(fx.Target(), "T", {std::string("C ") + c.target});
        fx.Compare();
        std::string script;
        // Comment statements are kept in this script, unlike in Sql, so the search for IBCTEMP
        // covers them too.
        for (int i = 0; i < fx.Exec().StatementsCount(); ++i)
            script += JoinLines(fx.Exec().GetStatement(i)->Text, "\n") + ";\n";
        EXPECT_EQ(script.find(std::string("ALTER TABLE T ALTER COLUMN C TYPE ") + c.master + ";") != std::string::npos,
                  c.inPlace)
            << script;
        // A conversion by copy is recognised by this name in the script. For INTEGER to INT128 it
        // must be absent; for INT128 to BIGINT it must appear.
        EXPECT_EQ(script.find("IBCTEMP") == std::string::npos, c.inPlace) << script;
        std::string warnings;
        // Warnings are kept by the comparer in a list of their own, apart from the statements
        // gathered above.
        for (const TWrnLine& w : fx.Comparer().WrnScript) warnings += w.Text + "\n";
        // A row with an empty warning asks nothing of the list.
        if (*c.warning) {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        }
    }
}

namespace {

// One side of a publication case: the database's publication and the
// tables in it.
struct PublicationSide {
    // The first is the database's switch, the second the inclusion of tables by themselves; they
    // are independent, and a case may set the second alone.
    bool active = false, autoEnable = false;
    std::vector<std::pair<const char*, bool>> tables;  // name, published
};

void BuildPublication(ModelFixture& fx, TCustomObjs& objs, const PublicationSide& side) {
    // A switch that is off leaves the database's data untouched instead of writing false into it.
    if (side.active) TDbsData::Of(objs).PublicationActive = true;
    if (side.autoEnable) TDbsData::Of(objs).PublicationAutoEnable = true;
    for (auto [name, published] : side.tables) {
        TTblData* t = fx.Table(objs, name, {"ID INTEGER NOT NULL"});
        t->Published = published;
        // The name decides the kind of table: one that begins with TMP, such as TMP_OUT, becomes a
        // global temporary table, which needs both flags.
        if (std::string(name).rfind("TMP", 0) == 0) t->GlobalTemporary = t->Temporary = true;
    }
}

}  // namespace

// The default publication: the database's switch, the inclusion of every
// table (which the server applies to the lasting tables there are and to
// every table created later) and each table's own membership.
TEST(Firebird4Forms, Publication) {
    // The order of the statements matters. In the first case LOG is created with publication
    // disabled, but INCLUDE ALL then takes in every lasting table, LOG among them, so it has to be
    // taken out once more at the end. ITEMS needs no statement of its own, because INCLUDE ALL
    // already covers it.
    struct Case {
        const char* what;
        PublicationSide master, target;
        TIBSQLServerVersionType version;
        std::vector<std::string> want;  // the statements that name the publication, in order
    } cases[] = {
        {"switched on with every table; a new table kept out stays out",
         {true, true, {{"ITEMS", true}, {"LOG", false}}},
         {false, false, {{"ITEMS", false}}},
         st_Firebird_40,
         {"CREATE TABLE LOG(ID INTEGER NOT NULL) DISABLE PUBLICATION", "ALTER DATABASE ENABLE PUBLICATION",
          "ALTER DATABASE INCLUDE ALL TO PUBLICATION", "ALTER TABLE LOG DISABLE PUBLICATION"}},
        {"switched off, every table taken out",
         {false, false, {{"ITEMS", false}}},
         {true, true, {{"ITEMS", true}}},
         st_Firebird_50,
         {"ALTER DATABASE DISABLE PUBLICATION", "ALTER DATABASE EXCLUDE ALL FROM PUBLICATION"}},
        {"one table in, one out", {false, false, {{"ITEMS", true}, {"LOG", false}}},
         {false, false, {{"ITEMS", false}, {"LOG", true}}}, st_Firebird_40,
         {"ALTER TABLE ITEMS ENABLE PUBLICATION", "ALTER TABLE LOG DISABLE PUBLICATION"}},
        // A temporary table's statement cannot keep it out: it is taken out after.
        {"new tables where the live database includes them by itself",
         {false, true, {{"IN_PUB", true}, {"OUT_PUB", false}, {"TMP_OUT", false}}},
         {false, true, {}},
         st_Firebird_40,
         {"CREATE TABLE IN_PUB(ID INTEGER NOT NULL) ENABLE PUBLICATION",
          "CREATE TABLE OUT_PUB(ID INTEGER NOT NULL) DISABLE PUBLICATION", "ALTER TABLE TMP_OUT DISABLE PUBLICATION"}},
        {"a live database that includes new tables, a reference that does not",
         {false, false, {{"NEW_ONE", false}}}, {false, true, {}}, st_Firebird_40,
         {"ALTER DATABASE EXCLUDE ALL FROM PUBLICATION"}},
        {"Firebird 3 has no publication", {false, false, {{"ITEMS", true}}}, {false, false, {{"ITEMS", false}}},
         st_Firebird_30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture fx;
        fx.UseServerVersion(c.version);
        BuildPublication(fx, fx.Master(), c.master);
        BuildPublication(fx, fx.Target(), c.target);
        fx.Compare();
        // The lists must be equal, so an extra statement or another order fails too. NEW_ONE and
        // TMP_OUT are created without a publication clause, and their CREATE TABLE is therefore
        // not among the expected statements.
        EXPECT_EQ(Holding(fx, "PUBLICATION"), c.want) << Sql(fx);
    }
}

// A partial index (Firebird 5) whose condition changes is made again.
TEST(Firebird4Forms, PartialIndex) {
    struct Case {
        // Empty means an index over all rows, which is a different case from having no index.
        const char* master;
        const char* target;  // null: no such index
        std::vector<std::string> want;
    } cases[] = {
        {"B > 1", "B > 0", {"DROP INDEX I_T_A", "CREATE INDEX I_T_A ON T(A) WHERE B > 1"}},
        {"", "B > 0", {"DROP INDEX I_T_A", "CREATE INDEX I_T_A ON T(A)"}},
        {"B > 0", "", {"DROP INDEX I_T_A", "CREATE INDEX I_T_A ON T(A) WHERE B > 0"}},
        {"B > 0", nullptr, {"CREATE INDEX I_T_A ON T(A) WHERE B > 0"}},
        {"B > 0", "B > 0", {}},
    };
    for (const Case& c : cases) {
        // A null target has to be replaced by a word here, because a std::string cannot be made
        // from a null pointer.
        SCOPED_TRACE(std::string(c.master) + " <- " + (c.target ? c.target : "none"));
        ModelFixture fx;
        fx.UseServerVersion(st_Firebird_50);
        for (auto [o, condition] : {std::pair{&fx.Master(), c.master}, std::pair{&fx.Target(), c.target}}) {
            // The table is built on both sides even where the index is missing, so the index is
            // the one difference the comparison can find.
            fx.Table(*o, "T", {"A INTEGER", "B INTEGER"});
            if (condition) fx.Index(*o, "I_T_A", "T", {"A"})->Condition = condition;
        }
        fx.Compare();
        // The new index keeps the old one's name, so the drop must come before the create, and the
        // comparison in order checks that. Equal conditions must give no index statement at all.
        EXPECT_EQ(Holding(fx, "INDEX"), c.want) << Sql(fx);
    }
}
