// The same change of columns, domains and descriptions rendered for Firebird
// 2.5 and for Firebird 3 side by side, compared line by line with a reviewed
// file. Firebird 2.5 still gets its system-table updates; Firebird 3, which
// refuses every one of them, must get statements only. No 2.5 engine runs
// here, so its texts are what guards that path.
#include <gtest/gtest.h>

#include "engine/core/TextHelpers.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

void BuildChange(ModelFixture& fx) {
    TCustomObjs& M = fx.Master();
    TCustomObjs& T = fx.Target();
    for (TCustomObjs* o : {&M, &T}) o->IBServerOptions().SetDBCharSet("UTF8");

    for (TCustomObjs* o : {&M, &T}) {
        fx.Domain(*o, "D_INT", "INTEGER");
        fx.Domain(*o, "D_BIG", "BIGINT");
    }
    // A domain made required, one made optional, one with a new default.
    fx.Domain(M, "D_REQUIRED", "INTEGER NOT NULL");
    fx.Domain(T, "D_REQUIRED", "INTEGER");
    fx.Domain(M, "D_OPTIONAL", "INTEGER");
    fx.Domain(T, "D_OPTIONAL", "INTEGER NOT NULL");
    fx.Domain(M, "D_CODE", "VARCHAR(10) DEFAULT 'X'");
    fx.Domain(T, "D_CODE", "VARCHAR(10)");
    M.GetDomain("D_CODE")->Description = "Code of an item";
    // Firebird 3 would take the longer type without the collation.
    fx.Domain(M, "D_NAME", "VARCHAR(20)")->Data().Collation = "UNICODE_CI";
    fx.Domain(T, "D_NAME", "VARCHAR(10)")->Data().Collation = "UNICODE_CI";

    fx.Table(M, "ITEMS", {"ID INTEGER NOT NULL", "MADE_REQUIRED INTEGER NOT NULL", "MADE_OPTIONAL INTEGER",
                          "TO_DOMAIN D_INT", "FROM_DOMAIN INTEGER", "OTHER_DOMAIN D_BIG", "WIDER BIGINT",
                          "SCALED NUMERIC(18,4)", "SHORTER VARCHAR(5)", "NARROWER INTEGER", "DAY_ONLY DATE",
                          "AS_TEXT VARCHAR(20)", "WITH_DEFAULT INTEGER DEFAULT 0", "NO_DEFAULT INTEGER",
                          "ACTIVE BOOLEAN"});
    fx.Table(T, "ITEMS", {"ID INTEGER NOT NULL", "MADE_REQUIRED INTEGER", "MADE_OPTIONAL INTEGER NOT NULL",
                          "TO_DOMAIN INTEGER", "FROM_DOMAIN D_INT", "OTHER_DOMAIN D_INT", "WIDER INTEGER",
                          "SCALED INTEGER", "SHORTER VARCHAR(10)", "NARROWER BIGINT", "DAY_ONLY TIMESTAMP",
                          "AS_TEXT INTEGER", "WITH_DEFAULT INTEGER", "NO_DEFAULT INTEGER DEFAULT 1"});
    // The copies of SHORTER and NARROWER must switch off just the triggers an
    // UPDATE fires: not one already inactive, one on INSERT only, or one the
    // script has dropped by then.
    for (TCustomObjs* o : {&M, &T}) {
        fx.Trigger(*o, "ITEMS_STAMP", "ITEMS", 3, " AS BEGIN END");
        fx.Trigger(*o, "ITEMS_AUDIT", "ITEMS", 18, " AS BEGIN END");
        fx.Trigger(*o, "ITEMS_NEW", "ITEMS", 1, " AS BEGIN END");
        fx.Trigger(*o, "ITEMS_OFF", "ITEMS", 3, " AS BEGIN END")->Active = false;
    }
    fx.Trigger(T, "ITEMS_GONE", "ITEMS", 4, " AS BEGIN END");
    // Descriptions added, changed and removed.
    M.GetTable("ITEMS")->Description = "Items on sale";
    M.GetTable("ITEMS")->FieldByName("ID")->Description = "Number of the item";
    T.GetTable("ITEMS")->FieldByName("ID")->Description = "Id";
    T.GetTable("ITEMS")->FieldByName("WIDER")->Description = "Old note";
    for (TCustomObjs* o : {&M, &T}) fx.Procedure(*o, "P_COUNT", "BEGIN SUSPEND; END", {}, {"N INTEGER"});
    M.GetProcedure("P_COUNT")->Description = "Counts the items";
}

// The script for one server version, as the updater sets its components up.
std::string ScriptFor(TIBSQLServerVersionType version) {
    ModelFixture fx;
    fx.UseServerVersion(version);
    BuildChange(fx);
    fx.Compare();
    return fx.Script();
}

}  // namespace

TEST(ServerGenerationScript, SameChangeForFirebird25And3) {
    const std::string got = "-- Firebird 2.5\n" + ScriptFor(st_Firebird_25) + "\n-- Firebird 3\n" +
                            ScriptFor(st_Firebird_30) + "\n";
    testsupport::ExpectGoldenFile("column_forms_25_30.sql", got);
}

// Firebird 3's script must hold no statement that writes a system table: the
// server refuses each, and the store stays half updated.
TEST(ServerGenerationScript, Firebird3WritesNoSystemTable) {
    const std::string script = ScriptFor(st_Firebird_30);
    EXPECT_EQ(UpperCase(script).find("UPDATE RDB$"), std::string::npos) << script;
}

// Firebird 4 and 5 take every form Firebird 3 does: a change that needs
// nothing of theirs is written for them as for Firebird 3.
TEST(ServerGenerationScript, LaterServersKeepTheFirebird3Forms) {
    const std::string fb3 = ScriptFor(st_Firebird_30);
    for (TIBSQLServerVersionType v : {st_Firebird_40, st_Firebird_50}) EXPECT_EQ(ScriptFor(v), fb3) << v;
}
