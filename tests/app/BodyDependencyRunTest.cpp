// Changes under objects whose bodies use what changes: the updater must take
// the views, procedures, triggers, computed columns and checks out of the way
// in an order the server accepts, put them back afterwards, keep every row,
// and find nothing left to do on the next run. Each case fails at the server
// when a dependency read from a body is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

namespace {

struct BodyCase {
    const char* name;
    const char* live;
    const char* reference;
    const char* rows;  // a query whose answer the update must not change
    // An object no statement of the update may touch; null: none.
    const char* untouched = nullptr;
    // The Firebird the case needs (30 for functions and packages).
    int since = 25;
};

class BodyDependencyRun : public testsupport::UpdaterRun, public testing::WithParamInterface<BodyCase> {};

const BodyCase kCases[] = {
    {"ColumnTypeChangeUnderAViewAProcedureAndATrigger",
     R"(
CREATE TABLE STOCK (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, NAME VARCHAR(20));
CREATE VIEW V_STOCK (ID, QTY) AS SELECT ID, QTY FROM STOCK WHERE QTY > 0;
SET TERM ^ ;
CREATE PROCEDURE P_TOTAL RETURNS (R BIGINT) AS
BEGIN
  SELECT SUM(QTY) FROM STOCK INTO :R;
  SUSPEND;
END^
CREATE TRIGGER TR_STOCK_BI FOR STOCK ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.QTY IS NULL) THEN NEW.QTY = 0;
END^
SET TERM ; ^
INSERT INTO STOCK VALUES (1, 5, 'pão');
INSERT INTO STOCK VALUES (2, NULL, 'café');
)",
     R"(
CREATE TABLE STOCK (ID INTEGER NOT NULL PRIMARY KEY, QTY BIGINT, NAME VARCHAR(20));
CREATE VIEW V_STOCK (ID, QTY) AS SELECT ID, QTY FROM STOCK WHERE QTY > 0;
SET TERM ^ ;
CREATE PROCEDURE P_TOTAL RETURNS (R BIGINT) AS
BEGIN
  SELECT SUM(QTY) FROM STOCK INTO :R;
  SUSPEND;
END^
CREATE TRIGGER TR_STOCK_BI FOR STOCK ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.QTY IS NULL) THEN NEW.QTY = 0;
END^
SET TERM ; ^
)",
     "SELECT ID || '|' || COALESCE(QTY, '-') || '|' || NAME FROM STOCK ORDER BY ID"},

    {"DroppedColumnThatTheReferencesProcedureNoLongerReads",
     R"(
CREATE TABLE CLIENTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30), FAX VARCHAR(20));
SET TERM ^ ;
CREATE PROCEDURE P_CONTACT (P_ID INTEGER) RETURNS (R VARCHAR(60)) AS
BEGIN
  SELECT NAME || ' ' || COALESCE(FAX, '') FROM CLIENTS WHERE ID = :P_ID INTO :R;
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO CLIENTS VALUES (1, 'Ana', '555');
)",
     R"(
CREATE TABLE CLIENTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30));
SET TERM ^ ;
CREATE PROCEDURE P_CONTACT (P_ID INTEGER) RETURNS (R VARCHAR(60)) AS
BEGIN
  SELECT NAME FROM CLIENTS WHERE ID = :P_ID INTO :R;
  SUSPEND;
END^
SET TERM ; ^
)",
     "SELECT ID || '|' || NAME FROM CLIENTS ORDER BY ID"},

    {"ProcedureWhoseParametersChangeWhileTwoOthersCallIt",
     R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);
SET TERM ^ ;
CREATE PROCEDURE P_BASE (A INTEGER) RETURNS (R INTEGER) AS
BEGIN
  R = A * 2;
  SUSPEND;
END^
CREATE PROCEDURE P_CALLS RETURNS (R INTEGER) AS
BEGIN
  EXECUTE PROCEDURE P_BASE 1 RETURNING_VALUES :R;
END^
CREATE PROCEDURE P_SELECTS RETURNS (R INTEGER) AS
BEGIN
  FOR SELECT R FROM P_BASE(2) INTO :R DO SUSPEND;
END^
SET TERM ; ^
INSERT INTO T VALUES (1, 10);
)",
     R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);
SET TERM ^ ;
CREATE PROCEDURE P_BASE (A INTEGER, B INTEGER) RETURNS (R INTEGER, S INTEGER) AS
BEGIN
  R = A * B;
  S = A + B;
  SUSPEND;
