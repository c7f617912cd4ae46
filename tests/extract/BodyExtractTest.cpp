// What the readers of external functions, views, generators, procedures,
// triggers and exceptions make of a real database, with the Firebird 3 rows
// (PSQL functions, packages) that belong to other kinds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/FncData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "tests/extract/ExtractFixture.h"
#include "tests/support/TempDir.h"

using namespace dbc;
using extracttest::ExtractRun;
using extracttest::Uses;

namespace {

// The tests below spell out names and bodies from this script, so a change here has to be made
// there too. SET TERM makes ^ the terminator, so that the semicolons inside PSQL bodies do not end
// a statement early. The script switches back to the semicolon at its end because
// kFirebird3Schema, which may be appended, starts with a statement that ends in one.
const char* const kSchema = R"(
CREATE DOMAIN D_NAME AS VARCHAR(40);
CREATE DOMAIN D_QTY AS INTEGER DEFAULT 1;
CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL, NAME D_NAME, CITY VARCHAR(30) CHARACTER SET WIN1252);
CREATE TABLE ITEMS (ID INTEGER NOT NULL, QTY D_QTY);
DECLARE EXTERNAL FUNCTION F_PAD CSTRING(20), INTEGER BY DESCRIPTOR RETURNS PARAMETER 1
  ENTRY_POINT 'pad' MODULE_NAME 'my_udf';
DECLARE EXTERNAL FUNCTION F_NOW RETURNS TIMESTAMP FREE_IT ENTRY_POINT 'now' MODULE_NAME 'my_udf';
DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf';
CREATE VIEW V_CUSTOMERS (ID, NAME, CITY) AS SELECT ID, NAME, CITY FROM CUSTOMERS;
COMMENT ON VIEW V_CUSTOMERS IS 'who';
CREATE VIEW V_BIG AS SELECT ID, QTY FROM ITEMS WHERE QTY > 10 WITH CHECK OPTION;
CREATE GENERATOR G_ITEMS;
SET GENERATOR G_ITEMS TO 42;
COMMENT ON GENERATOR G_ITEMS IS 'ids';
CREATE EXCEPTION E_STOCK 'It''s gone';
SET TERM ^;
CREATE PROCEDURE P_NAMES (ACITY TYPE OF COLUMN CUSTOMERS.CITY, ANAME VARCHAR(10) COLLATE UNICODE_CI,
  AQTY D_QTY = 2, ANOTE VARCHAR(10) CHARACTER SET WIN1252 = 'x')
RETURNS (ONAME D_NAME NOT NULL, OCOUNT INTEGER)
AS
BEGIN
  FOR SELECT NAME FROM CUSTOMERS WHERE CITY = :ACITY INTO :ONAME DO SUSPEND;
END^
CREATE TRIGGER ITEMS_BIU FOR ITEMS ACTIVE BEFORE INSERT OR UPDATE POSITION 3 AS
BEGIN
  NEW.QTY = COALESCE(NEW.QTY, 1);
END^
CREATE TRIGGER ITEMS_AD FOR ITEMS INACTIVE AFTER DELETE AS BEGIN END^
CREATE TRIGGER ON_CONNECT ACTIVE ON CONNECT POSITION 1 AS BEGIN END^
CREATE TRIGGER V_CUSTOMERS_BI FOR V_CUSTOMERS BEFORE INSERT AS BEGIN END^
SET TERM ;^
)";

