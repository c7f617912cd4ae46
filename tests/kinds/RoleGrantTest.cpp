// Roles and grants: the statements they are written as, and what the role and
// grant passes of a comparison write for structures built in code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/RolData.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ModelFixture;

namespace {

// The statements after the script header, comments included, line breaks as "\n".
std::vector<std::string> Script(ModelFixture& fx) { return fx.StatementsAfterHeader(); }

// Builds a role by hand and adds it to one side of the comparison. The structure takes ownership
// through the moved unique_ptr, and the caller gets a plain pointer it must not delete. An empty
// owner means the definition carries no leading owner comment.
TRolData* Role(TCustomObjs& objs, const std::string& name, const std::string& owner = "") {
    auto r = std::make_unique<TRolData>(&objs);
    r->ObjName = name;
    r->OwnName = owner;
    // The local pointer must not be used after the move, so the result is taken from what AddObj
    // returns.
    return static_cast<TRolData*>(objs.AddObj(std::move(r)));
}

// One grant as a row of a test table. Rows fill the fields by position, so moving or inserting a
// field changes what the braces below mean; a new one belongs at the end with a default. For
// example {"REFERENCES", "T", dboTable, "U", dboUser, 1, {"A"}} is the privilege on column A of
// table T for user U, with the right to pass it on.
struct TGrantSpec {
    std::string privileges;  // "SELECT, UPDATE"; empty for a role membership
    // The object the privilege is on, or the granted role itself when privileges is empty. DDL
    // privileges leave it empty and set onKind to dboUnknown.
    std::string on;
    TDbObject onKind = dboTable;
    std::string to;
    TDbObject toKind = dboUser;
    // With 1 the grantee may pass the grant on: the text gets WITH ADMIN OPTION for a role
    // membership and WITH GRANT OPTION for a privilege.
    int option = 0;
    // Columns the privilege is limited to, or empty for the whole object. GRANT lists them, while
    // the expected REVOKE names the table alone.
    std::vector<std::string> flds = {};
    bool isDefault = false;
};

// Lets the fixture create the grant from its privileges, object and grantee, then fills in what
// the fixture's call is not given. The grantee kind, option, columns and default mark are all part
// of the statement text, and that text in dialect 1 is the key of the grant in the list.
TGntData* Grant(ModelFixture& fx, TCustomObjs& objs, const TGrantSpec& s) {
    TGntData* g = fx.Grant(objs, s.privileges, s.on, s.onKind, s.to);
    g->GntUserType = s.toKind;
    g->Option = s.option;
    g->Flds = s.flds;
    g->Default = s.isDefault;
    // The comparison category follows from the grantee, not from the object: a user gives
    // coUserGrant, a role coRoleGrant, and the rest, such as a procedure, trigger, view or
    // package, coObjGrant. CategoryFilter depends on this value being right.
    g->CmpGrantType = s.toKind == dboUser ? coUserGrant : s.toKind == dboRole ? coRoleGrant : coObjGrant;
    // This has to come after the fields above are set, since they change the text the list is
    // keyed by.
    objs.SortGrants();
    return g;
}

}  // namespace