END^
CREATE PROCEDURE P_CALLS RETURNS (R INTEGER) AS
DECLARE VARIABLE S INTEGER;
BEGIN
  EXECUTE PROCEDURE P_BASE 1, 3 RETURNING_VALUES :R, :S;
END^
CREATE PROCEDURE P_SELECTS RETURNS (R INTEGER) AS
BEGIN
  FOR SELECT S FROM P_BASE(2, 3) INTO :R DO SUSPEND;
END^
SET TERM ; ^
)",
     "SELECT ID || '|' || V FROM T ORDER BY ID"},

    {"ComputedColumnReadingAnotherTable",
     R"(
CREATE TABLE PRICES (ID INTEGER NOT NULL PRIMARY KEY, PRICE INTEGER);
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, PRICE_ID INTEGER, QTY INTEGER,
  TOTAL COMPUTED BY (QTY * (SELECT P.PRICE FROM PRICES P WHERE P.ID = ITEMS.PRICE_ID)));
INSERT INTO PRICES VALUES (1, 7);
INSERT INTO ITEMS (ID, PRICE_ID, QTY) VALUES (1, 1, 3);
)",
     R"(
CREATE TABLE PRICES (ID INTEGER NOT NULL PRIMARY KEY, PRICE NUMERIC(15,2));
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, PRICE_ID INTEGER, QTY INTEGER,
  TOTAL COMPUTED BY (QTY * (SELECT P.PRICE FROM PRICES P WHERE P.ID = ITEMS.PRICE_ID)));
)",
     "SELECT I.ID || '|' || I.PRICE_ID || '|' || I.QTY || '|' || CAST(P.PRICE AS INTEGER) FROM ITEMS I "
     "JOIN PRICES P ON P.ID = I.PRICE_ID ORDER BY I.ID"},

    {"CheckConstraintCallingAGeneratorThatTheReferenceReplaces",
     R"(
CREATE GENERATOR G_OLD;
CREATE TABLE TICKETS (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER,
  CONSTRAINT CHK_TICKETS_N CHECK (N <= GEN_ID(G_OLD, 0) + 1000));
INSERT INTO TICKETS VALUES (1, 10);
)",
     R"(
CREATE GENERATOR G_NEW;
CREATE TABLE TICKETS (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER,
  CONSTRAINT CHK_TICKETS_N CHECK (N <= GEN_ID(G_NEW, 0) + 1000));
)",
     "SELECT ID || '|' || N FROM TICKETS ORDER BY ID"},

    // A PSQL function takes a second argument: the computed column and the
    // check that call it with one must go first and come back calling it
    // with two.
    {"FunctionWithANewArgumentUnderAComputedColumnAndACheck",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_PRICE (Q INTEGER, K INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN Q * K;
END^
SET TERM ; ^
CREATE TABLE SALES (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER,
  TOTAL COMPUTED BY (F_PRICE(QTY, 3)),
  CONSTRAINT CHK_SALES_QTY CHECK (F_PRICE(QTY, 1) >= 0));
INSERT INTO SALES (ID, QTY) VALUES (1, 4);
)",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_PRICE (Q INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN Q * 2;
END^
SET TERM ; ^
CREATE TABLE SALES (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER,
  TOTAL COMPUTED BY (F_PRICE(QTY)),
  CONSTRAINT CHK_SALES_QTY CHECK (F_PRICE(QTY) >= 0));
)",
     "SELECT ID || '|' || QTY FROM SALES ORDER BY ID", nullptr, 30},

    // A function whose result type and argument change while a procedure
    // and a trigger call it, and a procedure whose output changes under a
    // function that selects from it.
    {"FunctionCalledByAProcedureAndATriggerChanges",
     R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V BIGINT);
SET TERM ^ ;
CREATE FUNCTION F_NEXT (A BIGINT) RETURNS BIGINT DETERMINISTIC AS
BEGIN
  RETURN A + 2;
END^
CREATE PROCEDURE P_SRC RETURNS (R BIGINT) AS
BEGIN
  R = 5;
  SUSPEND;
END^
CREATE FUNCTION F_SUM RETURNS BIGINT AS
DECLARE S BIGINT;
BEGIN
  SELECT SUM(R) FROM P_SRC INTO :S;
  RETURN S;
