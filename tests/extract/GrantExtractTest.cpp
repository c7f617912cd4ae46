// What the readers of roles and grants make of a real database: privilege
// rows folded into grants, Firebird 3 DDL privileges, one grant each, and the
// rows of a Firebird 3 database that no grant of these statements stands for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kinds/GntData.h"
#include "engine/kinds/RolData.h"
#include "tests/extract/ExtractFixture.h"
#include "platform/zeos/ZConnection.h"
#include "tests/support/TempDir.h"

using namespace dbc;
using extracttest::ExtractRun;

namespace {

// Builds one database from the SQL below, extracts it, and checks the roles and grants that come
// out. The fixture holds that finished run in static members, so the first three tests just read
// it; the selection test extracts the same database again for each case, with filters of its own.
// Grants are looked up by the text they are listed under, so a change to a statement here must be
// followed in the expected list and the case tables. Before Firebird 3 the second script, its
// expected keys and the cases marked for it are left out.
const char* const kSchema = R"(
CREATE TABLE ITEMS (ID INTEGER NOT NULL, QTY INTEGER, PRICE INTEGER);
CREATE TABLE IBE$LOG (X INTEGER);
CREATE VIEW V_ITEMS AS SELECT ID, QTY FROM ITEMS;
CREATE GENERATOR ITEMS;
CREATE EXCEPTION E_STOCK 'gone';
SET TERM ^;
CREATE PROCEDURE P_COUNT RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V_ITEMS INTO :N; SUSPEND; END^
CREATE PROCEDURE P_TOP RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_COUNT INTO :N; SUSPEND; END^
CREATE TRIGGER ITEMS_BI FOR ITEMS BEFORE INSERT AS BEGIN END^
SET TERM ;^
CREATE ROLE SALES;
CREATE ROLE "Sales";
COMMENT ON ROLE SALES IS 'cashiers';
GRANT SALES TO ANA WITH ADMIN OPTION;
GRANT "Sales" TO BIA;
GRANT SELECT, INSERT, UPDATE ON ITEMS TO ANA;
GRANT SELECT ON ITEMS TO ANA WITH GRANT OPTION;
GRANT UPDATE (QTY, PRICE) ON ITEMS TO BIA;
GRANT REFERENCES (ID) ON ITEMS TO BIA WITH GRANT OPTION;
GRANT ALL ON ITEMS TO PUBLIC;
GRANT SELECT ON ITEMS TO SALES;
GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT;
GRANT EXECUTE ON PROCEDURE P_COUNT TO PROCEDURE P_TOP;
GRANT EXECUTE ON PROCEDURE P_TOP TO BIA;
GRANT SELECT ON ITEMS TO TRIGGER ITEMS_BI;
GRANT SELECT ON ITEMS TO VIEW V_ITEMS;
GRANT SELECT ON IBE$LOG TO ANA;
)";

// Functions, packages, USAGE and DDL privileges came with Firebird 3. The
// generator ITEMS shares its name with the table.
const char* const kFirebird3Schema = R"(
SET TERM ^;
CREATE FUNCTION F_ONE RETURNS INTEGER AS BEGIN RETURN 1; END^
CREATE PACKAGE PK AS BEGIN PROCEDURE PP; END^
CREATE PACKAGE BODY PK AS BEGIN PROCEDURE PP AS BEGIN END END^
SET TERM ;^
GRANT USAGE ON GENERATOR ITEMS TO CAIO;
GRANT USAGE ON SEQUENCE ITEMS TO ROLE SALES WITH GRANT OPTION;
GRANT USAGE ON EXCEPTION E_STOCK TO ANA;
GRANT SELECT ON ITEMS TO FUNCTION F_ONE;
GRANT EXECUTE ON FUNCTION F_ONE TO ANA;
GRANT EXECUTE ON FUNCTION F_ONE TO ROLE SALES;
GRANT EXECUTE ON PACKAGE PK TO SALES;
GRANT EXECUTE ON PROCEDURE P_TOP TO PACKAGE PK;
GRANT CREATE TABLE TO ANA;
GRANT ALTER ANY TABLE TO ANA;
GRANT CREATE SEQUENCE TO ANA WITH GRANT OPTION;
GRANT DROP ANY VIEW TO SALES WITH GRANT OPTION;
GRANT ALTER DATABASE TO BIA;
)";

