// The metadata script of a structure: framing, order, one table, descriptions,
// header and per-object files, on small structures built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/model/Objs.h"
#include "tests/support/ModelBuilder.h"
#include "tests/support/TempDir.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

// A ModelFixture whose master structure is exported: a test adds objects to Master(), then
// Export() links them and returns the script as a list of entries. One entry may hold a whole
// statement of several lines, so the tests compare entries, their order and their neighbours.
struct ExportFixture : ModelFixture {
    // The cast is unchecked: it holds only as long as the fixture really builds its master as a
    // TObjs.
    TObjs& Objs() { return static_cast<TObjs&>(Master()); }
    // Linking comes first because the order of the script rests on the links between objects. Each
    // call fills a new vector, so a test may change an option and export the same structure again.
    std::vector<std::string> Export() {
        Link();
        std::vector<std::string> script;
        Objs().ExtractMetadata(script);
        return script;
    }
};

// Matches whole entries, line ends included: "SET TERM ^ ;" does not count an entry "SET TERM ^
// ;\r\n".
size_t Count(const std::vector<std::string>& s, const std::string& entry) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), entry));
}

// The index of the first entry that starts with `prefix`, or -1.
long IndexOf(const std::vector<std::string>& s, const std::string& prefix) {
    // rfind with position 0 can match only at the start of the entry, so this is a starts-with
    // test that does not scan the rest.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    // A missing entry sorts before every real one and would pass an EXPECT_LT unnoticed, which is
    // why tests of order check for -1 as well.
    return -1;
}

// Adds a line feed after each entry, even one that ends in CRLF, so a search for text that spans
// two entries must allow for it.
std::string Joined(const std::vector<std::string>& s) {
    std::string all;
    for (const std::string& e : s) all += e + "\n";
    return all;
}

}  // namespace

// Exports four small structures and checks that one pair of SET TERM lines encloses all the
// bodies, however many there are, and that a script without bodies has no such pair.
TEST(MetadataExport, SetTermFramesBodiesOnlyOnce) {
    struct Case {
        const char* name;
        int procedures;
        bool trigger;
    };
    // The last case is the one that shows sharing: two procedures and a trigger must still give
    // one opening and one closing line, not a pair for each kind.
    for (const Case c : {Case{"tables only", 0, false}, Case{"two procedures", 2, false},
                         Case{"one trigger", 0, true}, Case{"procedures and trigger", 2, true}}) {
        SCOPED_TRACE(c.name);
        ExportFixture fx;
        fx.Table(fx.Master(), "T", {"ID INTEGER NOT NULL"});
        for (int i = 1; i <= c.procedures; ++i) {
            // Not "P" + to_string(i): g++ 12 at -O3 warns falsely of it.
            std::string name = "P";
            name += std::to_string(i);
            fx.Procedure(fx.Master(), name, "BEGIN\r\n  X = 1;\r\n  SUSPEND;\r\nEND", {}, {"X INTEGER"});
        }
        if (c.trigger) fx.Trigger(fx.Master(), "T_BI", "T", 1, "AS\r\nBEGIN\r\n  NEW.ID = 1;\r\nEND");
        const auto s = fx.Export();
        const bool framed = c.procedures > 0 || c.trigger;
        EXPECT_EQ(Count(s, "SET TERM ^ ;\r\n"), framed ? 1u : 0u);
        EXPECT_EQ(Count(s, "SET TERM ; ^\r\n"), framed ? 1u : 0u);
        // The first SET TERM in the script must be the opening one. With no bodies both sides are
        // npos, so the text may not occur in any form.
        EXPECT_EQ(Joined(s).find("SET TERM"), framed ? Joined(s).find("SET TERM ^ ;") : std::string::npos);
        for (const std::string& e : s) {
            if (e.rfind("CREATE PROCEDURE", 0) == 0 || e.rfind("ALTER PROCEDURE", 0) == 0 ||
                e.rfind("CREATE TRIGGER", 0) == 0) {
                EXPECT_GT(IndexOf(s, "SET TERM ^ ;"), -1);
                // The terminator stands on its own line within the same entry as the body, because
                // the semicolons inside the body do not end the statement there.
                EXPECT_TRUE(e.size() > 3 && e.substr(e.size() - 3) == "\r\n^") << e;
                // The position of e is worked out from its address, which works only because the
                // loop takes the entries of s by reference; a copy would lie outside the vector.
                EXPECT_GT(&e - s.data(), IndexOf(s, "SET TERM ^ ;"));
                EXPECT_LT(&e - s.data(), IndexOf(s, "SET TERM ; ^"));
            }
        }
        // The terminator is state of the structure that the export switches for the bodies, so it
        // must be back to the semicolon when the export is done.
        EXPECT_EQ(fx.Objs().TermString, ";");
    }
}