END^
CREATE PROCEDURE P_CALL RETURNS (R BIGINT) AS
BEGIN
  R = F_NEXT(2);
  SUSPEND;
END^
CREATE TRIGGER TR_T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.V = F_NEXT(NEW.V);
END^
SET TERM ; ^
INSERT INTO T (ID, V) VALUES (1, 10);
)",
     R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V BIGINT);
SET TERM ^ ;
CREATE FUNCTION F_NEXT (A INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN A + 1;
END^
CREATE PROCEDURE P_SRC RETURNS (R INTEGER) AS
BEGIN
  R = 4;
  SUSPEND;
END^
CREATE FUNCTION F_SUM RETURNS INTEGER AS
DECLARE S INTEGER;
BEGIN
  SELECT SUM(R) FROM P_SRC INTO :S;
  RETURN S;
END^
CREATE PROCEDURE P_CALL RETURNS (R INTEGER) AS
BEGIN
  R = F_NEXT(1);
  SUSPEND;
END^
CREATE TRIGGER TR_T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.V = F_NEXT(NEW.V);
END^
SET TERM ; ^
)",
     "SELECT ID || '|' || V FROM T ORDER BY ID", nullptr, 30},

    // A function the reference adds, used by a new computed column and a new
    // view, and one it no longer has, still called by a procedure and a
    // trigger that stop calling it.
    {"FunctionCreatedAndFunctionRemoved",
     R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);
SET TERM ^ ;
CREATE FUNCTION F_OLD (A INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN A;
END^
CREATE PROCEDURE P_USE RETURNS (R INTEGER) AS
BEGIN
  R = F_OLD(1);
  SUSPEND;
END^
CREATE TRIGGER TR_T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.V = F_OLD(NEW.V);
END^
SET TERM ; ^
INSERT INTO T (ID, V) VALUES (1, 10);
)",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_NEW (A INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN A * 3;
END^
SET TERM ; ^
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W COMPUTED BY (F_NEW(V)));
SET TERM ^ ;
CREATE PROCEDURE P_USE RETURNS (R INTEGER) AS
BEGIN
  R = 1;
  SUSPEND;
END^
CREATE TRIGGER TR_T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.V = COALESCE(NEW.V, 0);
END^
SET TERM ; ^
CREATE VIEW V_T (ID, W) AS SELECT ID, F_NEW(V) FROM T;
)",
     "SELECT ID || '|' || V FROM T ORDER BY ID", nullptr, 30},

    // A header that gains a routine, which a new procedure calls, while a
    // computed column, a check and a trigger call the routine it had: they
    // are released, the header is declared again, and they come back.
    {"PackageHeaderGainsARoutineUsedByANewProcedure",
     R"(
SET TERM ^ ;
CREATE PACKAGE PK AS
BEGIN
  FUNCTION TWICE (A INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PK AS
BEGIN
  FUNCTION TWICE (A INTEGER) RETURNS INTEGER AS
  BEGIN
    RETURN A * 2;
  END
END^
SET TERM ; ^
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W COMPUTED BY (PK.TWICE(V)),
  CONSTRAINT CHK_T_V CHECK (PK.TWICE(V) < 1000));
SET TERM ^ ;
CREATE TRIGGER TR_T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.V = COALESCE(NEW.V, PK.TWICE(0));
END^
SET TERM ; ^
COMMENT ON FUNCTION PK.TWICE IS 'doubles';
INSERT INTO T (ID, V) VALUES (1, 10);
INSERT INTO T (ID, V) VALUES (2, 20);
)",
     R"(
SET TERM ^ ;
CREATE PACKAGE PK AS
BEGIN
  FUNCTION TWICE (A INTEGER) RETURNS INTEGER;
  PROCEDURE ADD_ROW (A INTEGER);
END^
SET TERM ; ^
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W COMPUTED BY (PK.TWICE(V)),
  CONSTRAINT CHK_T_V CHECK (PK.TWICE(V) < 1000));
SET TERM ^ ;
CREATE PACKAGE BODY PK AS
BEGIN
  FUNCTION TWICE (A INTEGER) RETURNS INTEGER AS
  BEGIN
    RETURN A * 2;
  END
  PROCEDURE ADD_ROW (A INTEGER) AS
  BEGIN
    INSERT INTO T (ID, V) VALUES (:A, :A);
  END
