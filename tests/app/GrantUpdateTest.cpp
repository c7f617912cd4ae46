// Roles and privileges of a store's database brought to the reference by the
// updater itself: the users of the store must still read and write after an
// update that dropped and created again the objects they were granted.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

namespace fs = std::filesystem;
using testsupport::Count;
using testsupport::ReadFile;
using testsupport::Rows;
using testsupport::RunResult;
using testsupport::EngineHas;

namespace {

using GrantUpdate = testsupport::UpdaterRun;

// The store's database: roles and privileges as an older installation left
// them, with rows.
const char* const kLive = R"(
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, PRICE INTEGER);
CREATE TABLE OLD_LOG (X INTEGER);
CREATE GLOBAL TEMPORARY TABLE SCRATCH (X INTEGER) ON COMMIT PRESERVE ROWS;
CREATE VIEW V_ITEMS AS SELECT ID, QTY FROM ITEMS;
CREATE VIEW V_OLD AS SELECT ID FROM ITEMS;
SET TERM ^;
CREATE PROCEDURE P_COUNT RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V_ITEMS INTO :N; SUSPEND; END^
CREATE PROCEDURE P_OLD RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_COUNT INTO :N; SUSPEND; END^
CREATE TRIGGER ITEMS_OLD FOR ITEMS AFTER INSERT AS BEGIN END^
SET TERM ;^
CREATE ROLE CASHIER;
CREATE ROLE OLD_ROLE;
GRANT EXECUTE ON PROCEDURE P_OLD TO CASHIER;
GRANT EXECUTE ON PROCEDURE P_COUNT TO PROCEDURE P_OLD;
GRANT SELECT ON ITEMS TO TRIGGER ITEMS_OLD;
GRANT SELECT ON V_OLD TO ANA;
GRANT OLD_ROLE TO ANA;
GRANT CASHIER TO BIA;
GRANT SELECT ON ITEMS TO ANA WITH GRANT OPTION;
GRANT UPDATE (QTY) ON ITEMS TO BIA;
GRANT SELECT ON V_ITEMS TO CASHIER;
GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT;
GRANT EXECUTE ON PROCEDURE P_COUNT TO CASHIER;
GRANT SELECT ON OLD_LOG TO ANA;
GRANT INSERT, SELECT ON SCRATCH TO ANA;
INSERT INTO ITEMS VALUES (1, 10, 100);
INSERT INTO ITEMS VALUES (2, 20, 250);
)";

// The reference: the view reads one column more and the scratch table holds
// its rows, so both are dropped and created again; the privileges on them
// and to them must come back. V_OLD, OLD_LOG, P_OLD and ITEMS_OLD are gone, and their
// privileges with them: nothing may be revoked from them after they went.
const char* const kReference = R"(
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, PRICE INTEGER);
CREATE TABLE SCRATCH (X INTEGER);
CREATE VIEW V_ITEMS AS SELECT ID, QTY, PRICE FROM ITEMS;
SET TERM ^;
CREATE PROCEDURE P_COUNT RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V_ITEMS INTO :N; SUSPEND; END^
CREATE TRIGGER ITEMS_BI FOR ITEMS BEFORE INSERT AS BEGIN NEW.QTY = COALESCE(NEW.QTY, 0); END^
SET TERM ;^
CREATE ROLE CASHIER;
CREATE ROLE "Stock";
GRANT "Stock" TO CAIO WITH ADMIN OPTION;
GRANT CASHIER TO BIA WITH ADMIN OPTION;
GRANT SELECT ON ITEMS TO ANA;
GRANT UPDATE (QTY, PRICE) ON ITEMS TO BIA;
GRANT REFERENCES (ID) ON ITEMS TO "Stock";
GRANT SELECT ON ITEMS TO TRIGGER ITEMS_BI;
GRANT SELECT ON V_ITEMS TO CASHIER;
GRANT SELECT ON V_ITEMS TO PROCEDURE P_COUNT;
GRANT EXECUTE ON PROCEDURE P_COUNT TO CASHIER;
GRANT INSERT, SELECT ON SCRATCH TO ANA;
GRANT ALL ON ITEMS TO VIEW V_ITEMS;
)";

}  // namespace

TEST_F(GrantUpdate, RolesAndPrivilegesComeToTheReferenceAndSurviveRecreatedObjects) {
    MakePdv(kLive, kReference);
    const std::string itemsQuery = "SELECT ID || '|' || QTY || '|' || PRICE FROM ITEMS ORDER BY ID";
    const std::string itemsBefore = Rows(pdvLive().string(), itemsQuery);

    RunResult first = Run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string log1 = ReadFile(log().string());
    EXPECT_NE(log1.find("< Script executed succesfully! >"), std::string::npos) << log1;
    // The recreations this test is about did happen.
    EXPECT_EQ(Count(log1, "< Exec SQL >: V_ITEMS: drop"), 1) << log1;
    EXPECT_EQ(Count(log1, "< Exec SQL >: SCRATCH: drop"), 1) << log1;
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string())) << log1;
    EXPECT_EQ(Rows(pdvLive().string(), itemsQuery), itemsBefore);

    fs::remove(log());
    RunResult second = Run({"-s"});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string log2 = ReadFile(log().string());
    EXPECT_EQ(Count(log2, "< Exec SQL >"), 0) << log2;
}

namespace {

// The objects every privilege below is on, alike on both sides.
const char* const kObjects = R"(
CREATE TABLE STOCK (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER);
CREATE VIEW V_STOCK AS SELECT ID, QTY FROM STOCK;
SET TERM ^;
CREATE PROCEDURE P_STOCK RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
SET TERM ;^
CREATE ROLE R_MEMBER;
INSERT INTO STOCK VALUES (1, 5);
)";

