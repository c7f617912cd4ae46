// The comparison passes of generators, exceptions, external functions,
// procedures, views and triggers on structures built in code: which statements
// they write and in which order. The links a body parser would make are made
// here by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testsupport::ModelFixture;

namespace {

// Goes by statement type, not by position, so a statement of these four types is left out wherever
// it stands in the script.
bool IsHeader(const TStatement& s) {
    return s.Typ == stSet || s.Typ == stSqlDialect || s.Typ == stSetNames || s.Typ == stConnect;
}

// The statements after the script header, comments included.
std::vector<std::string> Script(ModelFixture& fx) {
    std::vector<std::string> r;
    for (int i = 0; i < fx.Exec().StatementsCount(); ++i) {
        const TStatement& s = *fx.Exec().GetStatement(i);
        // The lines of a statement are joined with a bare \n, so the expected texts spell out
        // every line break. A statement without text stays in the list as "", which is how the
        // closing blank lines show up in the expected scripts.
        if (!IsHeader(s)) r.push_back(JoinLines(s.Text, "\n"));
    }
    return r;
}

// The statements the server runs.
std::vector<std::string> Sql(ModelFixture& fx) {
    std::vector<std::string> r;
    for (int i = 0; i < fx.Exec().StatementsCount(); ++i) {
        const TStatement& s = *fx.Exec().GetStatement(i);
        if (!IsHeader(s) && s.Typ != stComment) r.push_back(JoinLines(s.Text, "\n"));
    }
    return r;
}

// Where the first statement that begins with the text stands; the end when none does.
size_t At(const std::vector<std::string>& v, const std::string& start) {
    // A text that is not found gives v.size(), which is larger than every real index.
    // EXPECT_LT(At(a), At(b)) therefore fails when a is missing but holds when just b is missing;
    // a chain of such checks needs a last one against size() to prove that its final text is
    // there.
    return std::find_if(v.begin(), v.end(), [&](const std::string& s) { return StartsStr(start, s); }) - v.begin();
}

// The collection takes over the object and the plain pointer that comes back owns nothing: use it
// while the fixture lives. Value and IncrementBy stay at their defaults unless the caller sets
// them through that pointer.
TGnrData* Generator(TCustomObjs& objs, const std::string& name) {
    auto g = std::make_unique<TGnrData>(&objs);
    g->ObjName = name;
    return static_cast<TGnrData*>(objs.AddObj(std::move(g)));
}

TExcData* Exception(TCustomObjs& objs, const std::string& name, const std::string& msg) {
    auto e = std::make_unique<TExcData>(&objs);
    e->ObjName = name;
    e->Msg = msg;
    return static_cast<TExcData*>(objs.AddObj(std::move(e)));
}

// One unnamed VARCHAR(40) parameter, a VARCHAR(40) result and a fixed entry point: two functions
// of the same name built here can differ in their module alone.
TUdfData* Function(TCustomObjs& objs, const std::string& name, const std::string& module) {
    auto f = std::make_unique<TUdfData>(&objs);
    f->ObjName = name;
    f->EntryPoint = "up";
    f->ModuleName = module;
    auto a = std::make_unique<TFldData>(&objs);
    testsupport::ApplyType(*a, "VARCHAR(40)");
    f->PrmList.Add("", a);
    testsupport::ApplyType(f->RtnFld(), "VARCHAR(40)");
    return static_cast<TUdfData*>(objs.AddObj(std::move(f)));
}

}  // namespace

// Current values stay with the live database: no statement sets one. A step
// (Firebird 3) changes in place.
TEST(BodyKindPasses, GeneratorsAreCreatedAndDroppedNeverSet) {
    ModelFixture fx;
    Generator(fx.Master(), "G_SAME")->Value = 10;
    // 10 against 999 must give no statement at all; G_SAME does not appear in the expected script.
    Generator(fx.Target(), "G_SAME")->Value = 999;
    Generator(fx.Master(), "G_NEW")->IncrementBy = "5";
    Generator(fx.Target(), "G_OLD");
    // The target keeps the default step here, and the reference does so for G_UNIT below. Together
    // they cover a step that appears (default to 2) and one that goes away (10 to default), where
    // the default has to be written out as INCREMENT BY 1.
    Generator(fx.Master(), "G_STEP")->IncrementBy = "2";
    Generator(fx.Target(), "G_STEP");
    Generator(fx.Master(), "G_UNIT");
    Generator(fx.Target(), "G_UNIT")->IncrementBy = "10";
    fx.Compare();
    // The step changes come after the blank line that closes the create block and have no heading
    // of their own. The drop comes last.
    EXPECT_THAT(Script(fx), ElementsAre("/* Create generator... */", "CREATE GENERATOR G_NEW INCREMENT BY 5", "",
                                        "ALTER SEQUENCE G_STEP INCREMENT BY 2", "ALTER SEQUENCE G_UNIT INCREMENT BY 1",
                                        "/* Drop generator... */", "DROP GENERATOR G_OLD", ""));
}

