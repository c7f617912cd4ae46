// Columns, domains and descriptions brought to the reference by the updater
// itself, on every engine: Firebird 3 and later refuse every statement that
// writes a system table, 2.5 takes the system-table forms, which must keep
// the rows as well. A change the server can make leaves
// the live database reading like the reference with every row, and a second
// run with nothing to do; a change the rows forbid (NULLs under NOT NULL, a
// text too long for a shorter column) fails once, logged and counted, and
// leaves the column and its rows as they were.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

using testsupport::Count;
using testsupport::ReadFile;
using testsupport::Rows;
using testsupport::RunResult;

namespace {

struct ColumnCase {
    const char* name;
    const char* live;
    const char* reference;
    // One text column per row, readable before and after the update.
    const char* rows;
    // The rows after the update; null when they read as before.
    const char* rowsAfter;
    // Failed statements the rows force; 0 when the update converges.
    int errors;
    // A text the log must hold: what names the failure.
    const char* logged;
    // The Firebird the change needs (30 for BOOLEAN and identity columns).
    int since = 25;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

const ColumnCase kCases[] = {
    {"NullabilityBothWays",
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B INTEGER NOT NULL);"
     "INSERT INTO T VALUES (1, 10, 20);",
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER NOT NULL, B INTEGER);",
     "SELECT ID || '|' || A || '|' || B FROM T ORDER BY ID", nullptr, 0, nullptr},
    {"NotNullRefusedOverNullRows",
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER);"
     "INSERT INTO T VALUES (1, 10); INSERT INTO T VALUES (2, NULL);",
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER NOT NULL);",
     "SELECT ID || '|' || COALESCE(A, 'null') FROM T ORDER BY ID", nullptr, 1, "field A of table T"},
    {"ColumnsToOutOfAndBetweenDomains",
     "CREATE DOMAIN D_INT AS INTEGER; CREATE DOMAIN D_BIG AS BIGINT;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B D_INT, C D_INT);"
     "INSERT INTO T VALUES (1, 10, 20, 30);",
     "CREATE DOMAIN D_INT AS INTEGER; CREATE DOMAIN D_BIG AS BIGINT;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A D_INT, B INTEGER, C D_BIG);",
     "SELECT ID || '|' || A || '|' || B || '|' || C FROM T ORDER BY ID", nullptr, 0, nullptr},
    // Firebird 2.5 changes no column that a key's index holds.
    {"DomainOfAForeignKeyColumn",
     "CREATE DOMAIN FK AS INTEGER; CREATE DOMAIN FK_NN AS INTEGER NOT NULL;"
     "CREATE TABLE MASTER (ID INTEGER NOT NULL PRIMARY KEY);"
     "CREATE TABLE DETAIL (ID INTEGER NOT NULL PRIMARY KEY, ID_MASTER FK_NN REFERENCES MASTER (ID));"
     "INSERT INTO MASTER VALUES (1); INSERT INTO DETAIL VALUES (1, 1);",
     "CREATE DOMAIN FK AS INTEGER; CREATE DOMAIN FK_NN AS INTEGER NOT NULL;"
     "CREATE TABLE MASTER (ID INTEGER NOT NULL PRIMARY KEY);"
     "CREATE TABLE DETAIL (ID INTEGER NOT NULL PRIMARY KEY, ID_MASTER FK REFERENCES MASTER (ID));",
     "SELECT ID || '|' || ID_MASTER FROM DETAIL ORDER BY ID", nullptr, 0, nullptr},
    {"WiderNumbers",
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B INTEGER);"
     "INSERT INTO T VALUES (1, 2147483647, 5);",
     "CREATE TABLE T (ID INTEGER NOT NULL, A BIGINT, B NUMERIC(18,4));",
     "SELECT ID || '|' || A || '|' || B FROM T ORDER BY ID", "1|2147483647|5.0000\n", 0, nullptr},
    // The server converts neither in place: the values go through a copy.
    {"NarrowerNumberAndShorterTextThatFit",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A BIGINT, B VARCHAR(10) NOT NULL);"
     "CREATE INDEX IDX_T_B ON T (B);"
     "INSERT INTO T VALUES (1, 7, 'abc'); INSERT INTO T VALUES (2, NULL, 'abcde');",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B VARCHAR(5) NOT NULL);"
     "CREATE INDEX IDX_T_B ON T (B);",
     "SELECT ID || '|' || COALESCE(A, 'null') || '|' || B FROM T ORDER BY ID", nullptr, 0, nullptr},
    // A run stopped before the swap left its temporary column: the next run
    // drops it and copies again.
    {"LeftoverTemporaryColumnOfAStoppedCopy",
     "CREATE TABLE T (ID INTEGER NOT NULL, A BIGINT, IBCTEMP INTEGER);"
     "INSERT INTO T VALUES (1, 7, 7); INSERT INTO T VALUES (2, 8, NULL);",
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER);",
     "SELECT ID || '|' || A FROM T ORDER BY ID", nullptr, 0, nullptr},
    {"ShorterTextRefusedOverLongerRows",
     "CREATE TABLE T (ID INTEGER NOT NULL, B VARCHAR(10));"
     "INSERT INTO T VALUES (1, 'abc'); INSERT INTO T VALUES (2, 'abcdefghij');",
     "CREATE TABLE T (ID INTEGER NOT NULL, B VARCHAR(5));",
     "SELECT ID || '|' || B FROM T ORDER BY ID", nullptr, 1, "string right truncation"},
    // Converted in place without its character set, the column would land
    // in NONE and differ from the reference on every run.
    {"NumberToTextInItsCharacterSet",
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER);"
     "INSERT INTO T VALUES (1, 42);",
     "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(20) CHARACTER SET UTF8);",
     "SELECT ID || '|' || A FROM T ORDER BY ID", nullptr, 0, nullptr},
    {"DefaultsAndDomainNullability",
     "CREATE DOMAIN D_REQ AS INTEGER; CREATE DOMAIN D_OPT AS INTEGER NOT NULL;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B INTEGER DEFAULT 1, C D_REQ, E D_OPT);"
     "INSERT INTO T VALUES (1, 2, 3, 4, 5);",
     "CREATE DOMAIN D_REQ AS INTEGER NOT NULL; CREATE DOMAIN D_OPT AS INTEGER;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER DEFAULT 0, B INTEGER, C D_REQ, E D_OPT);",
     "SELECT ID || '|' || A || '|' || B || '|' || C || '|' || E FROM T ORDER BY ID", nullptr, 0, nullptr},
    {"DescriptionsAddedChangedAndRemoved",
     "CREATE DOMAIN D_CODE AS VARCHAR(10);"
     "CREATE TABLE T (ID INTEGER NOT NULL, A D_CODE, B INTEGER);"
     "SET TERM ^; CREATE PROCEDURE P_T RETURNS (N INTEGER) AS BEGIN SUSPEND; END^ SET TERM ;^"
     "COMMENT ON TABLE T IS 'Old table';"
     "COMMENT ON COLUMN T.B IS 'Goes away';"
     "COMMENT ON PROCEDURE P_T IS 'Old procedure';"
     "INSERT INTO T VALUES (1, 'x', 2);",
     "CREATE DOMAIN D_CODE AS VARCHAR(10);"
     "CREATE TABLE T (ID INTEGER NOT NULL, A D_CODE, B INTEGER);"
     "SET TERM ^; CREATE PROCEDURE P_T RETURNS (N INTEGER) AS BEGIN SUSPEND; END^ SET TERM ;^"
     "COMMENT ON DOMAIN D_CODE IS 'Code';"
     "COMMENT ON TABLE T IS 'Items';"
     "COMMENT ON COLUMN T.A IS 'Code of the item';"
     "COMMENT ON PROCEDURE P_T IS 'Counts';",
     "SELECT ID || '|' || A || '|' || B FROM T ORDER BY ID", nullptr, 0, nullptr},
    {"BooleanAndIdentityColumnsAdded",
     "CREATE TABLE T (ID INTEGER NOT NULL); CREATE TABLE U (ID INTEGER NOT NULL);"
     "INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);",
     "CREATE TABLE T (ID INTEGER NOT NULL, ACTIVE BOOLEAN);"
     "CREATE TABLE U (ID INTEGER NOT NULL, N BIGINT GENERATED BY DEFAULT AS IDENTITY (START WITH 99));",
     "SELECT ID FROM T ORDER BY ID", nullptr, 0, nullptr, 30},
    // A collation orders, compares and keeps unique otherwise: the count of
    // equal values in each row shows which one the column reads with.
    {"ColumnMovedToANewCollationKeepsItsRowsAndIndex",
     "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) CHARACTER SET UTF8);"
     "CREATE INDEX IDX_T_A ON T (A); CREATE VIEW V_T AS SELECT A FROM T;"
     "INSERT INTO T VALUES (1, 'abc'); INSERT INTO T VALUES (2, 'ABC');",
     "CREATE COLLATION CI_UTF8 FOR UTF8 FROM UNICODE CASE INSENSITIVE 'NUMERIC-SORT=1';"
     "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) CHARACTER SET UTF8 COLLATE CI_UTF8);"
     "CREATE INDEX IDX_T_A ON T (A); CREATE VIEW V_T AS SELECT A FROM T;",
     "SELECT ID || '|' || A || '|' || (SELECT COUNT(*) FROM T X WHERE X.A = T.A) FROM T ORDER BY ID",
     "1|abc|2\n2|ABC|2\n", 0, nullptr},
    {"ColumnAndDomainCollationsChanged",
     "CREATE DOMAIN D_NAME AS VARCHAR(10) COLLATE UTF8;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) COLLATE UNICODE_CI, B D_NAME NOT NULL, C D_NAME);"
     "CREATE UNIQUE INDEX IDX_T_B ON T (B);"
     "INSERT INTO T VALUES (1, 'abc', 'x', 'e'); INSERT INTO T VALUES (2, 'ABC', 'y', 'E');",
     "CREATE DOMAIN D_NAME AS VARCHAR(10) COLLATE UNICODE_CI;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) COLLATE UTF8, B D_NAME NOT NULL, C D_NAME);"
     "CREATE UNIQUE INDEX IDX_T_B ON T (B);",
     "SELECT ID || '|' || (SELECT COUNT(*) FROM T X WHERE X.A = T.A) || '|' || B || '|' ||"
     " (SELECT COUNT(*) FROM T X WHERE X.C = T.C) FROM T ORDER BY ID",
     "1|1|x|2\n2|1|y|2\n", 0, nullptr},
    // A domain of a longer type keeps its collation, which ALTER DOMAIN ...
    // TYPE would take away.
    {"LongerDomainKeepsItsCollation",
     "CREATE DOMAIN D_CODE AS VARCHAR(2) COLLATE UNICODE_CI_AI;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A D_CODE);"
     "INSERT INTO T VALUES (1, 'ab'); INSERT INTO T VALUES (2, 'AB');",
     "CREATE DOMAIN D_CODE AS VARCHAR(4) COLLATE UNICODE_CI_AI;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A D_CODE);",
     "SELECT ID || '|' || A || '|' || (SELECT COUNT(*) FROM T X WHERE X.A = T.A) FROM T ORDER BY ID", nullptr, 0,
     nullptr},
    {"CollationRemovedAfterItsColumnLeavesIt",
     "CREATE COLLATION CI_UTF8 FOR UTF8 FROM UNICODE CASE INSENSITIVE;"
     "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) CHARACTER SET UTF8 COLLATE CI_UTF8);"
     "INSERT INTO T VALUES (1, 'abc'); INSERT INTO T VALUES (2, 'ABC');",
     "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) CHARACTER SET UTF8);",
     "SELECT ID || '|' || A || '|' || (SELECT COUNT(*) FROM T X WHERE X.A = T.A) FROM T ORDER BY ID",
     "1|abc|1\n2|ABC|1\n", 0, nullptr},
    // A collation in use changes: its domain, a column of its own under a
    // unique constraint and an index, and a character set's default leave it
    // and come back; the domain's column now counts upper and lower case alike.
    {"CollationInUseMadeAnewKeepsRows",
     "CREATE COLLATION CI_UTF8 FOR UTF8 FROM UNICODE;"
     "CREATE COLLATION PTBR FOR WIN1252 FROM WIN_PTBR CASE SENSITIVE;"
     "ALTER CHARACTER SET WIN1252 SET DEFAULT COLLATION PTBR;"
     "CREATE DOMAIN D_NAME AS VARCHAR(10) COLLATE CI_UTF8;"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10) COLLATE CI_UTF8, B D_NAME NOT NULL,"
     " W VARCHAR(10) CHARACTER SET WIN1252 COLLATE PTBR, CONSTRAINT UQ_T_A UNIQUE (A));"
     "CREATE INDEX IDX_T_B ON T (B); CREATE VIEW V_T AS SELECT A, B FROM T;"
     "INSERT INTO T VALUES (1, 'abc', 'x', 'w'); INSERT INTO T VALUES (2, 'abd', 'X', 'W');",
     "CREATE COLLATION CI_UTF8 FOR UTF8 FROM UNICODE CASE INSENSITIVE;"
     "CREATE COLLATION PTBR FOR WIN1252 FROM WIN_PTBR;"
     "ALTER CHARACTER SET WIN1252 SET DEFAULT COLLATION PTBR;"
     "CREATE DOMAIN D_NAME AS VARCHAR(10) COLLATE CI_UTF8;"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10) COLLATE CI_UTF8, B D_NAME NOT NULL,"
     " W VARCHAR(10) CHARACTER SET WIN1252 COLLATE PTBR, CONSTRAINT UQ_T_A UNIQUE (A));"
     "CREATE INDEX IDX_T_B ON T (B); CREATE VIEW V_T AS SELECT A, B FROM T;",
     "SELECT ID || '|' || A || '|' || B || '|' || (SELECT COUNT(*) FROM T X WHERE X.B = T.B) || '|' || W ||"
     " '|' || (SELECT COUNT(*) FROM T X WHERE X.W = T.W) FROM T ORDER BY ID",
     "1|abc|x|2|w|2\n2|abd|X|2|W|2\n", 0, nullptr},
    {"UnusedCollationMadeAnewAndCharacterSetDefault",
     "CREATE COLLATION C_UTF8 FOR UTF8 FROM UNICODE;"
     "CREATE TABLE T (ID INTEGER NOT NULL);"
     "INSERT INTO T VALUES (1);",
     "CREATE COLLATION C_UTF8 FOR UTF8 FROM UNICODE CASE INSENSITIVE;"
     "ALTER CHARACTER SET ISO8859_1 SET DEFAULT COLLATION PT_BR;"
     "CREATE TABLE T (ID INTEGER NOT NULL);",
     "SELECT ID FROM T ORDER BY ID", nullptr, 0, nullptr},
    // Firebird 3 gives an identity column no value for the rows it already
    // has and cannot make a column an identity afterwards: the column does
    // not come, and no row goes. Added last, where the reference has it, it
    // needs no position statement to fail with it.
    {"IdentityRefusedOnATableWithRows",
     "CREATE TABLE T (ID INTEGER NOT NULL);"
     "INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);",
     "CREATE TABLE T (ID INTEGER NOT NULL, N BIGINT GENERATED BY DEFAULT AS IDENTITY);",
     "SELECT ID FROM T ORDER BY ID", nullptr, 1, "field N of table T", 30},
};

