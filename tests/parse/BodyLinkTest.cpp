// What a body uses becomes links: these are what lets the comparison drop a
// procedure, view or trigger before the column it reads changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/kinds/CtrData.h"
#include "engine/kinds/IdxData.h"
#include "tests/parse/ParseFixture.h"

using namespace dbc;
using parsetest::LinksOf;
using parsetest::ShopFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One procedure body and the links expected from it. The name becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores. The links are compared in order,
// and the lists are written alphabetically; an empty list demands that the body makes no link.
struct ProcCase {
    const char* name;
    const char* body;
    std::vector<std::string> links;
};

class ProcedureLinks : public ::testing::TestWithParam<ProcCase> {};

// The fixture is built inside the test, so each body starts with fresh objects. Every procedure
// gets an output R, which lets the bodies use :R without declaring it. Errors are checked as well,
// because a body that fails to parse may still deliver some links.
TEST_P(ProcedureLinks, BodyUsesBecomeLinks) {
    ShopFixture s;
    TPrcData* p = s.Procedure("P_UNDER_TEST", GetParam().body, {"R INTEGER"});
    EXPECT_THAT(s.Parse(p), ElementsAreArray(GetParam().links));
    EXPECT_THAT(s.Errors(), IsEmpty());
}

// Unqualified names are looked up from the inside out. In the correlated subquery ID becomes
// ORDERS.ID, although CUSTOMERS has an ID too, while CITY exists only in the outer table and
// becomes CUSTOMERS.CITY. A star links tables without columns, and the output AMOUNT of P_TOTALS
// gives only the procedure. A declared variable hides a generator of the same name. CTEs and
// derived tables make no link of their own, but the tables inside them do. TYPE OF COLUMN links
// the column without its table.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ProcedureLinks,
    ::testing::Values(
        ProcCase{"SelectReadsColumnsOfItsTable",
                 "BEGIN SELECT NAME FROM CUSTOMERS WHERE CITY = 'X' INTO :R; END",
                 {"CUSTOMERS", "CUSTOMERS.CITY", "CUSTOMERS.NAME"}},
        ProcCase{"AliasesAndJoinsResolveToTheirTables",
                 "BEGIN FOR SELECT C.NAME, TOTAL FROM CUSTOMERS C JOIN ORDERS O ON O.CUSTOMER_ID = C.ID "
                 "INTO :R DO SUSPEND; END",
                 {"CUSTOMERS", "CUSTOMERS.ID", "CUSTOMERS.NAME", "ORDERS", "ORDERS.CUSTOMER_ID", "ORDERS.TOTAL"}},
        ProcCase{"StarLinksEveryTableWithoutField",
                 "BEGIN FOR SELECT * FROM CUSTOMERS, ORDERS INTO :R DO EXIT; END",
                 {"CUSTOMERS", "ORDERS"}},
        ProcCase{"QualifiedStarLinksOnlyItsTable",
                 "BEGIN FOR SELECT O.* FROM CUSTOMERS C, ORDERS O INTO :R DO EXIT; END",
                 {"CUSTOMERS", "ORDERS"}},
        ProcCase{"CorrelatedSubqueryReachesTheOuterTable",
                 "BEGIN SELECT COUNT(*) FROM CUSTOMERS WHERE EXISTS (SELECT 1 FROM ORDERS O "
                 "WHERE O.CUSTOMER_ID = ID AND CITY = 'X') INTO :R; END",
                 {"CUSTOMERS", "CUSTOMERS.CITY", "ORDERS", "ORDERS.CUSTOMER_ID", "ORDERS.ID"}},
        ProcCase{"SubqueryInTheSelectListSeesTheOuterTables",
                 "BEGIN SELECT (SELECT MAX(TOTAL) FROM ORDERS WHERE CUSTOMER_ID = C.ID) FROM CUSTOMERS C "
                 "INTO :R; END",
                 {"CUSTOMERS", "CUSTOMERS.ID", "ORDERS", "ORDERS.CUSTOMER_ID", "ORDERS.TOTAL"}},
        ProcCase{"DmlTargetsAndTheirColumns",
                 "BEGIN INSERT INTO ORDERS (ID, TOTAL) VALUES (GEN_ID(G_ORDERS, 1), 0); "
                 "UPDATE ITEMS SET QTY = QTY + 1 WHERE ORDER_ID = 5; DELETE FROM CUSTOMERS WHERE CITY IS NULL; END",
                 {"CUSTOMERS", "CUSTOMERS.CITY", "G_ORDERS", "ITEMS", "ITEMS.ORDER_ID", "ITEMS.QTY", "ORDERS",
                  "ORDERS.ID", "ORDERS.TOTAL"}},
        ProcCase{
            "UpdateOrInsertAndMerge",
            "BEGIN UPDATE OR INSERT INTO CUSTOMERS (ID, NAME) VALUES (1, 'A') MATCHING (ID); "
            "MERGE INTO ORDERS O USING ITEMS I ON O.ID = I.ORDER_ID "
            "WHEN MATCHED THEN UPDATE SET TOTAL = I.PRICE WHEN NOT MATCHED THEN INSERT (ID) VALUES (I.ORDER_ID); END",
            {"CUSTOMERS", "CUSTOMERS.ID", "CUSTOMERS.NAME", "ITEMS", "ITEMS.ORDER_ID", "ITEMS.PRICE", "ORDERS",
             "ORDERS.ID", "ORDERS.TOTAL"}},
        ProcCase{"ProceduresExceptionsGeneratorsAndFunctions",
                 "BEGIN EXECUTE PROCEDURE P_TOTALS 1 RETURNING_VALUES :R; "
                 "IF (R IS NULL) THEN EXCEPTION E_NO_STOCK; R = F_ROUND(R) + G_ORDERS; "
                 "WHEN EXCEPTION E_NO_STOCK DO R = 0; END",
                 {"E_NO_STOCK", "F_ROUND", "G_ORDERS", "P_TOTALS"}},
        ProcCase{"SelectableProcedureOutputsAreItsFields",
                 "BEGIN FOR SELECT AMOUNT FROM P_TOTALS(1) INTO :R DO SUSPEND; END",
                 {"P_TOTALS"}},
        ProcCase{"DeclaredVariableIsNoGenerator",
                 "DECLARE VARIABLE G_ORDERS INTEGER; BEGIN G_ORDERS = 1; R = G_ORDERS; END",
                 {}},
        ProcCase{"SystemTablesAreNeverLinked", "BEGIN SELECT RDB$RELATION_ID FROM RDB$DATABASE INTO :R; END", {}},
        ProcCase{"NextValueForLinksTheGeneratorInAQueryToo",
                 "BEGIN SELECT NEXT VALUE FOR G_ORDERS FROM RDB$DATABASE INTO :R; R = NEXT VALUE FOR G_ORDERS; END",
                 {"G_ORDERS"}},
        ProcCase{"PlanIndicesAreLinked",
                 "BEGIN SELECT ID FROM ORDERS WHERE CUSTOMER_ID = 1 PLAN (ORDERS INDEX (IX_ORDERS_CUST)) INTO :R; END",
                 {"IX_ORDERS_CUST", "ORDERS", "ORDERS.CUSTOMER_ID", "ORDERS.ID"}},
        ProcCase{"ReservedWordsThatFirebirdAllowsAsColumnNames",
                 "BEGIN SELECT TYPE FROM ITEMS WHERE ITEMS.TYPE = 1 INTO :R; END",
                 {"ITEMS", "ITEMS.TYPE"}},
        ProcCase{"CursorsCtesAndDerivedTables",
                 "DECLARE C CURSOR FOR (SELECT NAME FROM CUSTOMERS); BEGIN OPEN C; FETCH C INTO :R; CLOSE C; "
                 "WITH X AS (SELECT CUSTOMER_ID FROM ORDERS) SELECT COUNT(*) FROM X INTO :R; "
                 "SELECT Q FROM (SELECT QTY AS Q FROM ITEMS) D INTO :R; END",
                 {"CUSTOMERS", "CUSTOMERS.NAME", "ITEMS", "ITEMS.QTY", "ORDERS", "ORDERS.CUSTOMER_ID"}},
        ProcCase{"BuiltInFunctionsAndCase",
                 "BEGIN SELECT CASE WHEN STATUS = 'O' THEN COALESCE(TOTAL, 0) ELSE 0 END, "
                 "SUBSTRING(STATUS FROM 1 FOR 1), TRIM(LEADING FROM STATUS), EXTRACT(YEAR FROM CURRENT_DATE), "
                 "DATEADD(1 DAY TO CURRENT_DATE), DATEDIFF(DAY, CURRENT_DATE, CURRENT_DATE), "
                 "CAST(ID AS VARCHAR(10) CHARACTER SET UTF8), IIF(ID > 0, 1, 2) FROM ORDERS INTO :R; END",
                 {"ORDERS", "ORDERS.ID", "ORDERS.STATUS", "ORDERS.TOTAL"}},
        ProcCase{"ExecuteStatementTextIsNotLinked",
                 "BEGIN EXECUTE STATEMENT 'SELECT NAME FROM CUSTOMERS' WITH AUTONOMOUS TRANSACTION INTO :R; END",
                 {}},
        ProcCase{"DomainTypedVariableAndTypeOfColumn",
                 "DECLARE VARIABLE M D_MONEY; DECLARE VARIABLE Q TYPE OF COLUMN ITEMS.QTY; BEGIN M = 0; END",
                 {"D_MONEY", "ITEMS.QTY"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The extraction reads bodies under the structure's default server version,
// which leaves OPEN, FETCH, CLOSE, CROSS, USING and ROWS unreserved; a body
// written for a newer server must read the same under every version.
TEST(ProcedureLinks, KeywordsAnOlderVersionLeavesUnreservedStillReadAsKeywords) {
    for (TIBSQLServerVersionType version : {st_FireBird_15, st_Firebird_25, st_Firebird_30}) {
        SCOPED_TRACE(version);
        // A new fixture for each version, so that links found under one version cannot hide their
        // absence under the next. The version has to be set on the parser before Parse is called.
        ShopFixture s;
        s.parser.IBServerOptions().SQLServerVersion = version;
        // The keywords stand where a name could also stand. In ORDERS USING ITEMS and CUSTOMERS
        // ROWS 1 the word follows a table without an alias, so a parser that takes it for a plain
        // identifier would read it as the alias and lose its place in the statement.
        TPrcData* p = s.Procedure(
            "P_WORDS",
            "DECLARE C CURSOR FOR (SELECT NAME FROM CUSTOMERS); BEGIN OPEN C; FETCH C INTO :R; CLOSE C; "
            "FOR SELECT O.TOTAL FROM ORDERS O CROSS JOIN ITEMS I ROWS 1 INTO :R DO SUSPEND; "
            "MERGE INTO ORDERS USING ITEMS ON ORDERS.ID = ITEMS.ORDER_ID WHEN MATCHED THEN UPDATE SET STATUS = 'X'; "
            "DELETE FROM CUSTOMERS ROWS 1; SELECT QTY FROM ITEMS ORDER BY PRICE ROWS 2 TO 3 INTO :R; END",
            {"R INTEGER"});
        // Tables and columns used by several statements are listed once: ORDERS is read by the FOR
        // SELECT and changed by the MERGE, but appears a single time.
        EXPECT_THAT(s.Parse(p), ElementsAre("CUSTOMERS", "CUSTOMERS.NAME", "ITEMS", "ITEMS.ORDER_ID", "ITEMS.PRICE",
                                            "ITEMS.QTY", "ORDERS", "ORDERS.ID", "ORDERS.STATUS", "ORDERS.TOTAL"));
        EXPECT_THAT(s.Errors(), IsEmpty());
    }
}

// NEW and OLD stand for a row of the trigger's own table, so NEW.ID and OLD.TOTAL resolve to
// columns of ORDERS. Only the columns are linked, not the table itself, and NEW.ID, used twice,
// gives one link.
TEST(TriggerLinks, NewAndOldColumnsLinkTheTriggerToItsTable) {
    ShopFixture s;
    TTrgData* t = s.Trigger("ORDERS_BI", "ORDERS",
                            "AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_ORDERS, 1); "
                            "NEW.TOTAL = OLD.TOTAL; END");
    EXPECT_THAT(s.Parse(t), ElementsAre("G_ORDERS", "ORDERS.ID", "ORDERS.TOTAL"));
    EXPECT_THAT(s.Errors(), IsEmpty());
}

// A procedure has no table whose row NEW could name, so this is reported and not skipped. The
// message begins with the kind and name of the object, which is how an error is traced to its
// body.
TEST(TriggerLinks, NewOutsideATriggerIsAnError) {
    ShopFixture s;
    TPrcData* p = s.Procedure("P_BAD", "BEGIN NEW.ID = 1; END");
    s.Parse(p);
    // Stops the test when the count is wrong, because the next line reads element 0.
    ASSERT_EQ(s.Errors().size(), 1u);
    EXPECT_EQ(s.Errors()[0], "Procedure P_BAD: NEW./OLD. context variable is not into trigger body.");
}

// The body reaches its own name in both ways, by EXECUTE PROCEDURE and as a table in FROM. Neither
// may produce a link.
TEST(ProcedureLinksSelf, ARecursiveProcedureDoesNotDependOnItself) {
    ShopFixture s;
    TPrcData* p = s.Procedure("P_REC", "BEGIN EXECUTE PROCEDURE P_REC; FOR SELECT R FROM P_REC INTO :R DO EXIT; END",
                              {"R INTEGER"});
    EXPECT_THAT(s.Parse(p), IsEmpty());
}

// D_MONEY does not appear in the view's text; it is the domain behind a column of ORDERS. Views
// get this additional link, while a procedure that reads the same TOTAL does not, as the expected
// lists above show.
TEST(ViewLinks, ViewReadingAColumnDependsOnTheDomainsOfItsTable) {
    ShopFixture s;
    TViwData* v = s.View("V_TOTALS", "SELECT O.ID, O.TOTAL FROM ORDERS O", {"ID", "TOTAL"});
    EXPECT_THAT(s.Parse(v), ElementsAre("D_MONEY", "ORDERS", "ORDERS.ID", "ORDERS.TOTAL"));
}

// Each half of the union resolves names against its own FROM: ID in the second half is
// CUSTOMERS.ID, not ORDERS.ID. The 1 in ORDER BY is a column position and links nothing.
TEST(ViewLinks, UnionsGroupingAndOrdering) {
    ShopFixture s;
    TViwData* v = s.View("V_U",
                         "SELECT CUSTOMER_ID, SUM(TOTAL) FROM ORDERS GROUP BY CUSTOMER_ID HAVING SUM(TOTAL) > 0 "
                         "UNION ALL SELECT ID, 0 FROM CUSTOMERS ORDER BY 1 DESC NULLS LAST",
                         {"A", "B"});
    EXPECT_THAT(s.Parse(v),
                ElementsAre("CUSTOMERS", "CUSTOMERS.ID", "D_MONEY", "ORDERS", "ORDERS.CUSTOMER_ID", "ORDERS.TOTAL"));
    EXPECT_THAT(s.Errors(), IsEmpty());
}

// PRICE and QTY carry no table name and also exist in ITEMS. They must resolve to LINES, the table
// that holds the computed column. Parse is given the column, so the links are those of AMOUNT and
// not of the whole table.
TEST(ExpressionLinks, ComputedColumnReadsItsOwnTableAndCallsAFunction) {
    ShopFixture s;
    TTblData* t =
        s.fx.Table(s.Objs(), "LINES", {"PRICE INTEGER", "QTY INTEGER", "AMOUNT COMPUTED BY (F_ROUND(PRICE * QTY))"});
    TFldData* amount = t->FieldByName("AMOUNT");
    EXPECT_THAT(s.Parse(amount), ElementsAre("F_ROUND", "LINES.PRICE", "LINES.QTY"));
}

TEST(ExpressionLinks, CheckConstraintAndExpressionIndexReadTheirTable) {
    ShopFixture s;
    // The list that holds column names for a key constraint carries the condition here, since a
    // check has no column list of its own.
    TCtrData* c = s.fx.Constraint(s.Objs(), ctCheck, "CHK_QTY", "ITEMS", {"(QTY > 0 AND PRICE >= 0)"});
    EXPECT_THAT(s.Parse(c), ElementsAre("ITEMS.PRICE", "ITEMS.QTY"));
    // Created without columns, because an expression index keeps its expression in Body, which is
    // set before parsing.
    TIdxData* x = s.fx.Index(s.Objs(), "IX_UPPER_NAME", "CUSTOMERS", {});
    x->Body = "(UPPER(NAME))";
    EXPECT_THAT(s.Parse(x), ElementsAre("CUSTOMERS.NAME"));
}

// Both expressions of the domain are read. VALUE stands for the value being checked and is no
// column, so the only link comes from the generator in the default.
TEST(ExpressionLinks, DomainCheckAndDefaultAreRead) {
    ShopFixture s;
    TDmnData* d = s.fx.Domain(s.Objs(), "D_CODE", "INTEGER");
    d->Data().CheckDef = "(VALUE > 0)";
    d->Data().FDefValue = "GEN_ID(G_ORDERS, 0)";
    EXPECT_THAT(s.Parse(d), ElementsAre("G_ORDERS"));
    EXPECT_THAT(s.Errors(), IsEmpty());
}

// One parser reads every body of an extraction. An error in one body must not
// cost the bodies after it the links to the columns they read.
TEST(ErrorIsolation, AnErrorInOneBodyKeepsTheNextBodysColumnLinks) {
    ShopFixture s;
    TPrcData* bad = s.Procedure("P_BAD", "BEGIN SELECT FROM WHERE; END");
    TPrcData* good = s.Procedure("P_GOOD", "BEGIN SELECT NAME FROM CUSTOMERS INTO :R; END", {"R INTEGER"});
    s.Parse(bad);
    // The first body must really have failed, otherwise the check on the second one would prove
    // nothing.
    ASSERT_FALSE(s.Errors().empty());
    // CUSTOMERS.NAME is the link that matters here. Whatever the parser remembers about an error
    // has to be cleared before the next body, or only the table would be linked.
    EXPECT_THAT(s.Parse(good), ElementsAre("CUSTOMERS", "CUSTOMERS.NAME"));
    ASSERT_EQ(s.events.size(), 1u) << "only the first error is raised as the event";
    EXPECT_THAT(s.events[0], ::testing::StartsWith("Procedure P_BAD: "));
}

// The counterpart to the test above. The error comes before the SELECT, and the parser still goes
// on far enough to find CUSTOMERS, but NAME is not linked because the error is in the same body.
// Links from a faulty body are therefore complete at most for tables, not for columns.
TEST(ErrorIsolation, ABodyWithAnErrorOfItsOwnLinksOnlyItsTables) {
    ShopFixture s;
    TPrcData* p = s.Procedure("P_HALF", "BEGIN R = ); SELECT NAME FROM CUSTOMERS INTO :R; END", {"R INTEGER"});
    EXPECT_THAT(s.Parse(p), ElementsAre("CUSTOMERS"));
}