// Each case builds one exception, E_STOCK, on one or both sides and compares the whole script,
// headings and closing blank lines included. A null message leaves the exception out of that side,
// which turns the case into a create or a drop.
TEST(BodyKindPasses, Exceptions) {
    struct Case {
        const char* what;
        const char* master;  // message; null: no such exception
        const char* target;
        const char* masterDescription;
        std::vector<std::string> script;
    } cases[] = {
        {"equal", "Out of stock", "Out of stock", "", {}},
        {"new, with a quote",
         "It's gone",
         nullptr,
         "",
         {"/* Create Exception... */", "CREATE EXCEPTION E_STOCK 'It''s gone'", ""}},
        {"letter case",
         "Out of stock",
         "out of stock",
         "",
         {"/* Alter Exception... */", "ALTER EXCEPTION E_STOCK 'Out of stock'", ""}},
        // No heading and no closing line: nothing was altered.
        {"description only",
         "Out of stock",
         "Out of stock",
         "Raised by sales",
         {"UPDATE RDB$EXCEPTIONS SET RDB$DESCRIPTION = \n'Raised by sales'\nWHERE RDB$EXCEPTION_NAME = 'E_STOCK'"}},
        {"gone",
         nullptr,
         "Out of stock",
         "",
         {"/* Drop Exception... */", "/* Drop: E_STOCK (TExcData) */\nDROP EXCEPTION E_STOCK", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture fx;
        // Just the reference gets a description; the target's stays at its default. A case with a
        // non-empty description therefore always differs in it, even when the messages are equal.
        if (c.master) Exception(fx.Master(), "E_STOCK", c.master)->Description = c.masterDescription;
        if (c.target) Exception(fx.Target(), "E_STOCK", c.target);
        fx.Compare();
        EXPECT_EQ(Script(fx), c.script);
    }
}

// The function is dropped and declared again; what calls it is emptied first
// and gets its body back in its own pass.
TEST(BodyKindPasses, ChangedExternalFunctionEmptiesItsUsersFirst) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        fx.Table(*o, "ITEMS", {"ID INTEGER", "NAME VARCHAR(40)"});
        // The module is the one difference between the two sides. The procedure and the trigger
        // below are the same in both, so whatever is written for them comes from their links to
        // this function.
        TUdfData* f = Function(*o, "F_UP", o == &fx.Master() ? "new_udf" : "old_udf");
        TPrcData* p = fx.Procedure(*o, "P_UP", "BEGIN N = F_UP(N); END", {}, {"N VARCHAR(40)"});
        TTrgData* t = fx.Trigger(*o, "ITEMS_BI", "ITEMS", 1, "AS BEGIN NEW.NAME = F_UP(NEW.NAME); END");
        // The object that uses comes first, the one it uses second. Without these two links the
        // function's drop would have no known users to empty.
        o->LinkDepend(p, f);
        o->LinkDepend(t, f);
    }
    fx.Compare();
    // An emptied body is still valid code for its kind: a procedure with output parameters gets
    // SUSPEND, one without gets EXIT, and a trigger gets a dummy variable with an assignment. The
    // header with RETURNS is repeated each time because ALTER PROCEDURE replaces the whole
    // definition.
    EXPECT_THAT(Sql(fx), ElementsAre("ALTER PROCEDURE P_UP RETURNS(N VARCHAR(40))\n AS\n BEGIN SUSPEND; END",
                                     "ALTER TRIGGER ITEMS_BI\n AS Declare variable I integer;\nBEGIN I = 0; END",
                                     "DROP EXTERNAL FUNCTION F_UP", HasSubstr("MODULE_NAME 'new_udf'"),
                                     "ALTER PROCEDURE P_UP RETURNS(N VARCHAR(40))\n AS\nBEGIN N = F_UP(N); END",
                                     "ALTER TRIGGER ITEMS_BI\nAS BEGIN NEW.NAME = F_UP(NEW.NAME); END"));
}