// The tests of the suite share these statics, so a test must leave run and the database as it
// found them. One that needs other settings makes its own ExtractRun on path.
class ExtractGrants : public testing::Test {
protected:
    // Called once by googletest, before the first test of the suite. It asserts nothing: the
    // outcome goes into ok, and each test checks that before it reads the extracted objects.
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir();
        path = dir->file("grants.fdb");
        // The second script must follow the first, because it grants on ITEMS, E_STOCK and P_TOP
        // and to the role SALES, which the first one creates. The std::string around kSchema is
        // what makes the + a concatenation; two character pointers cannot be added.
        testsupport::CreateTestDatabase(path,
                                        std::string(kSchema) + (testsupport::EngineHas(30) ? kFirebird3Schema : ""));
        run = new ExtractRun(path);
        // Has to be set before the run, since the Roles test later searches the collected log for
        // the line of a single role.
        run->ex.ShowFullLog = true;
        ok = run->Run();
    }
    // The run goes before the directory, as it worked on a database file inside it.
    static void TearDownTestSuite() {
        delete run;
        delete dir;
    }
    static testsupport::TempDir* dir;
    static std::string path;
    static ExtractRun* run;
    static bool ok;
};

// Null until setup fills it in. Deleting a null pointer does nothing, so teardown copes with a
// setup that stopped early.
testsupport::TempDir* ExtractGrants::dir = nullptr;
std::string ExtractGrants::path;
ExtractRun* ExtractGrants::run = nullptr;
// False until Run reports success, so a setup that ended before that cannot pass for a good
// extraction.
bool ExtractGrants::ok = false;

}  // namespace

// The system role RDB$ADMIN stays out; letter case makes two roles.
TEST_F(ExtractGrants, Roles) {
    ASSERT_TRUE(ok) << testing::PrintToString(run->errors);
    TCustomObjs& o = run->Objs();
    // The server folds the unquoted name to upper case and keeps the quoted one as written, so the
    // two CREATE ROLE statements give two entries. The whole vector is compared: an extra role
    // fails the test as much as a missing one.
    EXPECT_EQ(run->Names(o.Rol), (std::vector<std::string>{"SALES", "Sales"}));
    auto* r = o.GetRole("SALES");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Description, "cashiers");
    EXPECT_EQ(r->OwnName, "SYSDBA");
    // The search is for an entry equal to this whole text, so the line of SALES cannot satisfy it.
    EXPECT_NE(std::find(run->logs.begin(), run->logs.end(), "--- Sales"), run->logs.end());
}