enum TChange { chGranted, chOptionGiven, chRevoked };

struct TPrivilegeCase {
    const char* privilege;  // what GRANT gives, up to TO
    int since;              // the Firebird version that has it
    const char* option;     // how its option is written
};

const TPrivilegeCase kPrivileges[] = {
    {"INSERT, SELECT ON STOCK", 25, " WITH GRANT OPTION"},
    {"UPDATE (QTY) ON STOCK", 25, " WITH GRANT OPTION"},
    {"SELECT ON V_STOCK", 25, " WITH GRANT OPTION"},
    {"EXECUTE ON PROCEDURE P_STOCK", 25, " WITH GRANT OPTION"},
    {"R_MEMBER", 25, " WITH ADMIN OPTION"},  // a role membership: users only
    {"USAGE ON SEQUENCE G_STOCK", 30, " WITH GRANT OPTION"},
    {"USAGE ON EXCEPTION E_STOCK", 30, " WITH GRANT OPTION"},
    {"EXECUTE ON FUNCTION F_STOCK", 30, " WITH GRANT OPTION"},
    {"EXECUTE ON PACKAGE PK_STOCK", 30, " WITH GRANT OPTION"},
    {"CREATE TABLE", 30, " WITH GRANT OPTION"},
};

}  // namespace

// Every kind of privilege granted, given its option and revoked, to a role
// and to a user, each case with a grantee of its own; the roles of the new
// grants exist only in the reference, so they are made by the same script.
TEST_F(GrantUpdate, EveryKindOfPrivilegeIsGrantedChangedAndRevoked) {
    std::string live = kObjects, reference = kObjects;
    if (EngineHas(30)) {
        live += testsupport::kFirebird3GrantedObjects;
        reference += testsupport::kFirebird3GrantedObjects;
    }
    std::vector<std::string> captions;  // of the statements each case needs
    int n = 0;
    for (const TPrivilegeCase& p : kPrivileges) {
        if (!EngineHas(p.since)) continue;
        const bool membership = std::string(p.privilege) == "R_MEMBER";
        for (bool toRole : {false, true}) {
            if (toRole && membership) continue;
            for (TChange change : {chGranted, chOptionGiven, chRevoked}) {
                const std::string name = (toRole ? "R_" : "U_") + std::to_string(10 + ++n);
                if (toRole) {
                    // A role only the reference grants to is new there.
                    if (change != chGranted) live += "CREATE ROLE " + name + ";\n";
                    if (change != chRevoked) reference += "CREATE ROLE " + name + ";\n";
                }
                const std::string grant = std::string("GRANT ") + p.privilege + " TO " + (toRole ? "ROLE " : "") + name;
                const std::string withOption = grant + p.option;
                if (change != chGranted) live += grant + ";\n";
                if (change != chRevoked) reference += (change == chOptionGiven ? withOption : grant) + ";\n";
                if (change != chGranted) captions.push_back(grant + ": drop");
                if (change != chRevoked) captions.push_back((change == chOptionGiven ? withOption : grant) + ": create");
            }
        }
    }
    MakePdv(live, reference);

    const std::string log1 = RunTwiceConverging();
    for (const std::string& c : captions) EXPECT_EQ(Count(log1, "< Exec SQL >: " + c), 1) << c << "\n" << log1;
    EXPECT_EQ(Rows(pdvLive().string(), "SELECT ID || '|' || QTY FROM STOCK"), "1|5\n");
}

// Firebird 4: roles whose system privileges are added, taken away one by one
// or all at once are altered, never dropped, so the privileges they hold and
// their members stay; a membership made the default one, or no longer, and
// privileges of a system privilege come and go like any grant.
TEST_F(GrantUpdate, Firebird4SystemPrivilegesAndDefaultRoles) {
    SKIP_BEFORE_FIREBIRD(40, "roles with system privileges");
    std::string live = kObjects, reference = kObjects;
    const std::pair<const char*, const char*> roles[] = {
        // live, reference
        {"CREATE_DATABASE", "CREATE_DATABASE, DROP_DATABASE"},
        {"CREATE_DATABASE, USER_MANAGEMENT", "USER_MANAGEMENT"},
        {"CREATE_DATABASE, DROP_DATABASE", ""},
        {"", "READ_RAW_PAGES"},
    };
    int n = 0;
    for (const auto& [was, becomes] : roles) {
        const std::string name = "R_SYS" + std::to_string(++n);
        for (auto [script, privileges] : {std::pair{&live, was}, std::pair{&reference, becomes}}) {
            *script += "CREATE ROLE " + name;
            if (*privileges) *script += std::string(" SET SYSTEM PRIVILEGES TO ") + privileges;
            *script += ";\nGRANT SELECT ON STOCK TO ROLE " + name + ";\nGRANT " + name + " TO U_" + name + ";\n";
        }
    }
    live += "GRANT DEFAULT R_MEMBER TO U_WAS_DEFAULT;\nGRANT R_MEMBER TO U_NOW_DEFAULT;\n"
            "GRANT DELETE ON STOCK TO SYSTEM PRIVILEGE READ_RAW_PAGES;\n";
    reference += "GRANT R_MEMBER TO U_WAS_DEFAULT;\nGRANT DEFAULT R_MEMBER TO U_NOW_DEFAULT WITH ADMIN OPTION;\n"
                 "GRANT INSERT ON STOCK TO SYSTEM PRIVILEGE MODIFY_ANY_OBJECT_IN_DATABASE;\n";
    MakePdv(live, reference);

    const std::string log1 = RunTwiceConverging();
    EXPECT_EQ(Count(log1, "DROP ROLE"), 0) << log1;
    EXPECT_EQ(Count(log1, "< Exec SQL >: R_SYS"), 4) << "each role altered once\n" << log1;
}