// Neither CREATE may fail on a callee that does not exist yet.
TEST(BodyKindPasses, NewProcedureCallingAnotherNewOne) {
    ModelFixture fx;
    // The caller is added before the procedure it calls, so the expected order, P_INNER first,
    // cannot come from the order of adding.
    TPrcData* p = fx.Procedure(fx.Master(), "P_OUTER", "BEGIN EXECUTE PROCEDURE P_INNER; END");
    TPrcData* q = fx.Procedure(fx.Master(), "P_INNER", "BEGIN END");
    fx.Master().LinkDepend(p, q);
    fx.Compare();
    // Two rounds: both procedures are created with a stub body, then both get their real one. By
    // the second round every name a body can mention exists.
    EXPECT_THAT(Sql(fx),
                ElementsAre("CREATE PROCEDURE P_INNER AS\n BEGIN EXIT; END",
                            "CREATE PROCEDURE P_OUTER AS\n BEGIN EXIT; END", "ALTER PROCEDURE P_INNER AS\nBEGIN END",
                            "ALTER PROCEDURE P_OUTER AS\nBEGIN EXECUTE PROCEDURE P_INNER; END"));
}

// The caller is emptied before the callee takes its new parameters, and gets
// its new body after.
TEST(BodyKindPasses, ParametersChangeUnderACaller) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        const bool master = o == &fx.Master();
        // Q gains the parameter B in the reference, and P's call changes from one argument to two
        // to match. Old P would not fit new Q, nor new P old Q, so neither can be altered to its
        // final form first.
        TPrcData* q = fx.Procedure(
            *o, "Q", "BEGIN END",
            master ? std::vector<std::string>{"A INTEGER", "B INTEGER"} : std::vector<std::string>{"A INTEGER"});
        TPrcData* p = fx.Procedure(
            *o, "P", master ? "BEGIN EXECUTE PROCEDURE Q(1, 2); END" : "BEGIN EXECUTE PROCEDURE Q(1); END");
        o->LinkDepend(p, q);
    }
    fx.Compare();
    std::vector<std::string> script = Script(fx);
    // The reason for the emptying is written as a comment, which Sql() leaves out, so this check
    // needs the full script.
    EXPECT_LT(At(script, "/*  Empty P for Q(param list change)  */"), At(script, "ALTER PROCEDURE P AS\n BEGIN EXIT;"));
    // Q is altered twice: first with the new parameter list and a stub body, then with its real
    // body. P comes back last, when Q already takes two arguments.
    EXPECT_THAT(Sql(fx), ElementsAre("ALTER PROCEDURE P AS\n BEGIN EXIT; END",
                                     "ALTER PROCEDURE Q(A INTEGER,\nB INTEGER)\n AS\n BEGIN EXIT; END",
                                     "ALTER PROCEDURE Q(A INTEGER,\nB INTEGER)\n AS\nBEGIN END",
                                     "ALTER PROCEDURE P AS\nBEGIN EXECUTE PROCEDURE Q(1, 2); END"));
}

// The procedure passes run twice; a description that differs is written once.
TEST(BodyKindPasses, ProcedureDefinitionsCompareExactly) {
    const std::string describe =
        "UPDATE RDB$PROCEDURES SET RDB$DESCRIPTION = \n'Daily totals'\nWHERE "
        "RDB$PROCEDURE_NAME = 'P'";
    // The second and third cases differ by letter case and by one extra space. Both must give an
    // ALTER, so bodies are compared as text, with no folding of case or blanks.
    struct Case {
        const char* master;
        const char* target;
        const char* description;
        std::vector<std::string> sql;
    } cases[] = {
        {"BEGIN END", "BEGIN END", "", {}},
        {"BEGIN END", "begin end", "", {"ALTER PROCEDURE P AS\nBEGIN END"}},
        {"BEGIN  END", "BEGIN END", "", {"ALTER PROCEDURE P AS\nBEGIN  END"}},
        {"BEGIN END", "BEGIN END", "Daily totals", {describe}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master + std::string(" / ") + c.target);
        ModelFixture fx;
        // The description is set on the reference side alone. In the last case the bodies match,
        // and the one expected statement is the update of the system table, with no ALTER beside
        // it.
        fx.Procedure(fx.Master(), "P", c.master)->Description = c.description;
        fx.Procedure(fx.Target(), "P", c.target);
        fx.Compare();
        EXPECT_EQ(Sql(fx), c.sql);
    }
}