// Every grant of the database, as the keys it is listed under; no grant of
// the owner, none the server gave itself on the system tables. Two DDL
// privileges of one grantee stay two grants: one GRANT cannot say both.
TEST_F(ExtractGrants, GrantsAsListed) {
    ASSERT_TRUE(ok);
    std::vector<std::string> keys;
    // The keys are taken in list order and not sorted here. As the expected ones are sorted, the
    // comparison also requires the list itself to be in byte order.
    for (int i = 0; i < run->Objs().Gnt.Count(); ++i) keys.push_back(run->Objs().Gnt.Key(i));
    // ANA gets SELECT twice, the second time with grant option. One statement cannot give the
    // option to some privileges alone, so the result is INSERT, UPDATE without it and SELECT with
    // it. Columns are listed by name: (QTY, PRICE) becomes (PRICE, QTY). The grant on IBE$LOG must
    // not appear, and a role as grantee is written ROLE SALES.
    std::vector<std::string> expected = {
        "GRANT ALL ON ITEMS TO PUBLIC",
        "GRANT EXECUTE ON PROCEDURE P_COUNT TO PROCEDURE P_TOP",
        "GRANT EXECUTE ON PROCEDURE P_TOP TO BIA",
        "GRANT INSERT, UPDATE ON ITEMS TO ANA",
        "GRANT REFERENCES (ID) ON ITEMS TO BIA WITH GRANT OPTION",
        "GRANT SALES TO ANA WITH ADMIN OPTION",
        "GRANT SELECT ON ITEMS TO ANA WITH GRANT OPTION",
        "GRANT SELECT ON ITEMS TO ROLE SALES",
        "GRANT SELECT ON ITEMS TO TRIGGER ITEMS_BI",
        "GRANT SELECT ON ITEMS TO VIEW V_ITEMS",
        "GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT",
        "GRANT Sales TO BIA",
        "GRANT UPDATE (PRICE, QTY) ON ITEMS TO BIA",
    };
    // USAGE granted ON GENERATOR and ON SEQUENCE is listed as SEQUENCE in both cases, the two
    // words meaning the same object.
    if (testsupport::EngineHas(30))
        expected.insert(expected.end(),
                        {"GRANT ALTER ANY TABLE TO ANA", "GRANT ALTER DATABASE TO BIA",
                         "GRANT CREATE SEQUENCE TO ANA WITH GRANT OPTION", "GRANT CREATE TABLE TO ANA",
                         "GRANT DROP ANY VIEW TO ROLE SALES WITH GRANT OPTION",
                         "GRANT EXECUTE ON FUNCTION F_ONE TO ANA", "GRANT EXECUTE ON FUNCTION F_ONE TO ROLE SALES",
                         "GRANT EXECUTE ON PACKAGE PK TO ROLE SALES", "GRANT EXECUTE ON PROCEDURE P_TOP TO PACKAGE PK",
                         "GRANT SELECT ON ITEMS TO FUNCTION F_ONE", "GRANT USAGE ON EXCEPTION E_STOCK TO ANA",
                         "GRANT USAGE ON SEQUENCE ITEMS TO CAIO",
                         "GRANT USAGE ON SEQUENCE ITEMS TO ROLE SALES WITH GRANT OPTION"});
    // Merges the Firebird 3 keys into their places. The order is by byte, so "GRANT SELECT ..."
    // comes before "GRANT Sales ...", capital E being less than small a.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
}

// The category follows the grantee, not what is granted: a user gives coUserGrant, a role
// coRoleGrant, and a procedure, trigger, view, function or package coObjGrant.
TEST_F(ExtractGrants, KindsAndCategories) {
    ASSERT_TRUE(ok);
    struct Case {
        const char* key;
        // The grantee's kind comes first, the reverse of the key: SELECT ON ITEMS TO ROLE SALES is
        // dboRole, then dboTable.
        TDbObject userType, objType;
        TCmpObjType category;
        bool firebird3 = false;
    } cases[] = {
        {"GRANT SALES TO ANA WITH ADMIN OPTION", dboUser, dboRole, coUserGrant},
        {"GRANT SELECT ON ITEMS TO ROLE SALES", dboRole, dboTable, coRoleGrant},
        {"GRANT EXECUTE ON PROCEDURE P_COUNT TO PROCEDURE P_TOP", dboProcedure, dboProcedure, coObjGrant},
        {"GRANT SELECT ON ITEMS TO TRIGGER ITEMS_BI", dboTrigger, dboTable, coObjGrant},
        {"GRANT SELECT ON ITEMS TO VIEW V_ITEMS", dboView, dboTable, coObjGrant},
        // Recorded as a relation privilege, like one on a table.
        {"GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT", dboProcedure, dboView, coObjGrant},
        // A DDL privilege (Firebird 3) is on no object.
        {"GRANT DROP ANY VIEW TO ROLE SALES WITH GRANT OPTION", dboRole, dboUnknown, coRoleGrant, true},
        {"GRANT CREATE TABLE TO ANA", dboUser, dboUnknown, coUserGrant, true},
        // Firebird 3 objects and grantees; the generator shares the table's name.
        {"GRANT USAGE ON SEQUENCE ITEMS TO CAIO", dboUser, dboGenerator, coUserGrant, true},
        {"GRANT USAGE ON EXCEPTION E_STOCK TO ANA", dboUser, dboException, coUserGrant, true},
        {"GRANT EXECUTE ON PACKAGE PK TO ROLE SALES", dboRole, dboPackage, coRoleGrant, true},
        {"GRANT EXECUTE ON PROCEDURE P_TOP TO PACKAGE PK", dboPackage, dboProcedure, coObjGrant, true},
        {"GRANT SELECT ON ITEMS TO FUNCTION F_ONE", dboFunction, dboTable, coObjGrant, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Skipped before the lookup, because an older server never had the statement and Find
        // would return null.
        if (c.firebird3 && !testsupport::EngineHas(30)) continue;
        // The cast leaves a null result null, so the assertion below still catches a missing key.
        auto* g = static_cast<TGntData*>(run->Objs().Gnt.Find(c.key));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GntUserType, c.userType);
        EXPECT_EQ(g->GntObjType, c.objType);
        EXPECT_EQ(g->CmpGrantType, c.category);
        // The expected value is read off the key. Both WITH GRANT OPTION and WITH ADMIN OPTION
        // contain " OPTION" and give 1; a key without it gives 0.
        EXPECT_EQ(g->Option, std::string(c.key).find(" OPTION") != std::string::npos ? 1 : 0);
    }
}