// What came with Firebird 3.
const char* const kFirebird3Schema = R"(
CREATE SEQUENCE G_STEP INCREMENT BY 5;
SET TERM ^;
CREATE FUNCTION F_PSQL (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A + 1; END^
CREATE PACKAGE PK AS
BEGIN
  PROCEDURE P_NAMES (X INTEGER);
  FUNCTION F_ABS (X INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PK AS
BEGIN
  PROCEDURE P_NAMES (X INTEGER) AS BEGIN END
  FUNCTION F_ABS (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X; END
END^
CREATE TRIGGER T_DDL BEFORE CREATE TABLE AS BEGIN END^
CREATE TRIGGER T_DDL_MANY INACTIVE AFTER DROP MAPPING OR ALTER PROCEDURE OR CREATE EXCEPTION POSITION 2 AS
BEGIN
  IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'X') THEN EXIT;
END^
CREATE TRIGGER T_DDL_ANY AFTER ANY DDL STATEMENT AS BEGIN END^
SET TERM ;^
)";

// The class passes itself to its base as the template argument, so the base's suite setup finds
// Schema and Prepare here without virtual calls.
class ExtractBodies : public extracttest::SharedExtraction<ExtractBodies> {
public:
    // kSchema becomes a std::string first so that + joins text. The parentheses are needed because
    // + binds tighter than the conditional operator.
    static std::string Schema(const testsupport::TempDir&) {
        return std::string(kSchema) + (testsupport::EngineHas(30) ? kFirebird3Schema : "");
    }
    // Hides the empty Prepare of the base. The handler has to be in place before the single shared
    // run, as nothing is replayed later. Step messages are dropped and detailed ones are kept as
    // "text value/max", for example "ITEMS_AD 1/3".
    static void Prepare(ExtractRun& r) {
        r.ex.OnProgressUpdateEx = [](TObject*, bool detailed, const std::string& text, int value, int max) {
            if (detailed) detail.push_back(text + " " + std::to_string(value) + "/" + std::to_string(max));
        };
    }

protected:
    // Static because it is filled during suite setup, before any test object exists, and read
    // later by DetailedProgress.
    static inline std::vector<std::string> detail;
};

// Generated text breaks its lines with CRLF. Turning that into a bare \n lets the expected texts
// below stay readable.
std::string Lf(std::string s) { return ReplaceAll(std::move(s), CRLF, "\n"); }

}  // namespace

// The suite's single run happened in the setup, which stores its result without checking it. If
// this test fails, failures in the tests that read the shared structure may only follow from it.
// The run also has to close its connection, so those tests work from the structure alone.
TEST_F(ExtractBodies, RunsCleanly) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(run->errors, std::vector<std::string>{});
    EXPECT_FALSE(run->conn.Connected());
}