// A first run that succeeded must leave the live database reading like the
// reference, and a second run with nothing to do.
class ConvergingRun : public testsupport::UpdaterRun {
protected:
    void ExpectReferenceReachedAndSecondRunIdle(const std::string& log1) {
        EXPECT_EQ(Count(log1, "< Script executed succesfully! >"), 1) << log1;
        EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string()))
            << log1;
        std::filesystem::remove(log());
        RunResult second = Run({"-s"});
        ASSERT_EQ(second.status, 0) << second.err;
        const std::string log2 = ReadFile(log().string());
        EXPECT_EQ(Count(log2, "< Exec SQL >"), 0) << log2;
    }
};

class ColumnUpdate : public ConvergingRun, public testing::WithParamInterface<ColumnCase> {};

}  // namespace

TEST_P(ColumnUpdate, ReachesTheReferenceOrFailsKeepingTheRows) {
    const ColumnCase& c = GetParam();
    SKIP_BEFORE_FIREBIRD(c.since, c.name);
    MakePdv(c.live, c.reference);
    const std::string live = pdvLive().string();
    const std::string structureBefore = testsupport::IsqlExtract(live);
    const std::string rowsBefore = Rows(live, c.rows);
    ASSERT_NE(structureBefore, testsupport::IsqlExtract(pdvReference().string()));

    env = "ATUALIZA_SAFETY_COPY=0";
    RunResult first = Run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string log1 = ReadFile(log().string());
    EXPECT_EQ(Rows(live, c.rows), c.rowsAfter ? c.rowsAfter : rowsBefore) << log1;
    if (c.logged) {
        EXPECT_NE(log1.find(c.logged), std::string::npos) << log1;
    }
    if (c.errors > 0) {
        EXPECT_EQ(Count(log1, "< Script executed: " + std::to_string(c.errors) + " errors... >"), 1) << log1;
        EXPECT_EQ(testsupport::IsqlExtract(live), structureBefore) << log1;
        return;
    }
    ExpectReferenceReachedAndSecondRunIdle(log1);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnUpdate, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ColumnCase>& i) { return std::string(i.param.name); });