// A procedure the reference no longer has, still reading a table that goes
// too: emptied, dropped, then the table can go.
TEST(BodyKindPasses, ObsoleteProcedureReleasesItsTableBeforeTheDrop) {
    ModelFixture fx;
    // Nothing is added to the reference, so both the table and the procedure are obsolete and the
    // order of their drops depends on the link below.
    TTblData* t = fx.Table(fx.Target(), "OLD_T", {"ID INTEGER"});
    TPrcData* p =
        fx.Procedure(fx.Target(), "OLD_P", "BEGIN FOR SELECT ID FROM OLD_T INTO :N DO SUSPEND; END", {}, {"N INTEGER"});
    fx.Target().LinkDepend(p, t);
    fx.Compare();
    std::vector<std::string> script = Script(fx);
    const size_t emptied = At(script, "ALTER PROCEDURE OLD_P RETURNS(N INTEGER)\n AS\n BEGIN SUSPEND; END");
    // The emptying has to follow its heading directly. If both texts were missing, this would
    // compare size() + 1 with size() and fail, so it also proves that they are there.
    EXPECT_EQ(At(script, "/* Alter Procedure (Before Drop)... */") + 1, emptied);
    EXPECT_LT(emptied, At(script, "DROP PROCEDURE OLD_P"));
    EXPECT_LT(At(script, "DROP PROCEDURE OLD_P"), At(script, "DROP TABLE OLD_T"));
    // Closes the chain: emptied < procedure drop < table drop < size(), so none of the three can
    // be missing.
    EXPECT_LT(At(script, "DROP TABLE OLD_T"), script.size());
}

// A changed view takes the views that read it along, and they come back.
TEST(BodyKindPasses, ChangedViewUnderAnUnchangedOne) {
    ModelFixture fx;
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        const bool master = o == &fx.Master();
        fx.Table(*o, "CLIENTS", {"ID INTEGER", "NAME VARCHAR(40)"});
        // V1 gains the column NAME, while V2 below has the same text on both sides. V2 is rebuilt
        // purely because it reads V1.
        TViwData* base = master ? fx.View(*o, "V1", "SELECT ID, NAME FROM CLIENTS", {"ID", "NAME"})
                                : fx.View(*o, "V1", "SELECT ID FROM CLIENTS", {"ID"});
        TViwData* top = fx.View(*o, "V2", "SELECT ID FROM V1", {"ID"});
        o->LinkDepend(top, base);
    }
    fx.Compare();
    // Drops run from the reader down to the view it reads, and creates run the other way. Dropping
    // V1 first would fail on the server while V2 still depends on it.
    EXPECT_THAT(Sql(fx), ElementsAre("DROP VIEW V2", "DROP VIEW V1",
                                     "CREATE VIEW V1(\nID,\nNAME)\n AS \nSELECT ID, NAME FROM CLIENTS",
                                     "CREATE VIEW V2(\nID)\n AS \nSELECT ID FROM V1"));
    std::vector<std::string> script = Script(fx);
    // The changed view comes back in the alter pass, ahead of the heading of the pass that creates
    // views.
    EXPECT_LT(At(script, "/* Create altered view: V1 */"), At(script, "/* Create Views... */"));
}

