// The statements that bring collations to the reference on Firebird 3,
// compared line by line with a reviewed file: collations of the database's
// own created, made anew and dropped around their users, a character set's
// default, and columns and domains whose collation changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/ColData.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

void AddCollation(TCustomObjs& objs, const std::string& name, const std::string& base, int attributes,
                  const std::string& specific = "") {
    auto c = std::make_unique<TColData>(&objs);
    c->ObjName = name;
    c->CharSet = "UTF8";
    c->BaseName = base;
    c->Attributes = attributes;
    c->SpecificAttributes = specific;
    objs.AddObj(std::move(c));
}

std::string ScriptFor(TIBSQLServerVersionType version, void (*build)(ModelFixture&),
                      std::vector<std::string>* logged = nullptr) {
    ModelFixture fx;
    if (logged) fx.Comparer().OnErrorMessage = [logged](TObject*, const std::string& t) { logged->push_back(t); };
    fx.UseServerVersion(version);
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) o->IBServerOptions().SetDBCharSet("UTF8");
    build(fx);
    fx.Compare();
    return fx.Script();
}

void BuildChange(ModelFixture& fx) {
    TCustomObjs& M = fx.Master();
    TCustomObjs& T = fx.Target();
    AddCollation(M, "CI_NEW", "UNICODE", 3, "NUMERIC-SORT=1");  // new, and used by a column
    AddCollation(M, "CI_CHANGED", "UNICODE", 7);                 // changed, unused
    AddCollation(T, "CI_CHANGED", "UNICODE", 3);
    AddCollation(M, "CI_BUSY", "UNICODE", 7);                    // changed, used: stays
    AddCollation(T, "CI_BUSY", "UNICODE", 3);
    AddCollation(T, "CI_GONE", "", 0);                           // removed after its column moved
    AddCollation(M, "CI_NAMED", "UNICODE", 7);                   // changed, named by a body: stays
    AddCollation(T, "CI_NAMED", "UNICODE", 3);
    AddCollation(M, "CI_PARAM", "UNICODE", 7);                   // changed, its domain types a parameter: stays
    AddCollation(T, "CI_PARAM", "UNICODE", 3);
    AddCollation(M, "CI_SAID", "UNICODE", 1);                    // descriptions: new, changed, removed
    AddCollation(T, "CI_SAID", "UNICODE", 1);
    AddCollation(M, "CI_UNSAID", "UNICODE", 1);
    AddCollation(T, "CI_UNSAID", "UNICODE", 1);
    M.Col.Find("CI_NEW")->Description = "new";
    M.Col.Find("CI_BUSY")->Description = "busy";
    M.Col.Find("CI_SAID")->Description = "said it's";
    T.Col.Find("CI_SAID")->Description = "said";
    T.Col.Find("CI_UNSAID")->Description = "unsaid";
    M.CharSetDefaults["UTF8"] = "UNICODE_CI";
    T.CharSetDefaults["WIN1252"] = "PT_BR";

    fx.Domain(M, "D_NAME", "VARCHAR(20)")->Data().Collation = "UNICODE_CI";
    fx.Domain(T, "D_NAME", "VARCHAR(20)");
    fx.Table(M, "T", {"ID INTEGER NOT NULL", "A VARCHAR(10)", "B VARCHAR(10)", "C D_NAME", "D D_NAME",
                      "E VARCHAR(10)", "F VARCHAR(10)"});
    fx.Table(T, "T", {"ID INTEGER NOT NULL", "A VARCHAR(10)", "B VARCHAR(10)", "C D_NAME", "D D_NAME",
                      "E VARCHAR(10)", "F VARCHAR(10)"});
    TTblData* mt = M.GetTable("T");
    TTblData* tt = T.GetTable("T");
    mt->FieldByName("A")->Collation = "CI_NEW";
    tt->FieldByName("B")->Collation = "CI_GONE";
    // A domain's column that names its own collation loses it with the
    // domain's change, and gets it back by a copy.
    mt->FieldByName("D")->Collation = "UNICODE";
    tt->FieldByName("D")->Collation = "UNICODE";
    for (TTblData* t : {mt, tt}) t->FieldByName("E")->Collation = "CI_BUSY";
    for (TTblData* t : {mt, tt}) t->FieldByName("F")->Collation = "CI_NAMED";
    for (TCustomObjs* o : {&M, &T}) {
        fx.Domain(*o, "D_PARAM", "VARCHAR(5)")->Data().Collation = "CI_PARAM";
        fx.Procedure(*o, "P_PARAM", "BEGIN N = 1; END", {"A D_PARAM"}, {"N INTEGER"});
    }
    for (TCustomObjs* o : {&M, &T})
        fx.Procedure(*o, "P_FIND", "BEGIN SELECT COUNT(*) FROM T WHERE F = 'x' COLLATE CI_NAMED INTO :N; END", {},
                     {"N INTEGER"});
    fx.Index(M, "IDX_T_A", "T", {"A"});
    fx.Index(T, "IDX_T_A", "T", {"A"});
}

}  // namespace

TEST(CollationScript, Firebird3Statements) {
    testsupport::ExpectGoldenFile("collation_forms_30.sql", ScriptFor(st_Firebird_30, BuildChange) + "\n");
}

// A collation left as it is runs no statement: the log says why.
TEST(CollationScript, ACollationLeftAsItIsIsLogged) {
    std::vector<std::string> logged;
    ScriptFor(st_Firebird_30, BuildChange, &logged);
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "Collation CI_NAMED is not made anew: the procedure P_FIND names it",
                          "Collation CI_PARAM is not made anew: its domain D_PARAM types a parameter of the procedure "
                          "P_PARAM"}));
}

// Firebird 2.5 has collations of its own too; its columns take a new
// collation by statements as well, since a system-table update would leave
// their index keys in the old order.
TEST(CollationScript, Firebird25WritesTheStatementsOfFirebird3) {
    EXPECT_EQ(ScriptFor(st_Firebird_25, BuildChange), ScriptFor(st_Firebird_30, BuildChange));
}

TEST(CollationScript, SpecificAttributesWithoutTheLibraryVersion) {
    EXPECT_EQ(TColData::OwnAttributes("COLL-VERSION=153.120;NUMERIC-SORT=1"), "NUMERIC-SORT=1");
    EXPECT_EQ(TColData::OwnAttributes("COLL-VERSION=153.120"), "");
    EXPECT_EQ(TColData::OwnAttributes("NUMERIC-SORT=1;coll-version=1;LOCALE=pt_BR"), "NUMERIC-SORT=1;LOCALE=pt_BR");
    EXPECT_EQ(TColData::OwnAttributes("ICU-VERSION=72.1;NUMERIC-SORT=1"), "NUMERIC-SORT=1");
}