// The PSQL function is a function of its own kind beside the external ones,
// and the packaged one of the same name as an external function is neither.
TEST_F(ExtractBodies, ExternalFunctions) {
    TCustomObjs& o = run->Objs();
    if (testsupport::EngineHas(30)) {
        // Names keeps the order of the list, so this checks the sorting as well as the content.
        // The packaged F_ABS would show up as a second F_ABS.
        EXPECT_EQ(run->Names(o.Udf), (std::vector<std::string>{"F_ABS", "F_NOW", "F_PAD", "F_PSQL"}));
        // The lookup returns a general function object. The cast gives null if F_PSQL was read as
        // an external function, which the assertion below catches.
        auto* psql = dynamic_cast<TFncData*>(o.GetFunction("F_PSQL"));
        ASSERT_NE(psql, nullptr);
        EXPECT_EQ(Lf(psql->Def()), "CREATE FUNCTION F_PSQL(A INTEGER)\nRETURNS INTEGER\nAS\nBEGIN RETURN A + 1; END");
    } else {
        EXPECT_EQ(run->Names(o.Udf), (std::vector<std::string>{"F_ABS", "F_NOW", "F_PAD"}));
    }
    struct Case {
        const char* name;
        const char* def;
    } cases[] = {
        {"F_ABS",
         "DECLARE EXTERNAL FUNCTION F_ABS\nDOUBLE PRECISION\nRETURNS DOUBLE PRECISION BY VALUE\n"
         "ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'"},
        {"F_NOW", "DECLARE EXTERNAL FUNCTION F_NOW\nRETURNS TIMESTAMP FREE_IT\nENTRY_POINT 'now' MODULE_NAME 'my_udf'"},
        {"F_PAD",
         "DECLARE EXTERNAL FUNCTION F_PAD\nCSTRING(20), INTEGER BY DESCRIPTOR\nRETURNS PARAMETER 1\n"
         "ENTRY_POINT 'pad' MODULE_NAME 'my_udf'"},
    };
    // The packaged F_ABS takes an INTEGER, so the DOUBLE PRECISION text expected for F_ABS also
    // shows that no packaged parameter slipped into the external function.
    for (const Case& c : cases) {
        TUdfData* f = o.GetFunction<TUdfData>(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(Lf(f->Def()), c.def);
    }
    // RETURNS PARAMETER 1 hands the result back through the first argument. The number is stored
    // as declared, counting from 1, while PrmList counts from 0, so the same CSTRING(20) argument
    // is PrmList[0] below.
    EXPECT_EQ(o.GetFunction<TUdfData>("F_PAD")->RtnFld().Extras().FncParameter, 1);
    EXPECT_EQ(o.GetFunction<TUdfData>("F_PAD")->PrmList[0]->CharLength, 20);
}

TEST_F(ExtractBodies, Views) {
    TCustomObjs& o = run->Objs();
    EXPECT_EQ(run->Names(o.Viw), (std::vector<std::string>{"V_BIG", "V_CUSTOMERS"}));
    TViwData* v = o.GetView("V_CUSTOMERS");
    ASSERT_NE(v, nullptr);
    // The body starts at SELECT: the column list of the view's header is kept apart and written by
    // GetFlds.
    EXPECT_EQ(v->Body, "SELECT ID, NAME, CITY FROM CUSTOMERS");
    EXPECT_EQ(v->Description, "who");
    EXPECT_EQ(Lf(v->GetFlds()), "(\nID,\nNAME,\nCITY)");
    // The table has a CITY column as well. The one found here has to belong to the view.
    EXPECT_EQ(v->FieldByName("CITY")->OwnObj, v);
    // A column of a domain uses the domain; one with a generated source, the
    // table column it reads.
    EXPECT_TRUE(Uses(v, run->Domain("D_NAME")));
    // CITY was declared in the table without a domain, so the link goes to the table's column
    // itself.
    EXPECT_TRUE(Uses(v, run->Field("CUSTOMERS", "CITY")));
    // This view was created without a column list. WITH CHECK OPTION stays part of the body, so it
    // is not lost when the view is written again.
    EXPECT_EQ(o.GetView("V_BIG")->Body, "SELECT ID, QTY FROM ITEMS WHERE QTY > 10 WITH CHECK OPTION");
    EXPECT_TRUE(Uses(o.GetView("V_BIG"), run->Domain("D_QTY")));
}

TEST_F(ExtractBodies, GeneratorsWithoutTheirValues) {
    TGnrData* g = run->Objs().GetGenerator("G_ITEMS");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Description, "ids");
    // The script sets the generator to 42, yet the run leaves Value at 0 and Def() mentions no
    // value.
    EXPECT_EQ(g->Value, 0);
    EXPECT_EQ(g->Def(), "CREATE GENERATOR G_ITEMS");
    if (!testsupport::EngineHas(30)) return;  // generators step by 1 before Firebird 3
    ASSERT_NE(run->Objs().GetGenerator("G_STEP"), nullptr);
    // Created with CREATE SEQUENCE, it is still written as CREATE GENERATOR. Its step of 5 is
    // spelled out, while the definition of G_ITEMS above names no step.
    EXPECT_EQ(run->Objs().GetGenerator("G_STEP")->Def(), "CREATE GENERATOR G_STEP INCREMENT BY 5");
}

// Parameters by domain, TYPE OF COLUMN (which takes the column's character
// set and cannot name one), own defaults, a character set or collation of
// their own and NOT NULL; the packaged procedure of the same name is left out
// and lends none of its parameters.
TEST_F(ExtractBodies, Procedures) {
    TCustomObjs& o = run->Objs();
    // On Firebird 3 the package PK holds a second P_NAMES with a parameter X, and it must not
    // appear in this list.
    EXPECT_EQ(run->Names(o.Prc), std::vector<std::string>{"P_NAMES"});
    TPrcData* p = o.GetProcedure("P_NAMES");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Lf(p->Def()),
              "CREATE PROCEDURE P_NAMES(ACITY TYPE OF COLUMN CUSTOMERS.CITY,\nANAME VARCHAR(10) COLLATE UNICODE_CI,\n"
              "AQTY D_QTY = 2,\n"
              "ANOTE VARCHAR(10) CHARACTER SET WIN1252 = 'x')\n RETURNS(ONAME "
              "D_NAME NOT NULL,\nOCOUNT INTEGER)\n AS\n"
              "BEGIN\n  FOR SELECT NAME FROM CUSTOMERS WHERE CITY = :ACITY INTO :ONAME DO SUSPEND;\nEND");
    // Right after extraction both fields hold the same text.
    EXPECT_EQ(p->SourceBody, p->Body);
    TFldData* city = p->Params.Find("ACITY");
    // A TYPE OF COLUMN parameter carries iftDomain, the code that a column typed by a domain also
    // gets, plus the TypeOf flag. Code that looks at FieldType alone cannot tell the two apart.
    EXPECT_TRUE(city->TypeOf);
    EXPECT_EQ(city->FieldType, iftDomain);
    EXPECT_EQ(city->ObjType(), dboParam);
    EXPECT_EQ(city->OwnObj, p);
    // The parameter takes its text attributes from CUSTOMERS.CITY, so it has no collation of its
    // own to write.
    EXPECT_TRUE(city->Collation.empty());
}