// A new view reads a view whose definition changes: the one it reads is
// recreated from inside its creation.
TEST(BodyKindPasses, NewViewOverAChangedView) {
    ModelFixture fx;
    // The table is equal on both sides, so it adds nothing to the script and the expected list
    // holds view statements alone.
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) fx.Table(*o, "CLIENTS", {"ID INTEGER", "NAME VARCHAR(40)"});
    fx.View(fx.Target(), "V_BASE", "SELECT ID FROM CLIENTS", {"ID"});
    TViwData* base = fx.View(fx.Master(), "V_BASE", "SELECT ID, NAME FROM CLIENTS", {"ID", "NAME"});
    TViwData* top = fx.View(fx.Master(), "V_TOP", "SELECT NAME FROM V_BASE", {"NAME"});
    // V_TOP exists in the reference alone, so the link is made there and not in the target.
    fx.Master().LinkDepend(top, base);
    fx.Compare();
    // Everything stands under one heading with one closing blank line, because V_BASE is dropped
    // and created while V_TOP is being created. The comments name V_TOP as the view this is done
    // for.
    EXPECT_THAT(Script(fx),
                ElementsAre("/* Create Views... */", "/* Alter view (drop/create): V_BASE for view: V_TOP */",
                            "/* Alter view (drop): V_BASE for view: V_TOP */", "DROP VIEW V_BASE",
                            "/* Alter view (create): V_BASE for view: V_TOP */",
                            "/* Create view: V_BASE (ViwData.CreateDependDef) */", HasSubstr("CREATE VIEW V_BASE"),
                            "/* Create view: V_TOP (ViwData.CreateDependDef) */", HasSubstr("CREATE VIEW V_TOP"), ""));
}

// Two separate causes in one run: V_OLD is missing from the reference and is simply dropped, while
// V_SAME has equal definitions and is rebuilt because of its mark. The drop block is finished
// before the rebuild starts.
TEST(BodyKindPasses, ViewsGoneAndMarkedForRecreation) {
    ModelFixture fx;
    fx.View(fx.Target(), "V_OLD", "SELECT 1 FROM RDB$DATABASE");
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) fx.View(*o, "V_SAME", "SELECT 2 FROM RDB$DATABASE");
    // The mark goes on the reference's object. Without it the two equal definitions would give no
    // statement for V_SAME.
    fx.Master().GetView("V_SAME")->SetReCreate(true);
    fx.Compare();
    EXPECT_THAT(Script(fx),
                ElementsAre("/* Drop View... */", "DROP VIEW V_OLD", "", "/* Alter View (Drop, Create)... */",
                            "/* Drop altered view: V_SAME (recreate) */", "DROP VIEW V_SAME",
                            "/* Create altered view: V_SAME (recreate) */",
                            "/* Create view: V_SAME (ViwData.CreateDependDef) */",
                            "CREATE VIEW V_SAME\n AS \nSELECT 2 FROM RDB$DATABASE"));
}

// A domain the reference no longer has goes, and the view reading a column of
// that domain is dropped before it and created again after.
TEST(BodyKindPasses, ViewAroundADroppedDomain) {
    ModelFixture fx;
    TDmnData* d = fx.Domain(fx.Target(), "D_OLD", "VARCHAR(10)");
    for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
        fx.Table(*o, "CLIENTS", {"ID INTEGER", "NAME VARCHAR(10)"});
        TViwData* v = fx.View(*o, "V_NAMES", "SELECT NAME FROM CLIENTS", {"NAME"});
        // The domain exists in the target alone, so the link can be made just there. The view's
        // text is equal on both sides, which leaves this link as the cause of its drop and
        // re-creation.
        if (o == &fx.Target()) o->LinkDepend(v, d);
    }
    fx.Compare();
    std::vector<std::string> sql = Sql(fx);
    // The DROP DOMAIN statement begins with its own comment line, and At() compares beginnings, so
    // the comment has to be part of the text looked for.
    EXPECT_LT(At(sql, "DROP VIEW V_NAMES"), At(sql, "/* Drop: D_OLD (TDmnData) */\nDROP DOMAIN D_OLD"));
    EXPECT_LT(At(sql, "/* Drop: D_OLD (TDmnData) */\nDROP DOMAIN D_OLD"), At(sql, "CREATE VIEW V_NAMES"));
    EXPECT_LT(At(sql, "CREATE VIEW V_NAMES"), sql.size());
}