// Checks three texts of each grant: the statement that gives it, the one that takes it away, and
// its key in the list. The two statements are not mirror images, so both are spelled out in each
// row: columns, the default mark and the admin option appear in GRANT but not in REVOKE.
TEST(RoleGrantTexts, Grants) {
    struct Case {
        TGrantSpec grant;
        const char* def;
        const char* drop;
    } cases[] = {
        {{"SELECT, INSERT, UPDATE, DELETE, REFERENCES", "T", dboTable, "U"},
         "GRANT ALL ON T TO U",
         "REVOKE ALL ON T FROM U"},
        {{"SELECT, UPDATE", "T", dboTable, "U"}, "GRANT SELECT, UPDATE ON T TO U", "REVOKE SELECT, UPDATE ON T FROM U"},
        // The five on a view are revoked one by one.
        {{"SELECT, INSERT, UPDATE, DELETE, REFERENCES", "V", dboView, "U"},
         "GRANT ALL ON V TO U",
         "REVOKE DELETE, INSERT, SELECT, UPDATE, REFERENCES ON V FROM U"},
        {{"UPDATE", "T", dboTable, "U", dboUser, 0, {"A", "B"}},
         "GRANT UPDATE (A, B) ON T TO U",
         "REVOKE UPDATE ON T FROM U"},
        {{"REFERENCES", "T", dboTable, "U", dboUser, 1, {"A"}},
         "GRANT REFERENCES (A) ON T TO U WITH GRANT OPTION",
         "REVOKE GRANT OPTION FOR REFERENCES ON T FROM U"},
        {{"EXECUTE", "P", dboProcedure, "Q", dboProcedure},
         "GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q",
         "REVOKE EXECUTE ON PROCEDURE P FROM PROCEDURE Q"},
        {{"SELECT", "T", dboTable, "TR", dboTrigger},
         "GRANT SELECT ON T TO TRIGGER TR",
         "REVOKE SELECT ON T FROM TRIGGER TR"},
        {{"SELECT", "T", dboTable, "V", dboView}, "GRANT SELECT ON T TO VIEW V", "REVOKE SELECT ON T FROM VIEW V"},
        // A role is named as one: a bare name is a user while the role is not there yet.
        {{"SELECT", "T", dboTable, "R", dboRole}, "GRANT SELECT ON T TO ROLE R", "REVOKE SELECT ON T FROM ROLE R"},
        {{"", "R", dboRole, "U", dboUser, 1}, "GRANT R TO U WITH ADMIN OPTION", "REVOKE R FROM U"},
        {{"", "R", dboRole, "U"}, "GRANT R TO U", "REVOKE R FROM U"},
        {{"", "R", dboRole, "R2", dboRole}, "GRANT R TO ROLE R2", "REVOKE R FROM ROLE R2"},
        // Firebird 4: a role taken up at login; REVOKE without DEFAULT takes
        // the membership, not only the mark.
        {{"", "R", dboRole, "U", dboUser, 1, {}, true},
         "GRANT DEFAULT R TO U WITH ADMIN OPTION",
         "REVOKE R FROM U"},
        {{"DELETE", "T", dboTable, "READ_RAW_PAGES", dboSystemPrivilege},
         "GRANT DELETE ON T TO SYSTEM PRIVILEGE READ_RAW_PAGES",
         "REVOKE DELETE ON T FROM SYSTEM PRIVILEGE READ_RAW_PAGES"},
        // Firebird 3 objects: the kind is named in both statements.
        {{"USAGE", "G", dboGenerator, "R", dboRole},
         "GRANT USAGE ON SEQUENCE G TO ROLE R",
         "REVOKE USAGE ON SEQUENCE G FROM ROLE R"},
        {{"USAGE", "E", dboException, "U", dboUser, 1},
         "GRANT USAGE ON EXCEPTION E TO U WITH GRANT OPTION",
         "REVOKE GRANT OPTION FOR USAGE ON EXCEPTION E FROM U"},
        {{"EXECUTE", "F", dboFunction, "R", dboRole},
         "GRANT EXECUTE ON FUNCTION F TO ROLE R",
         "REVOKE EXECUTE ON FUNCTION F FROM ROLE R"},
        {{"EXECUTE", "PK", dboPackage, "F", dboFunction},
         "GRANT EXECUTE ON PACKAGE PK TO FUNCTION F",
         "REVOKE EXECUTE ON PACKAGE PK FROM FUNCTION F"},
        {{"SELECT", "T", dboTable, "PK", dboPackage}, "GRANT SELECT ON T TO PACKAGE PK",
         "REVOKE SELECT ON T FROM PACKAGE PK"},
        // Dialect 3 quotes in the statement; the key is the dialect-1 text.
        {{"SELECT", "T", dboTable, "user1"}, "GRANT SELECT ON T TO \"user1\"", "REVOKE SELECT ON T FROM \"user1\""},
        {{"", "Sales", dboRole, "ana", dboUser, 1},
         "GRANT \"Sales\" TO \"ana\" WITH ADMIN OPTION",
         "REVOKE \"Sales\" FROM \"ana\""},
        // DDL privileges (Firebird 3) are on a kind of objects. Taking one away
        // takes its grant option along: the privilege must not stay behind.
        {{"CREATE TABLE", "", dboUnknown, "U"}, "GRANT CREATE TABLE TO U", "REVOKE CREATE TABLE FROM U"},
        {{"ALTER ANY CHARACTER SET", "", dboUnknown, "R", dboRole, 1},
         "GRANT ALTER ANY CHARACTER SET TO ROLE R WITH GRANT OPTION",
         "REVOKE ALTER ANY CHARACTER SET FROM ROLE R"},
        {{"DROP ANY SEQUENCE", "", dboUnknown, "PUBLIC"}, "GRANT DROP ANY SEQUENCE TO PUBLIC",
         "REVOKE DROP ANY SEQUENCE FROM PUBLIC"},
        // The database is one object: no ANY.
        {{"ALTER DATABASE", "", dboUnknown, "U"}, "GRANT ALTER DATABASE TO U", "REVOKE ALTER DATABASE FROM U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def);
        // A new structure for each row keeps exactly one grant in the list, so Key(0) below can
        // only be the one just made, and rows with the same grantee and object cannot affect each
        // other.
        ModelFixture fx;
        TGntData* g = Grant(fx, fx.Target(), c.grant);
        EXPECT_EQ(g->Def(), c.def);
        EXPECT_EQ(g->DropDef(), c.drop);
        std::string key = c.def;
        // The expected key is the expected GRANT without its double quotes, as dialect 1 has no
        // quoted names: GRANT SELECT ON T TO "user1" becomes GRANT SELECT ON T TO user1. This
        // works as long as no name in the table contains a quote of its own.
        key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
        EXPECT_EQ(fx.Target().Gnt.Key(0), key) << "keys are the statements in dialect 1";
    }
}

// Covers quoting and the owner comment in a role's own texts. The owner is written in the comment
// and not in the statement, and the name is quoted just where SQL reads it.
TEST(RoleGrantTexts, Roles) {
    ModelFixture fx;
    TRolData* r = Role(fx.Target(), "Sales", "SYSDBA");
    EXPECT_EQ(r->Def(), "/* Role: Sales, Owner: SYSDBA */\r\nCREATE ROLE \"Sales\"");
    EXPECT_EQ(r->DropDef(), "DROP ROLE \"Sales\"");
    // A name in capitals needs no quotes, and without an owner the comment is left out altogether.
    EXPECT_EQ(Role(fx.Target(), "SALES")->Def(), "CREATE ROLE SALES");
    EXPECT_EQ(fx.Target().Rol.Count(), 2) << "roles differing in letter case are two roles";
}

// SALES is new, KEPT is on both sides with different descriptions, and Sales and OLD exist in the
// target alone. SALES and Sales must not be taken for the same role: one is created and the other
// dropped.
TEST(RoleGrantPasses, Roles) {
    ModelFixture fx;
    Role(fx.Master(), "SALES", "SYSDBA")->Description = "Cashiers";
    Role(fx.Master(), "KEPT");
    // The master's KEPT has no description, so the old one must be overwritten with an empty
    // string; writing nothing would leave it in the database.
    Role(fx.Target(), "KEPT")->Description = "old";
    Role(fx.Target(), "Sales");
    Role(fx.Target(), "OLD");
    fx.Compare();
    // New roles come first and drops last. The drops are ordered by name, OLD before Sales,
    // although Sales was added first. The empty entries are separators and count in the match.
    EXPECT_THAT(Script(fx),
                ElementsAre("/* Creating roles */", "/* Role: SALES, Owner: SYSDBA */\nCREATE ROLE SALES",
                            "UPDATE RDB$ROLES SET RDB$DESCRIPTION = \n'Cashiers'\nWHERE RDB$ROLE_NAME = 'SALES'", "",
                            "UPDATE RDB$ROLES SET RDB$DESCRIPTION = \n''\nWHERE RDB$ROLE_NAME = 'KEPT'",
                            "/* Dropping roles */", "DROP ROLE OLD", "DROP ROLE \"Sales\"", ""));
}

// Firebird 4: a role whose system privileges differ is altered in place,
// since dropping it would take its grants along; the order a set was listed
// in is no difference.
TEST(RoleGrantPasses, SystemPrivileges) {
    using Names = std::vector<std::string>;
    // Here script is the complete expected output, so an empty one demands that the comparison
    // writes nothing at all.
    struct Case {
        const char* what;
        Names master, target;
        std::vector<std::string> script;
    } cases[] = {
        {"added", {"DROP_DATABASE", "CREATE_DATABASE"}, {"CREATE_DATABASE"},
         {"/* Altering roles */", "ALTER ROLE R SET SYSTEM PRIVILEGES TO CREATE_DATABASE, DROP_DATABASE", ""}},
        {"one taken away", {"CREATE_DATABASE"}, {"CREATE_DATABASE", "DROP_DATABASE"},
         {"/* Altering roles */", "ALTER ROLE R SET SYSTEM PRIVILEGES TO CREATE_DATABASE", ""}},
        {"all taken away", {}, {"CREATE_DATABASE", "DROP_DATABASE"},
         {"/* Altering roles */", "ALTER ROLE R DROP SYSTEM PRIVILEGES", ""}},
        {"listed the other way round", {"USER_MANAGEMENT", "READ_RAW_PAGES"}, {"READ_RAW_PAGES", "USER_MANAGEMENT"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture fx;
        // Roles have system privileges from Firebird 4 on, so the version is set before the two
        // roles are built and compared.
        fx.UseServerVersion(st_Firebird_40);
        Role(fx.Master(), "R")->SetSystemPrivileges(c.master);
        Role(fx.Target(), "R")->SetSystemPrivileges(c.target);
        // The same grant stands on both sides. If the role were dropped and created again, the
        // grant would have to be given again and would show up in the script; its absence proves
        // the role was altered in place.
        Grant(fx, fx.Master(), {"SELECT", "T", dboTable, "R", dboRole});
        Grant(fx, fx.Target(), {"SELECT", "T", dboTable, "R", dboRole});
        fx.Compare();
        EXPECT_EQ(Script(fx), c.script);
    }

    // A role missing from the target gets its privileges within CREATE ROLE, with no ALTER after
    // it. They are written in name order, CREATE_DATABASE first, though DROP_DATABASE was listed
    // first.
    ModelFixture fx;
    fx.UseServerVersion(st_Firebird_40);
    Role(fx.Master(), "R")->SetSystemPrivileges({"DROP_DATABASE", "CREATE_DATABASE"});
    fx.Compare();
    EXPECT_THAT(Script(fx), ElementsAre("/* Creating roles */",
                                        "CREATE ROLE R SET SYSTEM PRIVILEGES TO CREATE_DATABASE, DROP_DATABASE", ""));
}

// A grant that differs in its option, columns or default mark is not altered: the old one is
// revoked and the new one given. The revokes must come first. With "admin option given", running
// REVOKE R FROM U after the new GRANT would leave U without the role.
TEST(RoleGrantPasses, Grants) {
    struct Case {
        const char* what;
        std::vector<TGrantSpec> master, target;
        std::vector<std::string> script;
    } cases[] = {
        {"alike", {{"SELECT", "T", dboTable, "U"}}, {{"SELECT", "T", dboTable, "U"}}, {}},
        {"new",
         {{"UPDATE", "T", dboTable, "U", dboUser, 0, {"A", "B"}}},
         {},
         {"/* Create(Add) Crant */", "GRANT UPDATE (A, B) ON T TO U", ""}},
        {"obsolete",
         {},
         {{"EXECUTE", "P", dboProcedure, "Q", dboProcedure}},
         {"/* DROP: -- GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q */",
          "REVOKE EXECUTE ON PROCEDURE P FROM PROCEDURE Q", ""}},
        {"option taken away",
         {{"SELECT", "T", dboTable, "U"}},
         {{"SELECT", "T", dboTable, "U", dboUser, 1}},
         {"/* DROP: -- GRANT SELECT ON T TO U WITH GRANT OPTION */", "REVOKE GRANT OPTION FOR SELECT ON T FROM U", "",
          "/* Create(Add) Crant */", "GRANT SELECT ON T TO U", ""}},
        {"admin option given",
         {{"", "R", dboRole, "U", dboUser, 1}},
         {{"", "R", dboRole, "U"}},
         {"/* DROP: -- GRANT R TO U */", "REVOKE R FROM U", "", "/* Create(Add) Crant */",
          "GRANT R TO U WITH ADMIN OPTION", ""}},
        {"made the default role",
         {{"", "R", dboRole, "U", dboUser, 0, {}, true}},
         {{"", "R", dboRole, "U"}},
         {"/* DROP: -- GRANT R TO U */", "REVOKE R FROM U", "", "/* Create(Add) Crant */", "GRANT DEFAULT R TO U", ""}},
        {"no longer the default role",
         {{"", "R", dboRole, "U"}},
         {{"", "R", dboRole, "U", dboUser, 0, {}, true}},
         {"/* DROP: -- GRANT DEFAULT R TO U */", "REVOKE R FROM U", "", "/* Create(Add) Crant */", "GRANT R TO U", ""}},
        {"DDL privileges, one statement each",
         {{"CREATE TABLE", "", dboUnknown, "U", dboUser, 1}, {"ALTER ANY TABLE", "", dboUnknown, "U", dboUser, 1}},
         {{"CREATE TABLE", "", dboUnknown, "U", dboUser, 1}, {"DROP ANY VIEW", "", dboUnknown, "U"}},
         {"/* DROP: -- GRANT DROP ANY VIEW TO U */", "REVOKE DROP ANY VIEW FROM U", "", "/* Create(Add) Crant */",
          "GRANT ALTER ANY TABLE TO U WITH GRANT OPTION", ""}},
        {"DDL privilege's option taken away",
         {{"CREATE PROCEDURE", "", dboUnknown, "U"}},
         {{"CREATE PROCEDURE", "", dboUnknown, "U", dboUser, 1}},
         {"/* DROP: -- GRANT CREATE PROCEDURE TO U WITH GRANT OPTION */", "REVOKE CREATE PROCEDURE FROM U", "",
          "/* Create(Add) Crant */", "GRANT CREATE PROCEDURE TO U", ""}},
        {"a column more",
         {{"REFERENCES", "T", dboTable, "U", dboUser, 0, {"A", "B"}}},
         {{"REFERENCES", "T", dboTable, "U", dboUser, 0, {"A"}}},
         {"/* DROP: -- GRANT REFERENCES (A) ON T TO U */", "REVOKE REFERENCES ON T FROM U", "",
          "/* Create(Add) Crant */", "GRANT REFERENCES (A, B) ON T TO U", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture fx;
        // Grants go in one by one. In the row with several DDL privileges, CREATE TABLE is alike
        // on both sides and is not written, while the other two each get their own statement.
        for (const TGrantSpec& g : c.master) Grant(fx, fx.Master(), g);
        for (const TGrantSpec& g : c.target) Grant(fx, fx.Target(), g);
        fx.Compare();
        EXPECT_EQ(Script(fx), c.script);
    }
}

// A category left out of the comparison keeps its grants as they are.
TEST(RoleGrantPasses, CategoryFilter) {
    // User U has SELECT in the master and INSERT in the target, a difference that would normally
    // give a revoke and a grant. With user grants excluded neither may appear, while the grants of
    // role R and procedure P are still handled.
    ModelFixture fx;
    Grant(fx, fx.Master(), {"SELECT", "T", dboTable, "U"});
    Grant(fx, fx.Master(), {"SELECT", "T", dboTable, "R", dboRole});
    Grant(fx, fx.Target(), {"INSERT", "T", dboTable, "U"});
    Grant(fx, fx.Target(), {"INSERT", "T", dboTable, "P", dboProcedure});
    // The role exists on both sides so that the role pass has nothing to write and the script
    // holds grants alone.
    Role(fx.Master(), "R");
    Role(fx.Target(), "R");
    TCmpObjSetType objs = AllCmpObjTypes();
    objs.Exclude(coUserGrant);
    // The narrowed set must be in place before Compare runs. It starts from the full set, so just
    // one category is missing.
    fx.Comparer().CompareObjects = objs;
    fx.Compare();
    EXPECT_THAT(Script(fx),
                ElementsAre("/* DROP: -- GRANT INSERT ON T TO PROCEDURE P */", "REVOKE INSERT ON T FROM PROCEDURE P",
                            "", "/* Create(Add) Crant */", "GRANT SELECT ON T TO ROLE R", ""));
}

// Objects dropped by the update take their privileges along: the grants on a
// view dropped and created again are given again, and those on a table the
// master no longer has are not revoked after the table went.
TEST(RoleGrantPasses, GrantsFollowTheirObjects) {
    // V has one column more in the master, so it is dropped and created again; GONE is in the
    // target alone, so it is dropped for good.
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) fx.Table(*o, "T", {"A INTEGER", "B INTEGER"});
    fx.View(fx.Master(), "V", "SELECT A, B FROM T", {"A", "B"});
    fx.View(fx.Target(), "V", "SELECT A FROM T", {"A"});
    fx.Table(fx.Target(), "GONE", {"X INTEGER"});
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        Grant(fx, *o, {"SELECT", "V", dboTable, "CASHIER"});
        // The view is a grantee here as well as an object. Its own privilege on T is lost with the
        // drop and has to be given again, just like CASHIER's privilege on the view.
        Grant(fx, *o, {"SELECT", "T", dboTable, "V", dboView});
    }
    // Dropping GONE already removes this grant. A REVOKE written afterwards would name a table
    // that no longer exists and fail.
    Grant(fx, fx.Target(), {"SELECT", "GONE", dboTable, "CASHIER"});
    std::vector<std::string> sql;
    fx.Compare();
    // The script also holds the table and view statements, so just the lines that begin with GRANT
    // or REVOKE are kept. Comment entries begin with a slash and fall out too.
    for (const std::string& s : Script(fx))
        if (StartsStr("GRANT", s) || StartsStr("REVOKE", s)) sql.push_back(s);
    // Both grants are alike on the two sides and would normally be left out; they are here because
    // the view was created again. The absence of a REVOKE is checked by the exact match.
    EXPECT_THAT(sql, ElementsAre("GRANT SELECT ON T TO VIEW V", "GRANT SELECT ON V TO CASHIER"));
}

// Objects of different kinds may share a name: their privileges to one
// grantee are separate statements, never one.
TEST(RoleGrantPasses, GrantsOnNamesakesStayApart) {
    // A table and a sequence share the name ITEMS and the grantee R. Joining grants by name and
    // grantee alone would leave one entry instead of two. No comparison is needed, as the joining
    // would already show in the list.
    ModelFixture fx;
    Grant(fx, fx.Master(), {"SELECT", "ITEMS", dboTable, "R", dboRole});
    Grant(fx, fx.Master(), {"USAGE", "ITEMS", dboGenerator, "R", dboRole});
    EXPECT_EQ(fx.Master().Gnt.Count(), 2);
}