END^
CREATE TRIGGER TR_T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.V = COALESCE(NEW.V, PK.TWICE(0));
END^
CREATE PROCEDURE P_NEW (A INTEGER) AS
BEGIN
  EXECUTE PROCEDURE PK.ADD_ROW(A);
END^
SET TERM ; ^
COMMENT ON FUNCTION PK.TWICE IS 'doubles';
COMMENT ON PROCEDURE PK.ADD_ROW IS 'adds';
)",
     "SELECT ID || '|' || V || '|' || W FROM T ORDER BY ID", nullptr, 30},

    // Only the body changes: what calls the package is left alone.
    {"PackageBodyOnlyChanges",
     R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);
SET TERM ^ ;
CREATE PACKAGE PK AS
BEGIN
  FUNCTION CALC (A INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PK AS
BEGIN
  FUNCTION CALC (A INTEGER) RETURNS INTEGER AS
  BEGIN
    RETURN A + 1;
  END
END^
CREATE PROCEDURE P_USE RETURNS (R INTEGER) AS
BEGIN
  SELECT MAX(PK.CALC(V)) FROM T INTO :R;
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO T (ID, V) VALUES (1, 10);
)",
     R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);
SET TERM ^ ;
CREATE PACKAGE PK AS
BEGIN
  FUNCTION CALC (A INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PK AS
BEGIN
  FUNCTION CALC (A INTEGER) RETURNS INTEGER AS
    DECLARE M INTEGER;
  BEGIN
    SELECT MAX(V) FROM T INTO :M;
    RETURN A + COALESCE(M, 0);
  END
END^
CREATE PROCEDURE P_USE RETURNS (R INTEGER) AS
BEGIN
  SELECT MAX(PK.CALC(V)) FROM T INTO :R;
  SUSPEND;
END^
SET TERM ; ^
)",
     "SELECT ID || '|' || V FROM T ORDER BY ID", "P_USE", 30},

    // A function the reference moves into a package: its callers, a
    // procedure and a computed column, call the packaged one afterwards.
    {"FunctionReplacedByAPackagedOne",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_CALC (A INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN A * 3;
END^
SET TERM ; ^
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W COMPUTED BY (F_CALC(V)));
SET TERM ^ ;
CREATE PROCEDURE P_USE RETURNS (R INTEGER) AS
BEGIN
  R = F_CALC(1);
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO T (ID, V) VALUES (1, 10);
)",
     R"(
SET TERM ^ ;
CREATE PACKAGE PK AS
BEGIN
  FUNCTION CALC (A INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PK AS
BEGIN
  FUNCTION CALC (A INTEGER) RETURNS INTEGER AS
  BEGIN
    RETURN A * 3;
  END
END^
SET TERM ; ^
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W COMPUTED BY (PK.CALC(V)));
SET TERM ^ ;
CREATE PROCEDURE P_USE RETURNS (R INTEGER) AS
BEGIN
  R = PK.CALC(1);
  SUSPEND;
END^
SET TERM ; ^
)",
     "SELECT ID || '|' || V || '|' || W FROM T ORDER BY ID", nullptr, 30},
};

}  // namespace

TEST_P(BodyDependencyRun, OneRunReachesTheReferenceKeepingRowsAndTheNextDoesNothing) {
    const BodyCase& c = GetParam();
    SKIP_BEFORE_FIREBIRD(c.since, c.name);
    MakePdv(c.live, c.reference);
    const std::string live = pdvLive().string();
    const std::string rowsBefore = testsupport::Rows(live, c.rows);
    ASSERT_NE(rowsBefore, "");

    testsupport::RunResult first = Run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string log1 = testsupport::ReadFile(log().string());
    EXPECT_NE(log1.find("< Script executed succesfully! >"), std::string::npos) << log1;
    EXPECT_EQ(testsupport::IsqlExtract(live), testsupport::IsqlExtract(pdvReference().string())) << log1;
    EXPECT_EQ(testsupport::Rows(live, c.rows), rowsBefore);
    if (c.untouched) {
        const std::string touched = std::string("< Exec SQL >: ") + c.untouched + ":";
        EXPECT_EQ(log1.find(touched), std::string::npos) << log1;
    }

    std::filesystem::remove(log());
    testsupport::RunResult second = Run({"-s"});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string log2 = testsupport::ReadFile(log().string());
    EXPECT_EQ(testsupport::Count(log2, "< Exec SQL >"), 0) << log2;
}

INSTANTIATE_TEST_SUITE_P(Changes, BodyDependencyRun, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
