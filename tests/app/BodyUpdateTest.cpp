// Procedures, triggers, views, external functions, exceptions and generators
// brought to the reference by the updater itself, on real databases: each
// case is a store's live database and a reference that would break the store
// if the statements came in the wrong order. After one run the live database
// reads like the reference, its rows are there, and a second run has nothing
// to do.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

using testsupport::Count;
using testsupport::ReadFile;
using testsupport::Rows;
using testsupport::RunResult;

namespace {

// Every case's store holds rows that must survive the update.
const char* const kShop = R"(
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER);
INSERT INTO ITEMS VALUES (1, 'pão', 3);
INSERT INTO ITEMS VALUES (2, 'café', 0);
)";

struct BodyCase {
    const char* name;
    const char* live;
    const char* reference;
    // Objects alike in both, created after each side's own.
    const char* both;
    // A query whose rows the update must not change, besides the shop's.
    const char* rows;
    // Statement captions the first run must log, in this order: the order
    // that saves the store.
    std::vector<const char*> logged;
    // The Firebird the case needs (30 for a generator's declared start).
    int since = 25;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

const BodyCase kCases[] = {
    // Created in name order, the caller would come before its callee.
    {"NewProcedureCallingANewOne",
     "",
     R"(
SET TERM ^;
CREATE PROCEDURE P_B_DOUBLE (A INTEGER) RETURNS (R INTEGER) AS
BEGIN
  R = A * 2;
  SUSPEND;
END^
CREATE PROCEDURE P_A_TOTAL RETURNS (R INTEGER) AS
BEGIN
  SELECT R FROM P_B_DOUBLE(2) INTO :R;
  SUSPEND;
END^
SET TERM ;^
)",
     "",
     nullptr,
     {"P_A_TOTAL: create empty", "P_B_DOUBLE: create empty", "P_A_TOTAL: restore body", "P_B_DOUBLE: restore body"}},

    // The server refuses to change the parameters of a procedure that a
    // compiled caller still uses.
    {"ParametersChangeUnderACaller",
     R"(
SET TERM ^;
CREATE PROCEDURE P_PRICE (A INTEGER) RETURNS (R INTEGER) AS
BEGIN
  R = A + 1;
  SUSPEND;
END^
SET TERM ;^
)",
     R"(
SET TERM ^;
CREATE PROCEDURE P_PRICE (A BIGINT, B INTEGER = 0) RETURNS (R BIGINT) AS
BEGIN
  R = A + B;
  SUSPEND;
END^
SET TERM ;^
)",
     R"(
SET TERM ^;
CREATE PROCEDURE P_USER RETURNS (R INTEGER) AS
BEGIN
  SELECT R FROM P_PRICE(1) INTO :R;
  SUSPEND;
END^
SET TERM ;^
)",
     nullptr,
     {"P_USER: empty body", "P_PRICE: alter", "P_USER: alter"}},

    // The table cannot go while the procedure that reads it is compiled.
    {"ProcedureOnlyInTheStoreStillUsingATable",
     R"(
CREATE TABLE OLD_SALES (ID INTEGER, QTY INTEGER);
INSERT INTO OLD_SALES VALUES (1, 5);
SET TERM ^;
CREATE PROCEDURE P_OLD_TOTAL RETURNS (R INTEGER) AS
BEGIN
  SELECT SUM(QTY) FROM OLD_SALES INTO :R;
  SUSPEND;
END^
SET TERM ;^
)",
     "",
     "",
     nullptr,
     {"P_OLD_TOTAL: empty body", "P_OLD_TOTAL: drop", "OLD_SALES: drop"}},

    // Dropping V_BASE takes V_TOP with it; both must come back.
    {"ChangedViewUnderAnUnchangedView",
     R"(
CREATE VIEW V_BASE (ID, NAME) AS SELECT ID, NAME FROM ITEMS;
)",
     R"(
CREATE VIEW V_BASE (ID, NAME) AS SELECT ID, NAME FROM ITEMS WHERE QTY > 0;
)",
     "CREATE VIEW V_TOP AS SELECT ID FROM V_BASE;",
     nullptr,
     {"V_TOP: drop", "V_BASE: drop", "V_BASE: create", "V_TOP: create"}},

    // A compiled procedure holds the view it reads: emptied before the view
    // goes, given its body back once the new view stands.
    {"ChangedViewUnderAProcedure",
     R"(
CREATE VIEW V_STOCK (ID, QTY) AS SELECT ID, QTY FROM ITEMS;
)",
     R"(
CREATE VIEW V_STOCK (ID, QTY) AS SELECT ID, QTY FROM ITEMS WHERE QTY > 0;
)",
     R"(