namespace {

// A table whose UPDATE triggers stamp a column and write an audit row. The
// copy of a column the server will not convert in place must leave both as
// they were: the updater changes structure, never data.
const char* const kTriggerTables =
    "CREATE TABLE AUDIT (ID INTEGER, NOTE VARCHAR(20));"
    "CREATE TABLE T (ID INTEGER NOT NULL, A BIGINT, CHANGED TIMESTAMP);";
const char* const kTriggers =
    "SET TERM ^;"
    "CREATE TRIGGER T_STAMP FOR T %s BEFORE UPDATE POSITION 0 AS "
    "BEGIN NEW.CHANGED = CURRENT_TIMESTAMP; END^"
    "CREATE TRIGGER T_AUDIT FOR T %s AFTER INSERT OR UPDATE POSITION 0 AS "
    "BEGIN IF (UPDATING) THEN INSERT INTO AUDIT VALUES (NEW.ID, 'changed'); END^"
    "SET TERM ;^";
const char* const kTriggerRows =
    "INSERT INTO T (ID, A, CHANGED) VALUES (1, 7, '2001-02-03 04:05:06');"
    "INSERT INTO T (ID, A, CHANGED) VALUES (2, NULL, '2002-03-04 05:06:07');";

std::string TriggersAs(const char* activity) {
    std::string s = kTriggers;
    for (std::size_t at; (at = s.find("%s")) != std::string::npos;) s.replace(at, 2, activity);
    return s;
}

struct TriggerCase {
    const char* name;
    // What the live table holds besides its rows.
    std::string live;
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

const TriggerCase kTriggerCases[] = {
    {"ActiveTriggers", std::string(kTriggerTables) + TriggersAs("ACTIVE")},
    // What a run killed after switching the triggers off leaves: the next one
    // must not switch them on around its copy, and must bring them back as
    // the reference has them.
    {"TriggersLeftInactive", std::string(kTriggerTables) + TriggersAs("INACTIVE")},
};

class CopyUnderTriggers : public ConvergingRun, public testing::WithParamInterface<TriggerCase> {};

}  // namespace

TEST_P(CopyUnderTriggers, ChangesNoRowAndLeavesTheTriggersActive) {
    MakePdv(GetParam().live + kTriggerRows,
            "CREATE TABLE AUDIT (ID INTEGER, NOTE VARCHAR(20));"
            "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, CHANGED TIMESTAMP);" +
                TriggersAs("ACTIVE"));
    const std::string live = pdvLive().string();
    const char* const rows = "SELECT ID || '|' || COALESCE(A, 'null') || '|' || CHANGED FROM T ORDER BY ID";
    const std::string rowsBefore = Rows(live, rows);

    env = "ATUALIZA_SAFETY_COPY=0";
    RunResult first = Run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string log1 = ReadFile(log().string());
    EXPECT_EQ(Rows(live, rows), rowsBefore) << log1;
    EXPECT_EQ(Rows(live, "SELECT '' || COUNT(*) FROM AUDIT"), "0\n") << log1;
    ExpectReferenceReachedAndSecondRunIdle(log1);
}

INSTANTIATE_TEST_SUITE_P(Columns, CopyUnderTriggers, testing::ValuesIn(kTriggerCases),
                         [](const testing::TestParamInfo<TriggerCase>& i) { return std::string(i.param.name); });

namespace {

// Defaults, NOT NULL over rows that have a value, a domain check that is only
// added and a procedure body under the same parameters: each changes no
// stored value and nothing that reads it, so each is altered in place.
// Releasing the readers would drop and revalidate the checks of every table
// that uses the domain, rebuild the indices and empty the callers.
const char* const kRulesLive =
    "CREATE DOMAIN D_QTY AS INTEGER DEFAULT 0 CHECK (VALUE >= 0);"
    "CREATE DOMAIN D_NOTE AS VARCHAR(20);"
    "CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, Q D_QTY, X INTEGER DEFAULT 0, N D_NOTE,"
    " DBL COMPUTED BY (Q * 2), CONSTRAINT T1_CK CHECK (X < 1000));"
    "CREATE INDEX T1_X ON T1 (X);"
    "CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY, T1_ID INTEGER REFERENCES T1 (ID), Q D_QTY, CHECK (Q <> 5));"
    "CREATE VIEW V1 AS SELECT ID, Q, X FROM T1;"
    "SET TERM ^;"
    "CREATE PROCEDURE P1 (A D_QTY) RETURNS (B D_QTY) AS BEGIN B = A; SUSPEND; END^"
    "CREATE PROCEDURE P2 RETURNS (B INTEGER) AS BEGIN FOR SELECT B FROM P1(1) INTO :B DO SUSPEND; END^"
    "CREATE TRIGGER T1_BI FOR T1 BEFORE INSERT AS BEGIN NEW.X = COALESCE(NEW.X, 0); END^"
    "SET TERM ;^";

std::string Replaced(std::string s, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) s.replace(s.find(from), from.size(), to);
    return s;
}

}  // namespace