// A grant comes with its object, and with its grantee when that is an object
// of the database: left out of the run, either would be written against an
// object the script does not make (a role then taken for a user).
TEST_F(ExtractGrants, SelectionsTakeTheirGrantsAlong) {
    ASSERT_TRUE(ok);
    struct Case {
        const char* what;
        // Name masks, matched with regard to case: SAL* takes SALES and leaves Sales, and P_T*
        // takes P_TOP and leaves P_COUNT.
        std::vector<std::string> exclude;
        std::vector<TCmpObjType> skipped;
        // Keys that must survive and keys that must not. Without kept, a filter that dropped every
        // grant would pass.
        std::vector<std::string> kept, gone;
        bool firebird3 = false;
    } cases[] = {
        {"a view by name",
         {"V_*"},
         {},
         {"GRANT SELECT ON ITEMS TO ROLE SALES", "GRANT EXECUTE ON PROCEDURE P_TOP TO BIA"},
         {"GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT", "GRANT SELECT ON ITEMS TO VIEW V_ITEMS"}},
        {"views as a kind",
         {},
         {coView},
         {"GRANT SELECT ON ITEMS TO ROLE SALES"},
         {"GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT", "GRANT SELECT ON ITEMS TO VIEW V_ITEMS"}},
        {"a procedure, on it and to it",
         {"P_T*"},
         {},
         {"GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT"},
         {"GRANT EXECUTE ON PROCEDURE P_COUNT TO PROCEDURE P_TOP", "GRANT EXECUTE ON PROCEDURE P_TOP TO BIA"}},
        {"the roles",
         {},
         {coRole},
         {"GRANT SELECT ON ITEMS TO ANA WITH GRANT OPTION", "GRANT ALL ON ITEMS TO PUBLIC"},
         {"GRANT SELECT ON ITEMS TO ROLE SALES", "GRANT SALES TO ANA WITH ADMIN OPTION", "GRANT Sales TO BIA"}},
        {"one role by name",
         {"SAL*"},
         {},
         {"GRANT Sales TO BIA"},
         {"GRANT SELECT ON ITEMS TO ROLE SALES", "GRANT SALES TO ANA WITH ADMIN OPTION"}},
        {"the generators",
         {},
         {coGenerator},
         {"GRANT SELECT ON ITEMS TO ROLE SALES", "GRANT USAGE ON EXCEPTION E_STOCK TO ANA"},
         {"GRANT USAGE ON SEQUENCE ITEMS TO CAIO"},
         true},
        {"the functions and packages",
         {},
         {coFunction, coPackage},
         {"GRANT USAGE ON SEQUENCE ITEMS TO CAIO"},
         {"GRANT EXECUTE ON FUNCTION F_ONE TO ANA", "GRANT SELECT ON ITEMS TO FUNCTION F_ONE",
          "GRANT EXECUTE ON PACKAGE PK TO ROLE SALES", "GRANT EXECUTE ON PROCEDURE P_TOP TO PACKAGE PK"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.firebird3 && !testsupport::EngineHas(30)) continue;
        // A fresh run per case, so that no filter carries over to the next one.
        ExtractRun r(path);
        r.ex.SetExcludeObjsNames(c.exclude);
        // A kind is left out whatever its objects are called: without generators the USAGE grant
        // on the sequence ITEMS goes, while the SELECT grant on the table ITEMS stays.
        for (TCmpObjType k : c.skipped) r.ex.ExtractObjects.Exclude(k);
        ASSERT_TRUE(r.Run()) << testing::PrintToString(r.errors);
        for (const std::string& k : c.kept) EXPECT_NE(r.Objs().Gnt.Find(k), nullptr) << k;
        for (const std::string& k : c.gone) EXPECT_EQ(r.Objs().Gnt.Find(k), nullptr) << k;
    }
}

// A privilege row is no grant when its grantee owns the object. With two
// owners of tables each one's rows on his own table stay out and the grant
// to the other is kept; with one owner of every procedure (not SYSDBA) the
// grant to SYSDBA is kept as well.
TEST(ExtractGrantOwners, TheOwnerOfEachObjectIsToldFromItsGrantees) {
    // Another user's objects are made through the embedded engine, which
    // takes any user without a password.
    if (testsupport::Engine().ThroughServer()) GTEST_SKIP() << "the private server knows SYSDBA alone";
    testsupport::TempDir dir;
    const std::string path = dir.file("owners.fdb");
    testsupport::CreateTestDatabase(path, std::string("CREATE TABLE S_T (ID INTEGER);\n"
                                                      "GRANT SELECT ON S_T TO ANA;\n") +
                                              (testsupport::EngineHas(30)
                                                   ? "GRANT CREATE TABLE TO ANA;\nGRANT CREATE PROCEDURE TO ANA;\n"
                                                   : ""));
    {
        zeos::TZConnection ana;
        ana.Database = testsupport::Engine().Dsn(path);
        ana.User = "ANA";
        ana.Password = "any";
        ana.AutoCommit = true;
        ana.Connect();
        for (const char* sql : {"CREATE TABLE ANA_T (ID INTEGER)", "GRANT SELECT ON ANA_T TO SYSDBA",
                                "CREATE PROCEDURE ANA_P AS BEGIN END", "GRANT EXECUTE ON PROCEDURE ANA_P TO SYSDBA"}) {
            zeos::TZQuery q;
            q.SetConnection(&ana);
            q.SetSQLText(sql);
            q.ExecSQL();
        }
        ana.Disconnect();
    }
    ExtractRun r(path);
    ASSERT_TRUE(r.Run()) << testing::PrintToString(r.errors);
    for (const char* kept : {"GRANT SELECT ON S_T TO ANA", "GRANT SELECT ON ANA_T TO SYSDBA",
                             "GRANT EXECUTE ON PROCEDURE ANA_P TO SYSDBA"})
        EXPECT_NE(r.Objs().Gnt.Find(kept), nullptr) << kept;
    for (int i = 0; i < r.Objs().Gnt.Count(); ++i) {
        const std::string key = r.Objs().Gnt.Key(i);
        for (const char* own : {" ON S_T TO SYSDBA", " ON ANA_T TO ANA", " ON PROCEDURE ANA_P TO ANA"})
            EXPECT_EQ(key.find(own), std::string::npos) << key;
    }
}