SET TERM ^;
CREATE PROCEDURE P_STOCK RETURNS (N INTEGER) AS
BEGIN
  SELECT SUM(QTY) FROM V_STOCK INTO :N;
  SUSPEND;
END^
SET TERM ;^
)",
     nullptr,
     {"P_STOCK: empty body", "V_STOCK: drop", "V_STOCK: create", "P_STOCK: alter"}},

    // A view column keeps the domain of the column it reads: the domain
    // cannot be dropped while the view stands.
    {"ViewAroundADroppedDomain",
     R"(
CREATE DOMAIN D_CODE AS VARCHAR(10);
CREATE TABLE CODES (ID INTEGER, CODE D_CODE);
INSERT INTO CODES VALUES (1, 'A1');
)",
     R"(
CREATE TABLE CODES (ID INTEGER, CODE VARCHAR(10));
)",
     "CREATE VIEW V_CODES AS SELECT ID, CODE FROM CODES;",
     "SELECT ID || CODE FROM CODES",
     {"V_CODES: drop", "D_CODE: drop", "V_CODES: create"}},

    // A changed body is altered in place; a changed header (position,
    // activity) needs the trigger dropped and created again.
    {"TriggerBodyAgainstTriggerHeader",
     R"(
SET TERM ^;
CREATE TRIGGER ITEMS_BI FOR ITEMS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.QTY = COALESCE(NEW.QTY, 0);
END^
CREATE TRIGGER ITEMS_BU FOR ITEMS ACTIVE BEFORE UPDATE POSITION 0 AS
BEGIN
  NEW.NAME = TRIM(NEW.NAME);
END^
SET TERM ;^
)",
     R"(
SET TERM ^;
CREATE TRIGGER ITEMS_BI FOR ITEMS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.QTY = COALESCE(NEW.QTY, 1);
END^
CREATE TRIGGER ITEMS_BU FOR ITEMS INACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  NEW.NAME = TRIM(NEW.NAME);
END^
SET TERM ;^
)",
     "",
     nullptr,
     {"ITEMS_BI: alter", "ITEMS_BU: drop", "ITEMS_BU: create"}},

    {"DatabaseTriggers",
     R"(
CREATE TABLE LOGINS (AT_TIME TIMESTAMP);
SET TERM ^;
CREATE TRIGGER ON_CONNECT_LOG ACTIVE ON CONNECT POSITION 0 AS
BEGIN
  INSERT INTO LOGINS VALUES (CURRENT_TIMESTAMP);
END^
SET TERM ;^
)",
     R"(
CREATE TABLE LOGINS (AT_TIME TIMESTAMP);
SET TERM ^;
CREATE TRIGGER ON_CONNECT_LOG ACTIVE ON CONNECT POSITION 0 AS
BEGIN
  IF (CURRENT_USER <> 'SYSDBA') THEN
    INSERT INTO LOGINS VALUES (CURRENT_TIMESTAMP);
END^
CREATE TRIGGER ON_COMMIT_NOTHING INACTIVE ON TRANSACTION COMMIT POSITION 2 AS
BEGIN
END^
SET TERM ;^
)",
     "",
     nullptr,
     {"ON_COMMIT_NOTHING: create", "ON_CONNECT_LOG: alter"}},

    // The engine here refuses to load a function library, so nothing can
    // use the function: a body that calls one does not compile. Declaring
    // one needs no library.
    {"ExternalFunctionRedeclared",
     R"(
DECLARE EXTERNAL FUNCTION F_ROUND DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT 'IB_UDF_round' MODULE_NAME 'ib_udf';
DECLARE EXTERNAL FUNCTION F_GONE RETURNS INTEGER BY VALUE ENTRY_POINT 'gone' MODULE_NAME 'ib_udf';
)",
     R"(
DECLARE EXTERNAL FUNCTION F_ROUND DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT 'IB_UDF_round' MODULE_NAME 'fbudf_novo';
DECLARE EXTERNAL FUNCTION F_PAD CSTRING(20), INTEGER BY DESCRIPTOR RETURNS PARAMETER 1
  ENTRY_POINT 'pad' MODULE_NAME 'my_udf';
)",
     "",
     nullptr,
     {"F_PAD: create", "F_ROUND: drop", "F_ROUND: create", "F_GONE: drop"}},

    {"ExceptionMessagesWithQuotes",
     R"(
CREATE EXCEPTION E_STOCK 'no stock';
CREATE EXCEPTION E_GONE 'bye';
)",
     R"(
