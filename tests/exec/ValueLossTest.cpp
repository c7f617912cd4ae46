// A column change that alters the values it keeps is said in the script, on
// the statement that changes them, with the query that counts the rows it
// alters; a change every value survives says nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/ModelBuilder.h"

using namespace dbc;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ModelFixture;

namespace {

// The statements of the script that carry a loss, each as its first line.
std::vector<std::pair<std::string, TValueLoss>> Losses(ModelFixture& fx) {
    std::vector<std::pair<std::string, TValueLoss>> all;
    for (int i = 0; i < fx.Exec().StatementsCount(); ++i) {
        const TStatement* st = fx.Exec().GetStatement(i);
        for (const TValueLoss& l : st->ValueLosses) all.emplace_back(st->Text.front(), l);
    }
    return all;
}

}  // namespace

TEST(ValueLoss, SaidOnTheStatementThatChangesTheValues) {
    struct Case {
        const char* live;
        const char* reference;
        TIBSQLServerVersionType version;
        // The warning, the statement it stands on (its first line's start)
        // and the count; empty when every value survives.
        std::string warning;
        std::string statement;
        std::string count;
    };
    const std::string distinct = "SELECT COUNT(*) FROM T WHERE A IS DISTINCT FROM CAST(CAST(A AS ";
    const Case cases[] = {
        {"TIMESTAMP", "DATE", st_Firebird_30, "column T.A TIMESTAMP -> DATE: the time of day is lost",
         "ALTER TABLE T ALTER COLUMN A TYPE DATE", distinct + "DATE) AS TIMESTAMP)"},
        {"TIMESTAMP", "DATE", st_Firebird_25, "column T.A TIMESTAMP -> DATE: the time of day is lost",
         "ALTER TABLE T ALTER COLUMN A TYPE DATE", distinct + "DATE) AS TIMESTAMP)"},
        {"NUMERIC(15,4)", "NUMERIC(15,2)", st_Firebird_30,
         "column T.A NUMERIC(15,4) -> NUMERIC(15,2): values are rounded to 2 decimals",
         "ALTER TABLE T ALTER COLUMN A TYPE NUMERIC(15,2)", distinct + "NUMERIC(15,2)) AS NUMERIC(15,4))"},
        {"NUMERIC(18,4)", "NUMERIC(18,1)", st_Firebird_25,
         "column T.A NUMERIC(18,4) -> NUMERIC(18,1): values are rounded to 1 decimal",
         "ALTER TABLE T ALTER COLUMN A TYPE NUMERIC(18,1)", distinct + "NUMERIC(18,1)) AS NUMERIC(18,4))"},
        // Firebird 3 copies what it cannot convert in place: the copy changes them.
        {"DOUBLE PRECISION", "INTEGER", st_Firebird_30,
         "column T.A DOUBLE PRECISION -> INTEGER: values are rounded to whole numbers", "UPDATE T SET IBCTEMP = A",
         distinct + "INTEGER) AS DOUBLE PRECISION)"},
        // 2.5 changes the type in the system tables, inside its guard.
        {"DOUBLE PRECISION", "INTEGER", st_Firebird_25,
         "column T.A DOUBLE PRECISION -> INTEGER: values are rounded to whole numbers", "EXECUTE BLOCK AS",
         distinct + "INTEGER) AS DOUBLE PRECISION)"},
        {"DOUBLE PRECISION", "FLOAT", st_Firebird_25, "column T.A DOUBLE PRECISION -> FLOAT: values keep only the 7 digits of FLOAT",
         "EXECUTE BLOCK AS", distinct + "FLOAT) AS DOUBLE PRECISION)"},
        {"TIMESTAMP", "TIME", st_Firebird_30, "column T.A TIMESTAMP -> TIME: the date is lost",
         "ALTER TABLE T ALTER COLUMN A TYPE TIME", "SELECT COUNT(*) FROM T WHERE A IS NOT NULL"},
        // Every value survives these.
        {"NUMERIC(15,2)", "NUMERIC(18,4)", st_Firebird_30, "", "", ""},
        {"INTEGER", "BIGINT", st_Firebird_25, "", "", ""},
        {"DATE", "TIMESTAMP", st_Firebird_30, "", "", ""},
        {"FLOAT", "DOUBLE PRECISION", st_Firebird_30, "", "", ""},
        {"VARCHAR(10)", "VARCHAR(20)", st_Firebird_30, "", "", ""},
        // What does not fit fails the change instead of changing.
        {"BIGINT", "INTEGER", st_Firebird_30, "", "", ""},
        {"VARCHAR(20)", "VARCHAR(10)", st_Firebird_25, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.live) + " -> " + c.reference + (c.version == st_Firebird_25 ? " on 2.5" : " on 3"));
        ModelFixture fx;
        fx.Comparer().IBServerOptions().SQLServerVersion = c.version;
        fx.Table(fx.Target(), "T", {"ID INTEGER NOT NULL", std::string("A ") + c.live});
        fx.Table(fx.Master(), "T", {"ID INTEGER NOT NULL", std::string("A ") + c.reference});
        fx.Compare();
        const auto losses = Losses(fx);
        if (c.warning.empty()) {
            EXPECT_TRUE(losses.empty()) << fx.Script();
            EXPECT_THAT(fx.Script(), Not(HasSubstr("Warning:")));
            continue;
        }
        ASSERT_EQ(losses.size(), 1u) << fx.Script();
        EXPECT_EQ(losses[0].first.rfind(c.statement, 0), 0u) << losses[0].first;
        EXPECT_EQ(losses[0].second.Line(), c.warning);
        EXPECT_EQ(losses[0].second.CountQuery, c.count);
        EXPECT_THAT(fx.Script(), HasSubstr("/* Warning: " + c.warning + " */\n" + c.statement));
    }
}

// A domain's type is the type of every column it types: each is said and
// counted on the one statement that changes them all.
TEST(ValueLoss, ADomainChangeNamesEachOfItsColumns) {
    for (TIBSQLServerVersionType version : {st_Firebird_25, st_Firebird_30}) {
        SCOPED_TRACE(version == st_Firebird_25 ? "2.5" : "3");
        ModelFixture fx;
        fx.Comparer().IBServerOptions().SQLServerVersion = version;
        for (auto [objs, type] : {std::pair{&fx.Target(), "NUMERIC(15,4)"}, std::pair{&fx.Master(), "NUMERIC(15,2)"}}) {
            fx.Domain(*objs, "D_PRICE", type);
            fx.Table(*objs, "ITEMS", {"ID INTEGER NOT NULL", "PRICE D_PRICE"});
            fx.Table(*objs, "SALES", {"ID INTEGER NOT NULL", "TOTAL D_PRICE", "QTY INTEGER"});
        }
        fx.Compare();
        const auto losses = Losses(fx);
        ASSERT_EQ(losses.size(), 2u) << fx.Script();
        EXPECT_EQ(losses[0].first, "ALTER DOMAIN D_PRICE TYPE NUMERIC(15,2)");
        EXPECT_EQ(losses[0].second.Line(), "column ITEMS.PRICE NUMERIC(15,4) -> NUMERIC(15,2): values are rounded to 2 decimals");
        EXPECT_EQ(losses[1].second.Line(), "column SALES.TOTAL NUMERIC(15,4) -> NUMERIC(15,2): values are rounded to 2 decimals");
        EXPECT_EQ(losses[1].second.CountQuery,
                  "SELECT COUNT(*) FROM SALES WHERE TOTAL IS DISTINCT FROM CAST(CAST(TOTAL AS NUMERIC(15,2)) AS "
                  "NUMERIC(15,4))");
    }
}
