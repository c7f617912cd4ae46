// What Firebird 3 sets on the database as a whole rather than on an object
// in it: LINGER, triggers on DDL statements and DDL privileges. The linger
// statements for each pair of values, and one update of all three kinds
// rendered for Firebird 3, compared line by line with a reviewed file.
#include <gtest/gtest.h>

#include <optional>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/DbsData.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

// The statements the server runs, comments left out.
std::vector<std::string> Sql(ModelFixture& fx) {
    std::vector<std::string> r;
    for (int i = 0; i < fx.Exec().StatementsCount(); ++i) {
        const TStatement& s = *fx.Exec().GetStatement(i);
        if (s.Typ == stStatement) r.push_back(JoinLines(s.Text, "\n"));
    }
    return r;
}

}  // namespace

TEST(DatabaseLevel, Linger) {
    struct Case {
        const char* what;
        std::optional<int> master, target;  // none: no database object at all
        TIBSQLServerVersionType version;
        std::vector<std::string> sql;
    } cases[] = {
        {"neither has one", std::nullopt, std::nullopt, st_Firebird_30, {}},
        {"set", 15, std::nullopt, st_Firebird_30, {"ALTER DATABASE SET LINGER TO 15"}},
        {"changed", 30, 10, st_Firebird_30, {"ALTER DATABASE SET LINGER TO 30"}},
        {"alike", 10, 10, st_Firebird_30, {}},
        {"dropped", std::nullopt, 10, st_Firebird_30, {"ALTER DATABASE DROP LINGER"}},
        // A linger of 0 is none: the server closes the database at once either way.
        {"set to 0", 0, 10, st_Firebird_30, {"ALTER DATABASE DROP LINGER"}},
        {"0 against none", 0, std::nullopt, st_Firebird_30, {}},
        {"a server before Firebird 3 has no linger", 15, std::nullopt, st_Firebird_25, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture fx;
        fx.UseServerVersion(c.version);
        if (c.master) TDbsData::Of(fx.Master()).Linger = *c.master;
        if (c.target) TDbsData::Of(fx.Target()).Linger = *c.target;
        fx.Compare();
        EXPECT_EQ(Sql(fx), c.sql);
    }
}

TEST(DatabaseLevel, Firebird3Update) {
    ModelFixture fx;
    fx.UseServerVersion(st_Firebird_30);
    TCustomObjs& M = fx.Master();
    TCustomObjs& T = fx.Target();
    TDbsData::Of(M).Linger = 60;
    TDbsData::Of(T).Linger = 5;

    constexpr long long kDdl = TTrgData::kDdlTriggerBit;
    // A new DDL trigger, one whose events change, one whose body changes and
    // one the reference no longer has.
    fx.Trigger(M, "DDL_AUDIT", "", kDdl | 1 | (1LL << 1) | (1LL << 2) | (1LL << 3),
               "AS BEGIN INSERT INTO DDL_LOG VALUES (RDB$GET_CONTEXT('DDL_TRIGGER', 'SQL_TEXT')); END");
    fx.Trigger(M, "DDL_GUARD", "", kDdl | (1LL << 3) | (1LL << 21), "AS BEGIN END");
    fx.Trigger(T, "DDL_GUARD", "", kDdl | (1LL << 3), "AS BEGIN END");
    fx.Trigger(M, "DDL_ANY", "", TTrgData::kAnyDdlStatement, "AS BEGIN /* every statement */ END");
    fx.Trigger(T, "DDL_ANY", "", TTrgData::kAnyDdlStatement, "AS BEGIN END");
    fx.Trigger(T, "DDL_OLD", "", kDdl | (1LL << 4), "AS BEGIN END");
    for (TCustomObjs* o : {&M, &T}) fx.Table(*o, "DDL_LOG", {"SQL_TEXT BLOB SUB_TYPE 1"});

    // DDL privileges: one new with its option, one whose option goes, one gone.
    fx.Grant(M, "CREATE TABLE", "", dboUnknown, "CLERK")->Option = 1;
    fx.Grant(M, "ALTER ANY PROCEDURE", "", dboUnknown, "DEVELOPER");
    fx.Grant(T, "ALTER ANY PROCEDURE", "", dboUnknown, "DEVELOPER")->Option = 1;
    fx.Grant(T, "DROP ANY TABLE", "", dboUnknown, "PUBLIC");
    for (TCustomObjs* o : {&M, &T}) o->SortGrants();

    fx.Compare();
    testsupport::ExpectGoldenFile("database_level_30.sql", fx.Script() + "\n");
}