CREATE EXCEPTION E_STOCK 'it''s out of stock';
CREATE EXCEPTION E_PRICE 'can''t sell at ''0''';
)",
     "",
     nullptr,
     {"E_GONE: drop", "E_PRICE: create", "E_STOCK: alter"}},

    // Two views that read each other: the server cannot drop either while
    // the other reads it, so one reads nothing first.
    {"ViewsThatReadEachOther",
     R"(
CREATE VIEW V1 AS SELECT ID FROM ITEMS;
CREATE VIEW V2 AS SELECT ID FROM V1;
ALTER VIEW V1 AS SELECT ID FROM V2;
)",
     R"(
CREATE VIEW V1 AS SELECT ID FROM ITEMS;
)",
     "",
     nullptr,
     {"V1: alter", "V2: drop", "V1: drop", "V1: create"}},

    // The store's counter goes on from where it is, whatever the reference's;
    // a new one starts where the reference's was declared to start.
    {"GeneratorKeepsItsValue",
     R"(
CREATE GENERATOR G_ITEMS;
SET GENERATOR G_ITEMS TO 1234;
CREATE GENERATOR G_OLD;
)",
     R"(
CREATE GENERATOR G_ITEMS;
SET GENERATOR G_ITEMS TO 7;
CREATE SEQUENCE G_NEW START WITH 50;
)",
     "",
     "SELECT GEN_ID(G_ITEMS, 0) FROM RDB$DATABASE",
     {"G_NEW: create", "G_OLD: drop"},
     30},
};

class BodyUpdate : public testsupport::UpdaterRun, public testing::WithParamInterface<BodyCase> {};

}  // namespace

TEST_P(BodyUpdate, LiveReadsLikeTheReferenceAndASecondRunDoesNothing) {
    const BodyCase& c = GetParam();
    SKIP_BEFORE_FIREBIRD(c.since, c.name);
    MakePdv(std::string(kShop) + c.live + c.both, std::string(kShop) + c.reference + c.both);
    const std::string live = pdvLive().string();
    const std::string shopQuery = "SELECT ID || '|' || NAME || '|' || QTY FROM ITEMS ORDER BY ID";
    const std::string shopBefore = Rows(live, shopQuery);
    const std::string rowsBefore = c.rows ? Rows(live, c.rows) : "";
    ASSERT_NE(testsupport::IsqlExtract(live), testsupport::IsqlExtract(pdvReference().string()));

    env = "ATUALIZA_SAFETY_COPY=0";
    RunResult first = Run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string log1 = ReadFile(log().string());
    EXPECT_EQ(Count(log1, "< Script executed succesfully! >"), 1) << log1;
    size_t at = 0;
    for (const char* caption : c.logged) {
        const std::string line = std::string("< Exec SQL >: ") + caption;
        do at = log1.find(line, at + 1);
        while (at != std::string::npos && !std::isspace(static_cast<unsigned char>(log1[at + line.size()])));
        ASSERT_NE(at, std::string::npos) << caption << "\n" << log1;
    }
    EXPECT_EQ(testsupport::IsqlExtract(live), testsupport::IsqlExtract(pdvReference().string())) << log1;
    EXPECT_EQ(Rows(live, shopQuery), shopBefore);
    if (c.rows) {
        EXPECT_EQ(Rows(live, c.rows), rowsBefore);
    }

    std::filesystem::remove(log());
    RunResult second = Run({"-s"});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string log2 = ReadFile(log().string());
    EXPECT_EQ(Count(log2, "< Exec SQL >"), 0) << log2;
}

INSTANTIATE_TEST_SUITE_P(Stores, BodyUpdate, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BodyCase>& i) { return std::string(i.param.name); });

namespace {

class SourceMargins : public testsupport::UpdaterRun {};

}  // namespace

// A source keeps the blanks and line breaks the reference stores around it:
// Firebird 2.5 stores the text after AS as it was sent, and the live database
// must read like the reference under isql -x. Whitespace alone never makes a
// body differ: the second run does nothing.
TEST_F(SourceMargins, CreatedBodiesStoreWhatTheReferenceStores) {
    const std::string table = "CREATE TABLE T (A INTEGER);";
    MakePdv(table, table);
    // Sent as they stand, not through a script runner that trims statements.
    for (const char* statement :
         {"CREATE VIEW V (A) AS\n  SELECT A FROM T",
          "CREATE PROCEDURE P RETURNS (X INTEGER) AS\n\tDECLARE VARIABLE Y INTEGER;\nBEGIN\n  X = 1;\n  SUSPEND;\nEND\n\n ",
          "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS\nBEGIN\n  NEW.A = COALESCE(NEW.A, 0);\nEND\n"})
        testsupport::RunStatement(pdvReference().string(), statement);
    RunTwiceConverging();
}