TEST_F(ExtractBodies, TriggersOfTablesViewsTheDatabaseAndDdl) {
    TCustomObjs& o = run->Objs();
    const bool ddl = testsupport::EngineHas(30);
    std::vector<std::string> names = {"ITEMS_AD", "ITEMS_BIU", "ON_CONNECT", "V_CUSTOMERS_BI"};
    // Position 3 is just before V_CUSTOMERS_BI, which keeps the expected list in name order.
    if (ddl) names.insert(names.begin() + 3, {"T_DDL", "T_DDL_ANY", "T_DDL_MANY"});
    EXPECT_EQ(run->Names(o.Trg), names);
    TTrgData* biu = o.GetTrigger("ITEMS_BIU");
    // 17 is the server's single code for BEFORE INSERT OR UPDATE, the phase and events this
    // trigger was created with.
    EXPECT_EQ(biu->Typ, 17);
    // For a trigger with several events the phase stays baUnknown and the event set stays empty.
    // Only Typ describes it among these three fields, yet Def() below still writes the phase and
    // both events.
    EXPECT_EQ(biu->BefAft, baUnknown);
    EXPECT_TRUE(biu->InsUpdDel.empty());
    EXPECT_EQ(biu->OwnObj(), run->Table("ITEMS"));
    // The comparison is exact, down to the blank after the position number.
    EXPECT_EQ(Lf(biu->Def()),
              "CREATE TRIGGER ITEMS_BIU FOR ITEMS\nACTIVE BEFORE INSERT OR UPDATE POSITION 3 \n"
              "AS\nBEGIN\n  NEW.QTY = COALESCE(NEW.QTY, 1);\nEND");
    TTrgData* ad = o.GetTrigger("ITEMS_AD");
    EXPECT_FALSE(ad->Active);
    // With a single event, unlike ITEMS_BIU, both the phase and the event set are filled in.
    EXPECT_EQ(ad->BefAft, baAfter);
    EXPECT_EQ(ad->InsUpdDel, std::set<TInsUpdDelType>{iudDelete});
    TTrgData* con = o.GetTrigger("ON_CONNECT");
    // A database trigger has no table, so its owner name is the word DATABASE, and EventType holds
    // the event without the ON.
    EXPECT_EQ(con->OwnName(), "DATABASE");
    EXPECT_EQ(con->EventType, "CONNECT");
    EXPECT_EQ(con->Position, 1);
    EXPECT_EQ(o.GetTrigger("V_CUSTOMERS_BI")->OwnObj(), o.GetView("V_CUSTOMERS"));
    if (!ddl) return;
    // DDL triggers are written back as the server reads them: events in the
    // server's order, whatever order the statement named them in.
    TTrgData* many = o.GetTrigger("T_DDL_MANY");
    // A DDL trigger has neither an owner name nor an owner object, so code that follows OwnObj()
    // has to allow for null here.
    EXPECT_EQ(many->Form(), tfDdl);
    EXPECT_EQ(many->OwnName(), "");
    EXPECT_EQ(many->OwnObj(), nullptr);
    // The script names DROP MAPPING first, but it comes back last, after ALTER PROCEDURE and
    // CREATE EXCEPTION.
    EXPECT_EQ(Lf(many->Def()),
              "CREATE TRIGGER T_DDL_MANY\nINACTIVE AFTER ALTER PROCEDURE OR CREATE EXCEPTION OR DROP MAPPING "
              "POSITION 2 \nAS\nBEGIN\n  IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'X') THEN EXIT;\nEND");
    // The script gave neither a state nor a position. Both defaults, ACTIVE and POSITION 0, are
    // written out.
    EXPECT_EQ(Lf(o.GetTrigger("T_DDL")->Def()), "CREATE TRIGGER T_DDL\nACTIVE BEFORE CREATE TABLE POSITION 0 \nAS BEGIN END");
    EXPECT_EQ(Lf(o.GetTrigger("T_DDL_ANY")->Def()),
              "CREATE TRIGGER T_DDL_ANY\nACTIVE AFTER ANY DDL STATEMENT POSITION 0 \nAS BEGIN END");
}

