// The statement texts of generators, exceptions, external functions, views,
// procedures and triggers: the forms the server must accept as they are.
#include <gtest/gtest.h>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

// Turns the CRLF line breaks of a generated text into bare \n, so that the expected literals can
// be written with \n alone. A text compared without this call is expected to be a single line.
std::string Lf(std::string s) { return ReplaceAll(std::move(s), CRLF, "\n"); }

}  // namespace

// Builds one trigger T for each row and checks its two creating texts, with its own body and with
// the empty one, against the same header.
TEST(BodyKindTexts, TriggerHeaders) {
    ModelFixture fx;
    fx.Table(fx.Master(), "ITEMS", {"ID INTEGER"});
    struct Case {
        // DATABASE for a database trigger and empty for a DDL trigger; neither yields a FOR
        // clause, while a table's name does.
        const char* owner;
        // For a table's trigger, one is added to the number before its bits are read: the lowest
        // bit then says AFTER, and each pair above it names an event (1 insert, 2 update, 3
        // delete). So 17 becomes 18, binary 10010: BEFORE, INSERT, UPDATE. 114 becomes 115, binary
        // 1110011: AFTER with all three. The type has to be 64 bits wide because DDL events reach
        // bit 47.
        long long typ;
        bool active;
        int position;
        // Filled for database triggers alone; the other rows have their events named from typ.
        const char* event;
        // Ends with a blank and a line break, which belong to the header: the body is appended to
        // it with nothing in between.
        const char* header;
    } cases[] = {
        {"ITEMS", 1, true, 0, "", "CREATE TRIGGER T FOR ITEMS\nACTIVE BEFORE INSERT POSITION 0 \n"},
        {"ITEMS", 6, false, 3, "", "CREATE TRIGGER T FOR ITEMS\nINACTIVE AFTER DELETE POSITION 3 \n"},
        {"ITEMS", 17, true, 0, "", "CREATE TRIGGER T FOR ITEMS\nACTIVE BEFORE INSERT OR UPDATE POSITION 0 \n"},
        {"ITEMS", 114, true, 0, "", "CREATE TRIGGER T FOR ITEMS\nACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 \n"},
        // A database trigger has no owner and its event ends the line.
        {"DATABASE", 8192, true, 0, "CONNECT", "CREATE TRIGGER T\nACTIVE ON CONNECT\n POSITION 0 \n"},
        {"DATABASE", 8196, true, 5, "TRANSACTION ROLLBACK",
         "CREATE TRIGGER T\nACTIVE ON TRANSACTION ROLLBACK\n POSITION 5 \n"},
        // A DDL trigger has no owner either; its events are named in bit order,
        // and bit 0 stands for AFTER.
        {"", 0x4000 | 2, true, 0, "", "CREATE TRIGGER T\nACTIVE BEFORE CREATE TABLE POSITION 0 \n"},
        {"", 0x4000 | 1 | 2 | 32 | (1LL << 39) | (1LL << 47), false, 5, "",
         "CREATE TRIGGER T\nINACTIVE AFTER CREATE TABLE OR ALTER PROCEDURE OR ALTER CHARACTER SET OR DROP MAPPING "
         "POSITION 5 \n"},
        {"", TTrgData::kAnyDdlStatement, true, 0, "", "CREATE TRIGGER T\nACTIVE BEFORE ANY DDL STATEMENT POSITION 0 \n"},
        {"", TTrgData::kAnyDdlStatement | 1, true, 0, "", "CREATE TRIGGER T\nACTIVE AFTER ANY DDL STATEMENT POSITION 0 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        TTrgData* t = fx.Trigger(fx.Master(), "T", c.owner, c.typ, "AS BEGIN END");
        // The builder call takes no state, position or event, so these are set on the finished
        // trigger before its texts are asked for.
        t->Active = c.active;
        t->Position = c.position;
        t->EventType = c.event;
        EXPECT_EQ(Lf(t->Def()), std::string(c.header) + "AS BEGIN END");
        EXPECT_EQ(Lf(t->EmptyDef()), std::string(c.header) + " AS Declare variable I integer;\nBEGIN I = 0; END");
        // Each row adds a trigger under the same name T to the same master, so the list is emptied
        // before the next one; t must not be used after this.
        fx.Master().Trg.Clear();
    }
}

TEST(BodyKindTexts, ProceduresAndTheirEmptyBodies) {
    ModelFixture fx;
    // The three procedures cover the forms of the header: inputs and outputs, neither, and inputs
    // alone. Each parameter after the first starts a new line.
    TPrcData* both = fx.Procedure(fx.Master(), "P", "BEGIN SUSPEND; END", {"A INTEGER"},
                                  {"R1 INTEGER", "R2 VARCHAR(10)"});
    EXPECT_EQ(Lf(both->Def()), "CREATE PROCEDURE P(A INTEGER)\n RETURNS(R1 INTEGER,\nR2 VARCHAR(10))\n AS\nBEGIN SUSPEND; END");
    // The empty body of a procedure with outputs is SUSPEND. P's own body reads the same, so here
    // the blank before BEGIN is what tells the empty form from the full one.
    EXPECT_EQ(Lf(both->AlterEmptyDef()),
              "ALTER PROCEDURE P(A INTEGER)\n RETURNS(R1 INTEGER,\nR2 VARCHAR(10))\n AS\n BEGIN SUSPEND; END");
    TPrcData* bare = fx.Procedure(fx.Master(), "Q", "BEGIN END");
    EXPECT_EQ(Lf(bare->Def()), "CREATE PROCEDURE Q AS\nBEGIN END");
    // Without outputs there is no row to hand back, so the empty body is EXIT instead of SUSPEND.
    EXPECT_EQ(Lf(bare->EmptyDef()), "CREATE PROCEDURE Q AS\n BEGIN EXIT; END");
    TPrcData* in = fx.Procedure(fx.Master(), "lower", "BEGIN END", {"A INTEGER", "B INTEGER"});
    // A name that is not in upper case has to be quoted, or the server would fold it to LOWER.
    EXPECT_EQ(Lf(in->AlterDef()), "ALTER PROCEDURE \"lower\"(A INTEGER,\nB INTEGER)\n AS\nBEGIN END");
    EXPECT_EQ(in->DropDef(), "DROP PROCEDURE \"lower\"");
}

// A parameter keeps a character set other than the database's when the
// procedure is written out; one in the database's set needs none.
TEST(BodyKindTexts, ParameterCharacterSets) {
    ModelFixture fx;
    // This is the set the parameters are measured against: A differs from it and is written with
    // its set, B equals it and is not.
    fx.Master().IBServerOptions().SetDBCharSet("UTF8");
    TPrcData* p = fx.Procedure(fx.Master(), "P", "BEGIN END", {"A VARCHAR(10)", "B VARCHAR(10)"});
    p->Params[0]->CharSet = "WIN1252";
    p->Params[1]->CharSet = "UTF8";
    EXPECT_EQ(Lf(p->ParamDef()), "(A VARCHAR(10) CHARACTER SET WIN1252,\nB VARCHAR(10))\n");
}

// A PSQL function: its creating, altering and dropping texts, the form with a
// body that uses nothing, DETERMINISTIC after the result, and its comments
// (COMMENT ON FUNCTION, not the external functions' form).
TEST(BodyKindTexts, PsqlFunctions) {
    ModelFixture fx;
    // The descriptions at the end of this test are expected as COMMENT ON statements, which is the
    // mode chosen here.
    fx.Master().IBServerOptions().IBCompareOptions.UpdateDescriptionMode = udComment;
    TFncData* f = fx.Function(fx.Master(), "F", "BEGIN RETURN A + B; END", {"A INTEGER", "B INTEGER DEFAULT 2"},
                              "BIGINT NOT NULL");
    // The default given as DEFAULT 2 is written back in the form = 2.
    EXPECT_EQ(Lf(f->Def()), "CREATE FUNCTION F(A INTEGER,\nB INTEGER = 2)\nRETURNS BIGINT NOT NULL\nAS\nBEGIN RETURN A + B; END");
    // The empty body returns NULL even though the result is NOT NULL, and it names neither
    // parameter.
    EXPECT_EQ(Lf(f->EmptyDef()), "CREATE FUNCTION F(A INTEGER,\nB INTEGER = 2)\nRETURNS BIGINT NOT NULL\nAS\nBEGIN RETURN NULL; END");
    // Set only after the first two texts were checked without it; the word then follows the whole
    // result type, NOT NULL included.
    f->Deterministic = true;
    EXPECT_EQ(Lf(f->AlterEmptyDef()),
              "ALTER FUNCTION F(A INTEGER,\nB INTEGER = 2)\nRETURNS BIGINT NOT NULL DETERMINISTIC\nAS\nBEGIN RETURN NULL; END");
    EXPECT_EQ(f->DropDef(), "DROP FUNCTION F");
    // With no parameters the parentheses are left out altogether, and RETURNS starts the line
    // after the name.
    TFncData* bare = fx.Function(fx.Master(), "lower", "BEGIN RETURN 1; END", {}, "INTEGER");
    EXPECT_EQ(Lf(bare->AlterDef()), "ALTER FUNCTION \"lower\"\nRETURNS INTEGER\nAS\nBEGIN RETURN 1; END");
    // The quote inside the text must come out doubled, as it's becomes 'it''s'.
    f->Description = "it's";
    f->Params[0]->Description = "first";
    EXPECT_EQ(Lf(f->DescriptionDef()), "COMMENT ON FUNCTION F IS\n'it''s'");
    EXPECT_EQ(Lf(f->Params[0]->DescriptionDef()), "COMMENT ON PARAMETER F.A IS\n'first'");
}

TEST(BodyKindTexts, Views) {
    ModelFixture fx;
    // A view with named columns lists them in parentheses, one to a line; the two views below have
    // none and go without the parentheses.
    TViwData* v = fx.View(fx.Master(), "V_CLI", "SELECT ID, NOME FROM CLIENTS", {"ID", "NOME"});
    EXPECT_EQ(Lf(v->Def()), "CREATE VIEW V_CLI(\nID,\nNOME)\n AS \nSELECT ID, NOME FROM CLIENTS");
    TViwData* plain = fx.View(fx.Master(), "V_ALL", "SELECT * FROM CLIENTS");
    EXPECT_EQ(Lf(plain->Def()), "CREATE VIEW V_ALL\n AS \nSELECT * FROM CLIENTS");
    // Differs from the first view in case alone, so the quotes are what keep the two names apart
    // on the server.
    TViwData* lower = fx.View(fx.Master(), "v_cli", "SELECT 1 FROM RDB$DATABASE");
    EXPECT_EQ(Lf(lower->Def()), "CREATE VIEW \"v_cli\"\n AS \nSELECT 1 FROM RDB$DATABASE");
    EXPECT_EQ(lower->DropDef(), "DROP VIEW \"v_cli\"");
}

TEST(BodyKindTexts, ExceptionsQuoteTheirMessage) {
    ModelFixture fx;
    auto e = std::make_unique<TExcData>(&fx.Master());
    e->ObjName = "Orders";
    // Holds three quotes, one of them at the very end: doubled there and followed by the closing
    // quote, it gives three in a row.
    e->Msg = "It's 'gone'";
    EXPECT_EQ(e->Def(), "CREATE EXCEPTION \"Orders\" 'It''s ''gone'''");
    EXPECT_EQ(e->AlterDef(), "ALTER EXCEPTION \"Orders\" 'It''s ''gone'''");
    // The dropping text is headed by a comment line, in which the name stands unquoted and is
    // followed by the class name.
    EXPECT_EQ(Lf(e->DropDef()), "/* Drop: Orders (TExcData) */\nDROP EXCEPTION \"Orders\"");
}

// InterBase before Firebird has no DROP GENERATOR: the row goes instead.
TEST(BodyKindTexts, GeneratorDropByServerVersion) {
    struct Case {
        TIBSQLServerVersionType version;
        const char* drop;
    } cases[] = {
        {st_InterBase_6x, "/* Drop generator: G_ID */\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G_ID'"},
        {st_FireBird_1x, "DROP GENERATOR G_ID"},
        {st_Firebird_25, "DROP GENERATOR G_ID"},
    };
    for (const Case& c : cases) {
        ModelFixture fx;
        // The version is set on the target, the model the generator is built on; the creating text
        // stays the same for each version, and only the drop differs.
        fx.Target().IBServerOptions().SQLServerVersion = c.version;
        TGnrData g(&fx.Target());
        g.ObjName = "G_ID";
        EXPECT_EQ(g.Def(), "CREATE GENERATOR G_ID");
        EXPECT_EQ(Lf(g.DropDef()), c.drop);
    }
}

TEST(BodyKindTexts, ExternalFunctionDeclarations) {
    ModelFixture fx;
    TUdfData f(&fx.Master());
    f.ObjName = "F_NOW";
    f.EntryPoint = "now";
    f.ModuleName = "my_udf";
    testsupport::ApplyType(f.RtnFld(), "TIMESTAMP");
    // Without arguments the RETURNS line follows the name at once.
    EXPECT_EQ(Lf(f.Def()), "DECLARE EXTERNAL FUNCTION F_NOW\nRETURNS TIMESTAMP\nENTRY_POINT 'now' MODULE_NAME 'my_udf'");

    TUdfData g(&fx.Master());
    g.ObjName = "F_PAD";
    g.EntryPoint = "pad";
    g.ModuleName = "my_udf";
    // These arguments are made by hand, without the builder, so each is given its owner here and
    // added under an empty name; they are reached by position.
    for (const char* type : {"VARCHAR(20)", "INTEGER"}) {
        auto a = std::make_unique<TFldData>(&fx.Master());
        testsupport::ApplyType(*a, type);
        // CSTRING is obtained by applying VARCHAR(20), which sets the length, and then exchanging
        // the type alone.
        if (a->FieldType == iftVarchar) a->FieldType = iftCstring;
        a->OwnObj = &g;
        g.PrmList.Add("", a);
    }
    g.PrmList[1]->EditExtras().FncByDescriptor = true;
    testsupport::ApplyType(g.RtnFld(), "VARCHAR(20)");
    g.RtnFld().FieldType = iftCstring;
    // The result is handed back through the first argument, so RETURNS names that argument's
    // number and the result's own type is not written.
    g.RtnFld().EditExtras().FncParameter = 1;
    EXPECT_EQ(Lf(g.Def()), "DECLARE EXTERNAL FUNCTION F_PAD\nCSTRING(20), INTEGER BY DESCRIPTOR\nRETURNS PARAMETER 1\n"
                           "ENTRY_POINT 'pad' MODULE_NAME 'my_udf'");
    // Zero means no such argument: the result's type is written again, and FREE_IT can follow it.
    g.RtnFld().EditExtras().FncParameter = 0;
    g.FreeIt = true;
    EXPECT_EQ(Lf(g.Def()), "DECLARE EXTERNAL FUNCTION F_PAD\nCSTRING(20), INTEGER BY DESCRIPTOR\n"
                           "RETURNS CSTRING(20) FREE_IT\nENTRY_POINT 'pad' MODULE_NAME 'my_udf'");
}