TEST_F(ConvergingRun, RulesThatChangeNoValueAreAlteredInPlace) {
    const std::string reference =
        Replaced(kRulesLive, {{"DEFAULT 0 CHECK (VALUE >= 0)", "DEFAULT 1 CHECK (VALUE >= 0) NOT NULL"},
                              {"D_NOTE AS VARCHAR(20)", "D_NOTE AS VARCHAR(20) DEFAULT 'none' CHECK (VALUE <> '')"},
                              {"X INTEGER DEFAULT 0", "X INTEGER DEFAULT 7"},
                              {"B = A;", "B = A + 0;"}});
    MakePdv(std::string(kRulesLive) +
                "INSERT INTO T1 VALUES (1, 2, 3, 'a'); INSERT INTO T1 VALUES (2, 4, 999, NULL);"
                "INSERT INTO T2 VALUES (1, 1, 3); INSERT INTO T2 VALUES (2, 2, 6);",
            reference);
    const std::string live = pdvLive().string();
    const char* const rows =
        "SELECT T1.ID || '|' || T1.Q || '|' || T1.X || '|' || COALESCE(T1.N, 'null') || '|' || T1.DBL || '|' || T2.Q"
        " FROM T1 JOIN T2 ON T2.T1_ID = T1.ID ORDER BY T1.ID";
    const char* const checks =
        "SELECT TRIM(RDB$RELATION_NAME) || ' ' || TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS"
        " WHERE RDB$CONSTRAINT_TYPE = 'CHECK' ORDER BY 1";
    const std::string rowsBefore = Rows(live, rows);
    const std::string checksBefore = Rows(live, checks);

    env = "ATUALIZA_SAFETY_COPY=0";
    RunResult first = Run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string log1 = ReadFile(log().string());
    EXPECT_EQ(Rows(live, rows), rowsBefore) << log1;
    // The checks keep their names: none was dropped and added again.
    EXPECT_EQ(Rows(live, checks), checksBefore) << log1;
    // Two domain defaults, the domain's NOT NULL and check, the column
    // default and the procedure: nothing dropped, emptied or rebuilt.
    EXPECT_EQ(Count(log1, "< Exec SQL >"), 6) << log1;
    for (const char* released : {"DROP", "P2", "T1_BI", "RECONNECT"})
        EXPECT_EQ(Count(log1, released), 0) << released << "\n" << log1;
    ExpectReferenceReachedAndSecondRunIdle(log1);
}