TEST_F(ExtractBodies, ExceptionMessagesAsStored) {
    // The doubled quote in the script is only SQL escaping, so the stored message holds a single
    // one.
    TExcData* e = run->Objs().GetException("E_STOCK");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Msg, "It's gone");
}

// The database trigger and the DDL triggers are read but not counted.
TEST_F(ExtractBodies, DetailedProgress) {
    // Looks for one line anywhere in the recorded detail, so neither the order nor additional
    // lines matter to this test.
    auto has = [&](const std::string& line) { return std::find(detail.begin(), detail.end(), line) != detail.end(); };
    // The total of 3 covers ITEMS_AD, ITEMS_BIU and V_CUSTOMERS_BI. The running number also counts
    // ON_CONNECT, which makes V_CUSTOMERS_BI the fourth, and the three DDL triggers of Firebird 3
    // make it the seventh. The value can therefore exceed the maximum, as in 7/3.
    const bool fb3 = testsupport::EngineHas(30);
    for (const std::string line : {fb3 ? "Generators 0/2" : "Generators 0/1", fb3 ? "G_ITEMS 1/2" : "G_ITEMS 1/1",
                                   "Triggers 0/3", "ITEMS_AD 1/3", fb3 ? "V_CUSTOMERS_BI 7/3" : "V_CUSTOMERS_BI 4/3"})
        EXPECT_TRUE(has(line)) << line;
}

namespace {

// Counts the reconnects the extractor asks for.
class TCountingConnection : public TDBCConnectionZEOS {
public:
    // Notes the requested set and then really reconnects, so the reader goes on over a working
    // connection.
    void ReConnect(const std::string& aCharSet) override {
        charSets.push_back(aCharSet);
        TDBCConnectionZEOS::ReConnect(aCharSet);
    }
    std::vector<std::string> charSets;
};

}  // namespace

// Servers before 2.1 hand the messages over in the connection's character
// set: they are read over a connection without one, and the connection gets
// its set back afterwards.
TEST_F(ExtractBodies, ExceptionReaderReconnectsForOldServersOnly) {
    // Both cases use the same real server, and only the version recorded in the options differs.
    // The order of the sets matters: first NONE for reading, then UTF8 to restore the connection.
    struct Case {
        TIBSQLServerVersionType version;
        std::vector<std::string> reconnects;
    } cases[] = {{st_Firebird_25, {}}, {st_FireBird_15, {"NONE", "UTF8"}}};
    for (const Case& c : cases) {
        // The shared run is already over, so each case extracts the same database file again with
        // its own extractor.
        ExtractRun r(path);
        TCountingConnection counting;
        // The counting adapter takes the place of r.conn over the same access connection, so the
        // settings made by ExtractRun still apply.
        counting.SetConnection(&r.zconn);
        r.ex.SetDBCConnection(&counting);
        // This has to be set before the run, because the exception reader chooses its way by it.
        r.Objs().IBServerOptions().SQLServerVersion = c.version;
        EXPECT_TRUE(r.Run());
        EXPECT_EQ(counting.charSets, c.reconnects);
        ASSERT_NE(r.Objs().GetException("E_STOCK"), nullptr);
        EXPECT_EQ(r.Objs().GetException("E_STOCK")->Msg, "It's gone");
        EXPECT_FALSE(counting.Connected());
    }
}