// Builds objects whose names and order of creation both go against their dependencies, so that
// only an export that follows the links passes.
TEST(MetadataExport, WhatABodyReadsExistsBeforeIt) {
    ExportFixture fx;
    fx.Table(fx.Master(), "ORDERS", {"ID INTEGER NOT NULL", "TOTAL INTEGER"});
    // A computed column reading a table that sorts after its own.
    fx.Table(fx.Master(), "A_SUMMARY", {"ID INTEGER", "N COMPUTED BY ((SELECT COUNT(*) FROM Z_ITEMS))"});
    fx.Table(fx.Master(), "Z_ITEMS", {"ID INTEGER"});
    // A view over a later view, and one selecting from a procedure that reads a view.
    fx.View(fx.Master(), "A_VIEW", "SELECT ID FROM B_VIEW", {"ID"});
    fx.View(fx.Master(), "B_VIEW", "SELECT ID FROM ORDERS", {"ID"});
    fx.View(fx.Master(), "C_VIEW", "SELECT X FROM P_TOTAL", {"X"});
    // B_VIEW is read by P_TOTAL, which C_VIEW reads in turn, so the procedure can go neither
    // before all views nor after them. The script solves this by creating it with a body that
    // reads nothing and altering it once the views exist.
    fx.Procedure(fx.Master(), "P_TOTAL", "BEGIN\r\n  FOR SELECT ID FROM B_VIEW INTO :X DO SUSPEND;\r\nEND", {},
                 {"X INTEGER"});
    // The links body parsing makes: a view's to what it selects from, a
    // computed column's to a column of the table it reads.
    TCustomObjs& m = fx.Master();
    // The first argument is the object that uses, the second the one it uses, and the third the
    // column of the latter.
    m.LinkDepend(m.GetView("A_VIEW"), m.GetView("B_VIEW"), "ID");
    m.LinkDepend(m.GetView("B_VIEW"), m.GetTable("ORDERS"), "ID");
    m.LinkDepend(m.GetView("C_VIEW"), m.GetProcedure("P_TOTAL"), "X");
    m.LinkDepend(m.GetProcedure("P_TOTAL"), m.GetView("B_VIEW"), "ID");
    m.LinkDepend(m.GetTableField("A_SUMMARY", "N"), m.GetTable("Z_ITEMS"), "ID");
    auto& chk = *fx.Constraint(fx.Master(), ctCheck, "CHK_TOTAL", "ORDERS", {});
    chk.CheckSource = "CHECK (TOTAL >= 0)";
    fx.Constraint(fx.Master(), ctPKey, "PK_ORDERS", "ORDERS", {"ID"});
    const auto s = fx.Export();
    // Reports a missing entry together with the whole script, since -1 would satisfy the
    // comparisons below. It uses EXPECT_GE because an ASSERT macro cannot stand in a lambda that
    // returns a value.
    auto at = [&](const std::string& prefix) {
        const long i = IndexOf(s, prefix);
        EXPECT_GE(i, 0) << prefix << " missing in\n" << Joined(s);
        return i;
    };
    EXPECT_LT(at("CREATE TABLE Z_ITEMS"), at("CREATE TABLE A_SUMMARY"));
    EXPECT_LT(at("CREATE VIEW B_VIEW"), at("CREATE VIEW A_VIEW"));
    EXPECT_LT(at("CREATE PROCEDURE P_TOTAL"), at("CREATE VIEW C_VIEW"));
    EXPECT_LT(at("CREATE VIEW B_VIEW"), at("ALTER PROCEDURE P_TOTAL"));
    // The first declaration carries only a placeholder body; the text that reads B_VIEW must
    // appear in the later ALTER.
    EXPECT_NE(s[static_cast<size_t>(at("CREATE PROCEDURE P_TOTAL"))].find("BEGIN SUSPEND; END"), std::string::npos);
    EXPECT_NE(s[static_cast<size_t>(at("ALTER PROCEDURE P_TOTAL"))].find("FROM B_VIEW"), std::string::npos);
    // The prefix without a name finds the first view of all, so the key has to come before every
    // view.
    EXPECT_LT(at("ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS"), at("CREATE VIEW"));
    // Unlike the primary key, a check can hold an expression that calls routines, so it waits
    // until their real bodies are in place.
    EXPECT_GT(at("ALTER TABLE ORDERS ADD CONSTRAINT CHK_TOTAL"), at("ALTER PROCEDURE P_TOTAL"));
    // The entry right before a constraint's statement is a comment with its name.
    EXPECT_EQ(s[static_cast<size_t>(at("ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS")) - 1], "/* PK_ORDERS */");
}