// Each case describes T_ITEMS as the reference and the target have it. A changed body alone gives
// ALTER TRIGGER where the server version allows it; a change of activity, position or events gives
// a drop and a create.
TEST(BodyKindPasses, Triggers) {
    struct TriggerShape {
        const char* owner;
        // For table triggers this is Firebird's packed number: add 1, then bit 0 means AFTER and
        // each pair of bits above it names an event. 1 + 1 = binary 10, BEFORE INSERT; 17 + 1 =
        // binary 10010, BEFORE INSERT OR UPDATE. DDL triggers use bits as high as 47, hence the
        // 64-bit type.
        long long typ;
        bool active;
        int position;
        const char* body;
    };
    // The common starting point: most table trigger cases change one field of it, so the expected
    // statements can be traced to that field.
    const TriggerShape plain{"ITEMS", 1, true, 0, "AS BEGIN NEW.ID = 1; END"};
    struct Case {
        const char* what;
        // An empty optional means that the side has no such trigger: no master gives a drop, no
        // target gives a create.
        std::optional<TriggerShape> master, target;
        TIBSQLServerVersionType version;
        std::vector<std::string> sql;
    } cases[] = {
        {"same", plain, plain, st_Firebird_25, {}},
        {"body",
         TriggerShape{"ITEMS", 1, true, 0, "AS BEGIN NEW.ID = 2; END"},
         plain,
         st_Firebird_25,
         {"ALTER TRIGGER T_ITEMS\nAS BEGIN NEW.ID = 2; END"}},
        {"activity",
         TriggerShape{"ITEMS", 1, false, 0, plain.body},
         plain,
         st_Firebird_25,
         {"DROP TRIGGER T_ITEMS",
          "CREATE TRIGGER T_ITEMS FOR ITEMS\nINACTIVE BEFORE INSERT POSITION 0 \n" + std::string(plain.body)}},
        {"position",
         TriggerShape{"ITEMS", 1, true, 5, plain.body},
         plain,
         st_Firebird_25,
         {"DROP TRIGGER T_ITEMS",
          "CREATE TRIGGER T_ITEMS FOR ITEMS\nACTIVE BEFORE INSERT POSITION 5 \n" + std::string(plain.body)}},
        {"events",
         TriggerShape{"ITEMS", 17, true, 0, plain.body},
         plain,
         st_Firebird_25,
         {"DROP TRIGGER T_ITEMS",
          "CREATE TRIGGER T_ITEMS FOR ITEMS\nACTIVE BEFORE INSERT OR UPDATE POSITION 0 \n" + std::string(plain.body)}},
        {"body on a server without ALTER TRIGGER bodies",
         TriggerShape{"ITEMS", 1, true, 0, "AS BEGIN NEW.ID = 2; END"},
         plain,
         st_InterBase_5x,
         {"DROP TRIGGER T_ITEMS",
          "CREATE TRIGGER T_ITEMS FOR ITEMS\nACTIVE BEFORE INSERT POSITION 0 \nAS BEGIN NEW.ID = 2; END"}},
        {"new database trigger",
         TriggerShape{"DATABASE", 8192, true, 0, "AS BEGIN END"},
         std::nullopt,
         st_Firebird_25,
         {"CREATE TRIGGER T_ITEMS\nACTIVE ON CONNECT\n POSITION 0 \nAS BEGIN END"}},
        {"gone", std::nullopt, plain, st_Firebird_25, {"DROP TRIGGER T_ITEMS"}},
        // DDL triggers (Firebird 3): a type bit per event, bit 0 for AFTER.
        {"new DDL trigger",
         TriggerShape{"", 0x4000 | 2 | 32, true, 0, "AS BEGIN END"},
         std::nullopt,
         st_Firebird_30,
         {"CREATE TRIGGER T_ITEMS\nACTIVE BEFORE CREATE TABLE OR ALTER PROCEDURE POSITION 0 \nAS BEGIN END"}},
        {"DDL trigger body",
         TriggerShape{"", 0x4000 | 2, true, 0, "AS BEGIN /* new */ END"},
         TriggerShape{"", 0x4000 | 2, true, 0, "AS BEGIN END"},
         st_Firebird_30,
         {"ALTER TRIGGER T_ITEMS\nAS BEGIN /* new */ END"}},
        {"DDL trigger events",
         TriggerShape{"", 0x4000 | 2 | (1LL << 47), true, 0, "AS BEGIN END"},
         TriggerShape{"", 0x4000 | 2, true, 0, "AS BEGIN END"},
         st_Firebird_30,
         {"DROP TRIGGER T_ITEMS",
          "CREATE TRIGGER T_ITEMS\nACTIVE BEFORE CREATE TABLE OR DROP MAPPING POSITION 0 \nAS BEGIN END"}},
        {"DDL trigger from BEFORE to AFTER, made inactive",
         TriggerShape{"", TTrgData::kAnyDdlStatement | 1, false, 0, "AS BEGIN END"},
         TriggerShape{"", TTrgData::kAnyDdlStatement, true, 0, "AS BEGIN END"},
         st_Firebird_30,
         {"DROP TRIGGER T_ITEMS", "CREATE TRIGGER T_ITEMS\nINACTIVE AFTER ANY DDL STATEMENT POSITION 0 \nAS BEGIN END"}},
        {"DDL trigger gone",
         std::nullopt,
         TriggerShape{"", 0x4000 | 2, true, 0, "AS BEGIN END"},
         st_Firebird_30,
         {"DROP TRIGGER T_ITEMS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture fx;
        // Has to be set before Compare(), since the version decides the form of the output: the
        // same body change is an ALTER for st_Firebird_25 and a drop and create for
        // st_InterBase_5x.
        fx.Comparer().IBServerOptions().SQLServerVersion = c.version;
        for (TCustomObjs* o : {&fx.Master(), &fx.Target()}) {
            // Added to both sides before the shape is looked at, so the table exists even where
            // the trigger does not and no table statement mixes into the expected list.
            fx.Table(*o, "ITEMS", {"ID INTEGER"});
            const std::optional<TriggerShape>& shape = o == &fx.Master() ? c.master : c.target;
            if (!shape) continue;
            TTrgData* t = fx.Trigger(*o, "T_ITEMS", shape->owner, shape->typ, shape->body);
            t->Active = shape->active;
            t->Position = shape->position;
            // For the database trigger the event's name is set here as text beside the number; the
            // expected statement has it as ON CONNECT.
            if (shape->typ == 8192) t->EventType = "CONNECT";
        }
        fx.Compare();
        EXPECT_EQ(Sql(fx), c.sql);
    }
}

// A trigger of a view the reference no longer has is emptied before its drop,
// and goes before the view.
TEST(BodyKindPasses, TriggerOfAViewThatGoes) {
    ModelFixture fx;
    fx.View(fx.Target(), "V_OLD", "SELECT 1 X FROM RDB$DATABASE", {"X"});
    // Type 1 on a view is BEFORE INSERT, as on a table. Both objects are in the target alone, so
    // both have to go.
    fx.Trigger(fx.Target(), "V_OLD_BI", "V_OLD", 1, "AS BEGIN END");
    fx.Compare();
    // Three blocks in a fixed order: empty the body, drop the trigger, drop the view. The emptying
    // block has no closing blank line, unlike the two drop blocks.
    EXPECT_THAT(Script(fx), ElementsAre("/* Empty trigger body before drop... */",
                                        "ALTER TRIGGER V_OLD_BI\n AS Declare variable I integer;\nBEGIN I = 0; END",
                                        "/* Drop Trigger... */", "DROP TRIGGER V_OLD_BI", "", "/* Drop View... */",
                                        "DROP VIEW V_OLD", ""));
}

// A new view brings its triggers along empty; their bodies follow once every
// view exists.
TEST(BodyKindPasses, TriggerOfANewView) {
    ModelFixture fx;
    fx.View(fx.Master(), "V_NEW", "SELECT 1 X FROM RDB$DATABASE", {"X"});
    fx.Trigger(fx.Master(), "V_NEW_BI", "V_NEW", 1, "AS BEGIN END");
    fx.Compare();
    // The trigger's CREATE follows its view at once and carries the stub body, recognisable by the
    // space before AS. The later ALTER needs no table, event or position, since the CREATE has
    // already set them.
    EXPECT_THAT(Sql(fx), ElementsAre(HasSubstr("CREATE VIEW V_NEW"),
                                     "CREATE TRIGGER V_NEW_BI FOR V_NEW\nACTIVE BEFORE INSERT POSITION 0 \n"
                                     " AS Declare variable I integer;\nBEGIN I = 0; END",
                                     "ALTER TRIGGER V_NEW_BI\nAS BEGIN END"));
}