// isql commits each statement unless told otherwise: the declarations and
// the bodies each load in one transaction, begun after a commit so that it
// sees the tables, and the views between them read declarations already
// committed. Without routines there is nothing to group.
TEST(MetadataExport, DeclarationsAndBodiesEachLoadInOneTransaction) {
    for (const bool routines : {false, true}) {
        SCOPED_TRACE(routines ? "a procedure and a view" : "a trigger only");
        ExportFixture fx;
        fx.Table(fx.Master(), "T", {"ID INTEGER NOT NULL"});
        fx.Trigger(fx.Master(), "T_BI", "T", 1, "AS\r\nBEGIN\r\n  NEW.ID = 1;\r\nEND");
        if (routines) {
            fx.Procedure(fx.Master(), "P", "BEGIN\r\n  X = 1;\r\n  SUSPEND;\r\nEND", {}, {"X INTEGER"});
            fx.View(fx.Master(), "V", "SELECT X FROM P", {"X"});
        }
        const auto s = fx.Export();
        // Reduces the script to its transaction control and the kinds of statement, leaving out
        // names and texts, so that the whole sequence can be compared at once.
        std::vector<std::string> order;
        for (const std::string& e : s) {
            if (e.rfind("SET AUTODDL", 0) == 0 || e.rfind("COMMIT", 0) == 0) order.push_back(e);
            for (const char* kind : {"CREATE PROCEDURE", "ALTER PROCEDURE", "CREATE VIEW", "CREATE TRIGGER"})
                if (e.rfind(kind, 0) == 0) order.push_back(kind);
        }
        // These statements end in ^ and not in a semicolon, since they stand within the SET TERM
        // frame.
        const std::string off = "SET AUTODDL OFF^\r\n", commit = "COMMIT WORK^\r\n", on = "SET AUTODDL ON^\r\n";
        // With routines, each OFF comes right after a commit, and its group ends with a commit
        // before ON. The view between the two groups and the trigger after them run with AUTODDL
        // on. With a trigger alone, no commit or switch may appear.
        const std::vector<std::string> expected =
            routines ? std::vector<std::string>{commit, off, "CREATE PROCEDURE", commit, on, "CREATE VIEW",
                                                commit, off, "ALTER PROCEDURE",  commit, on, "CREATE TRIGGER"}
                     : std::vector<std::string>{"CREATE TRIGGER"};
        EXPECT_EQ(order, expected) << Joined(s);
    }
}

TEST(MetadataExport, UnnamedConstraintIsPrecededByItsSystemName) {
    ExportFixture fx;
    fx.Table(fx.Master(), "T", {"ID INTEGER NOT NULL"});
    // The empty name makes the constraint unnamed; its system name may appear in the comment but
    // not in the statement.
    auto* pk = fx.Constraint(fx.Master(), ctPKey, "", "T", {"ID"});
    pk->SysName = "INTEG_5";
    const auto s = fx.Export();
    const long def = IndexOf(s, "ALTER TABLE T ADD PRIMARY KEY");
    // An assertion that stops the test, because the lines below index the entries before this one.
    ASSERT_GT(def, 0) << Joined(s);
    EXPECT_EQ(s[static_cast<size_t>(def) - 1], "/* INTEG_5 */");
    // The empty name must not give a comment of its own next to that of the system name.
    EXPECT_NE(s[static_cast<size_t>(def) - 2], "/*  */");
    EXPECT_EQ(s[static_cast<size_t>(def)], "ALTER TABLE T ADD PRIMARY KEY (ID);");
}

// Extracts a single table with what belongs to it and compares every entry. CUSTOMERS has a key,
// an index and a trigger of its own only to show that they stay out.
TEST(MetadataExport, OneTable) {
    ExportFixture fx;
    TCustomObjs& m = fx.Master();
    TDbObj* orders = fx.Table(m, "ORDERS", {"ID INTEGER NOT NULL", "CUST INTEGER"});
    fx.Table(m, "CUSTOMERS", {"ID INTEGER NOT NULL"});
    TDbObj* pk = fx.Constraint(m, ctPKey, "PK_ORDERS", "ORDERS", {"ID"});
    fx.Constraint(m, ctPKey, "PK_CUSTOMERS", "CUSTOMERS", {"ID"});
    TDbObj* fk = fx.Constraint(m, ctFKey, "FK_CUST", "ORDERS", {"CUST"}, "CUSTOMERS", {"ID"});
    TDbObj* ix = fx.Index(m, "IX_CUST", "ORDERS", {"CUST"});
    fx.Index(m, "IX_OTHER", "CUSTOMERS", {"ID"});
    TDbObj* trg = fx.Trigger(m, "ORDERS_BI", "ORDERS", 1, "AS\r\nBEGIN\r\n  NEW.ID = 1;\r\nEND");
    fx.Trigger(m, "CUSTOMERS_BI", "CUSTOMERS", 1, "AS\r\nBEGIN\r\n  NEW.ID = 1;\r\nEND");
    // ExtractTable is called directly here, without Export(), so the test has to make the links
    // itself.
    fx.Link();
    const std::string end = ";\r\n";
    // The fixed order is table, primary key, foreign key, index, then the trigger in its own SET
    // TERM frame, with an empty entry between the parts. The expected texts come from Def() of
    // each object, so this checks selection and order, not the wording of a definition.
    const std::vector<std::string> orderEntries = {
        orders->Def() + end, "", pk->Def() + end, "", fk->Def() + end, "", ix->Def() + end,
        "", "SET TERM ^ ;", "", trg->Def(), "^", "", "SET TERM ; ^"};
    struct Case {
        const char* asked;
        TCmpObjSetType selected;
        std::vector<std::string> expected;
    };
    // Lower-case "orders" must find ORDERS, while the message for an unknown table repeats the
    // name as it was asked for. With only coForeignKey selected, the table itself is still
    // written, but not its primary key, index or trigger.
    const Case cases[] = {
        {"orders", AllCmpObjTypes(), orderEntries},
        {"ORDERS", TCmpObjSetType{coForeignKey}, {orders->Def() + end, "", fk->Def() + end}},
        {"NOPE", AllCmpObjTypes(), {"/* Table \"NOPE\" not found */"}},
        {"nope", AllCmpObjTypes(), {"/* Table \"nope\" not found */"}},
        // A name typed by a user must not end the comment and become SQL.
        {"x*/ DROP TABLE ORDERS /*", AllCmpObjTypes(), {"/* Table \"x* / DROP TABLE ORDERS /*\" not found */"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // The entry already there must survive: ExtractTable appends to the script it is given.
        std::vector<std::string> s = {"before"};
        fx.Objs().ExtractTable(s, c.asked, c.selected, false);
        std::vector<std::string> expected = {"before"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(s, expected) << Joined(s);
    }
}

// Checks the form of descriptions for pairs of server version and configured mode, both in the
// whole script and in that of one table. A mode of udSysTables must give way to COMMENT ON or, for
// Firebird 1.5, to DESCRIBE.
TEST(MetadataExport, DescriptionsNeverWriteSystemTables) {
    struct Case {
        TIBSQLServerVersionType version;
        TUpdateDescriptionType configured;
        const char* table;
        const char* column;
    };
    // The last case differs from the first only in the mode: udDescribe is kept on 2.5, although
    // that server gets COMMENT ON under udSysTables.
    const Case cases[] = {
        {st_Firebird_25, udSysTables, "COMMENT ON TABLE T IS\r\n'orders';", "COMMENT ON COLUMN T.ID IS\r\n'key';"},
        {st_Firebird_30, udSysTables, "COMMENT ON TABLE T IS\r\n'orders';", "COMMENT ON COLUMN T.ID IS\r\n'key';"},
        {st_FireBird_15, udSysTables, "DESCRIBE TABLE T\r\n'orders';", "DESCRIBE FIELD ID TABLE T\r\n'key';"},
        {st_Firebird_25, udDescribe, "DESCRIBE TABLE T\r\n'orders';", "DESCRIBE FIELD ID TABLE T\r\n'key';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.configured));
        ExportFixture fx;
        fx.Objs().IBServerOptions().SQLServerVersion = c.version;
        fx.Objs().IBServerOptions().IBCompareOptions.UpdateDescriptionMode = c.configured;
        auto* t = fx.Table(fx.Master(), "T", {"ID INTEGER", "N INTEGER"});
        t->Description = "orders";
        t->Flds.Find("ID")->Description = "key";
        auto* p = fx.Procedure(fx.Master(), "P", "BEGIN EXIT; END", {"A INTEGER"}, {"R INTEGER"});
        p->Returns.Find("R")->Description = "result";
        const auto whole = fx.Export();
        std::vector<std::string> one;
        fx.Objs().ExtractTable(one, "T", AllCmpObjTypes(), false);
        for (const std::vector<std::string>& s : {whole, one}) {
            EXPECT_EQ(Count(s, c.table), 1u) << Joined(s);
            EXPECT_EQ(Count(s, c.column), 1u) << Joined(s);
            // No system table name may occur anywhere in the script, which rules out an update of
            // one in whatever form.
            EXPECT_EQ(Joined(s).find("RDB$"), std::string::npos);
        }
        // Only the whole script is searched for the description of the output parameter, as the
        // procedure is not part of table T.
        EXPECT_EQ(Joined(whole).find("result") != std::string::npos, true);
        // The export uses another form than the configured one without changing the caller's
        // setting.
        EXPECT_EQ(fx.Objs().IBServerOptions().IBCompareOptions.UpdateDescriptionMode, c.configured);
        // Comes last because it changes the structure for every later export.
        fx.Objs().CompareObjects.Exclude(coDescription);
        EXPECT_EQ(Joined(fx.Export()).find("orders'"), std::string::npos) << "descriptions left out";
    }
}

// Checks the header entry by entry, then that the password is absent from the whole script too,
// not just from CREATE DATABASE.
TEST(MetadataExport, HeaderNamesNoPassword) {
    ExportFixture fx;
    TObjs& o = fx.Objs();
    // The apostrophe must come out doubled, or it would end the quoted file name early.
    o.ConnectionOptions().DatabaseName = "/data/it's.fdb";
    o.ConnectionOptions().UserName = "SYSDBA";
    o.ConnectionOptions().Password = "s3cr3t";
    o.IBServerOptions().SetDBCharSet("WIN1252");
    o.IBServerOptions().IBDatabaseOptions.PageSize = 8192;
    o.IBServerOptions().IBDatabaseOptions.ODSMajorVersion = 12;
    o.IBServerOptions().IBDatabaseOptions.ODSMinorVersion = 0;
    o.IBServerOptions().IBDatabaseOptions.ServerVersion = "LI-V3.0.11";
    std::vector<std::string> h;
    o.ExtractScriptHeader(h);
    // SET NAMES gives UTF8 although the database uses WIN1252, which appears only as the default
    // character set of CREATE DATABASE.
    const std::vector<std::string> expected = {
        "SET NAMES UTF8;\r\n", "SET SQL DIALECT 3;\r\n",
        "CREATE DATABASE '/data/it''s.fdb'\r\n USER 'SYSDBA'\r\nPAGE_SIZE 8192  DEFAULT CHARACTER SET WIN1252;\r\n",
        "/* Server Version: LI-V3.0.11.  ODS Version: 12.0. */\r\n"};
    EXPECT_EQ(h, expected);
    EXPECT_EQ(Joined(fx.Export()).find("s3cr3t"), std::string::npos);

    // Run against a database the running tool is connected to: no CREATE, and
    // a database without a character set needs no SET NAMES.
    o.ScriptOptions().Connect = false;
    o.IBServerOptions().SetDBCharSet("NONE");
    h.clear();
    o.ExtractScriptHeader(h);
    // Only the dialect and the comment with the server version are left.
    EXPECT_EQ(h, (std::vector<std::string>{expected[1], expected[3]}));
}

// With MetadataSaveDir set, an export also writes files for each object; the test checks their
// names, their encoding and what happens when they cannot be written.
TEST(MetadataExport, PerObjectFilesInUtf16) {
    testsupport::TempDir dir;
    ExportFixture fx;
    fx.Objs().MetadataSaveDir = dir.path().string();
    fx.Table(fx.Master(), "T", {"ID INTEGER"});
    // The slashes in this name must become underscores, so that "../X/Y" gives one file within the
    // folder and not a path out of it.
    fx.Table(fx.Master(), "../X/Y", {"ID INTEGER"});
    fx.Procedure(fx.Master(), "P", "BEGIN\r\n  R = 'ç';\r\n  SUSPEND;\r\nEND", {}, {"R VARCHAR(1)"});
    fx.Export();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    // The procedure gives a header and a body file, each table a body file only: four files for
    // three objects.
    EXPECT_EQ(names, (std::vector<std::string>{"procedure_P_body.sql", "procedure_P_header.sql",
                                               "table_.._X_Y_body.sql", "table_T_body.sql"}));
    const std::string body = testsupport::ReadFile(dir.file("procedure_P_body.sql"));
    const std::string text = "CREATE PROCEDURE P\r\nRETURNS (R VARCHAR(1))";
    // Each character of this ASCII text takes two bytes in UTF-16. Stopping here also keeps the
    // indexing below within the file.
    ASSERT_GE(body.size(), 2 * text.size());
    EXPECT_EQ(body[0], 'C');
    EXPECT_EQ(body[1], '\0') << "UTF-16 LE without a byte order mark";
    // The length of 2 is needed because the second byte is zero, where a plain C string would end.
    // U+00E7 in little-endian order is E7 00.
    EXPECT_NE(body.find(std::string("\xE7\0", 2)), std::string::npos) << "c cedilla as one code unit";
    EXPECT_EQ(fx.Objs().MetadataSaveErrors, 0);

    // A folder that cannot take files: every file fails, the script is whole.
    fx.Objs().MetadataSaveDir = dir.file("missing");
    std::vector<std::string> s;
    fx.Objs().ExtractMetadata(s);
    // One error for each of the four files that the first export wrote.
    EXPECT_EQ(fx.Objs().MetadataSaveErrors, 4);
    EXPECT_GE(IndexOf(s, "ALTER PROCEDURE P"), 0);
}

// A PSQL function is declared with a body that uses nothing before the
// tables, whose computed columns and checks may call it, and gets its real
// body after the views that it may read, like a procedure. One whose argument
// takes a column's type is declared after the tables, with the procedures. An
// external function stays a declaration before it all.
TEST(MetadataExport, PsqlFunctionsAreDeclaredBeforeTheTablesAndFramedLikeProcedures) {
    ExportFixture fx;
    fx.Table(fx.Master(), "T", {"ID INTEGER"});
    // This body reads V_T, so it cannot be loaded until the view exists, while the function itself
    // must be known before the tables.
    fx.Function(fx.Master(), "F_TWICE", "BEGIN\r\n  RETURN (SELECT COUNT(*) FROM V_T) * 2;\r\nEND", {"A INTEGER"},
                "INTEGER");
    TFncData* typed = fx.Function(fx.Master(), "F_OF_ID", "BEGIN\r\n  RETURN A;\r\nEND", {"A INTEGER"}, "INTEGER");
    // Turns the plain INTEGER argument into TYPE OF COLUMN T.ID, which is what ties this function
    // to the table.
    typed->Params[0]->FieldType = iftDomain;
    typed->Params[0]->TypeOf = true;
    typed->Params[0]->EditExtras().TypeOfTbl = "T";
    typed->Params[0]->EditExtras().TypeOfFld = "ID";
    fx.View(fx.Master(), "V_T", "SELECT ID FROM T", {"ID"});
    auto udf = std::make_unique<TUdfData>(&fx.Master());
    udf->ObjName = "F_ABS";
    udf->EntryPoint = "IB_UDF_abs";
    udf->ModuleName = "ib_udf";
    // Must come before AddObj, which takes ownership and leaves udf empty.
    testsupport::ApplyType(udf->RtnFld(), "INTEGER");
    fx.Master().AddObj(std::move(udf));
    const auto s = fx.Export();
    auto at = [&](const std::string& prefix) {
        const long i = IndexOf(s, prefix);
        EXPECT_GE(i, 0) << prefix << " missing in\n" << Joined(s);
        return i;
    };
    // IndexOf finds the first SET TERM, so the external function, which has no body, stands ahead
    // of the first frame.
    EXPECT_LT(at("DECLARE EXTERNAL FUNCTION F_ABS"), at("SET TERM ^ ;"));
    EXPECT_LT(at("SET TERM ^ ;"), at("CREATE FUNCTION F_TWICE"));
    EXPECT_LT(at("CREATE FUNCTION F_TWICE"), at("CREATE TABLE T"));
    EXPECT_LT(at("CREATE TABLE T"), at("CREATE FUNCTION F_OF_ID"));
    EXPECT_LT(at("CREATE FUNCTION F_OF_ID"), at("CREATE VIEW V_T"));
    EXPECT_LT(at("CREATE VIEW V_T"), at("ALTER FUNCTION F_TWICE"));
    // The placeholder returns NULL and so depends on nothing. The search includes the terminator,
    // to show that the declaration ends there.
    EXPECT_NE(s[static_cast<size_t>(at("CREATE FUNCTION F_TWICE"))].find("BEGIN RETURN NULL; END\r\n^"),
              std::string::npos);
    EXPECT_NE(s[static_cast<size_t>(at("CREATE FUNCTION F_OF_ID"))].find("TYPE OF COLUMN T.ID"), std::string::npos);
    EXPECT_NE(s[static_cast<size_t>(at("ALTER FUNCTION F_TWICE"))].find("FROM V_T"), std::string::npos);
    // The frame has to close before CREATE TABLE, whose statements end in a semicolon, and open
    // again for the procedures and the real bodies.
    EXPECT_EQ(Count(s, "SET TERM ^ ;\r\n"), 2u) << "the declarations before the tables, and the rest";
    EXPECT_EQ(Count(s, "SET TERM ; ^\r\n"), 2u);
}
