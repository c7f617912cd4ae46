// Statements and the text form of an update script.
#include <gtest/gtest.h>

#include "engine/core/TextHelpers.h"
#include "engine/exec/SQLExec.h"
#include "platform/rtl/TextEncoding.h"
#include "tests/support/TempDir.h"

using namespace dbc;

namespace {
// Joins the lines GetScript produces with plain line feeds, so the expected texts below hold no
// carriage returns even where a statement was added with CRLF inside it.
std::string Render(TIBSQLExec& exec) {
    std::vector<std::string> lines;
    exec.GetScript(lines, true);
    return JoinLines(lines, "\n");
}
}  // namespace

// Add returns the stored statement, or null when it stores nothing, as with a statement whose text
// is empty. AddComment takes empty text and ends it with no terminator.
TEST(Script, AddRulesAndCaptions) {
    TIBSQLExec exec;
    EXPECT_EQ(exec.Add("", stStatement, "X", dboTable, odbCreate, "", ""), nullptr);
    TStatement* c = exec.AddComment("");
    ASSERT_NE(c, nullptr) << "a comment may be empty";
    EXPECT_EQ(c->Term, "");
    EXPECT_EQ(c->ObjName, "/*  */");
    // A comment alone does not make an update script; the first real statement below does.
    EXPECT_FALSE(exec.IsUpdateScript);

    TStatement* t = exec.Add("CREATE TABLE CUSTOMER (ID INTEGER)", stStatement, "CUSTOMER", dboTable, odbCreate, "", "");
    EXPECT_EQ(t->Term, ";\r\n");
    EXPECT_EQ(t->Caption(), "CUSTOMER: create");
    EXPECT_TRUE(exec.IsUpdateScript);
    // The column is created by altering its table, so the caption says alter although the
    // operation passed is odbCreate, and the owner's name comes before the column's.
    TStatement* f = exec.Add("ALTER TABLE CUSTOMER ADD NAME VARCHAR(10)", stStatement, "NAME", dboField, odbCreate,
                             "CUSTOMER", "");
    EXPECT_EQ(f->Caption(), "CUSTOMER (NAME): alter");
    // With no object name to show, the caption is the statement's own text.
    TStatement* s = exec.Add("SET AUTODDL ON", stSet, "", dboUnknown, odbUnknown, "", "");
    EXPECT_EQ(s->Caption(), "SET AUTODDL ON");
    // The doubled quote is an escaped quote inside the password. Masking that ended at the first
    // quote would leave the rest, cret, readable in the caption.
    TStatement* con = exec.Add("CONNECT 'C:\\X.FDB' USER 'SYSDBA' PASSWORD 'se''cret'", stConnect, "", dboUnknown,
                               odbUnknown, "", "");
    EXPECT_EQ(con->Caption(), "CONNECT 'C:\\X.FDB' USER 'SYSDBA' PASSWORD '***'") << "captions reach logs";
    // The comment takes one line. Each of the four statements takes two, its text and the blank
    // line that its terminator's line break leaves, which makes 9. The refused empty statement
    // took none.
    EXPECT_EQ(exec.Line, 1 + 2 + 2 + 2 + 2);

    // The handler can veto a statement. Add then returns null, and neither the count nor the line
    // position may move, or later statements would get wrong line numbers.
    exec.OnStatementAdd = [](TStatement*, bool& accept) { accept = false; };
    int count = exec.StatementsCount(), line = exec.Line;
    EXPECT_EQ(exec.Add("DROP TABLE X", stStatement, "X", dboTable, odbDrop, "", ""), nullptr);
    EXPECT_EQ(exec.StatementsCount(), count);
    EXPECT_EQ(exec.Line, line);
}

// A key or check the database named itself is known in the log by its table
// and what it holds, whichever form its statement takes.
TEST(Script, CaptionsOfUnnamedConstraints) {
    // Each case is added with an empty object name, so the caption has to come from the text:
    // table, then constraint, without the USING INDEX clause. Quoted names keep their quotes. The
    // last case deletes from a system table, so its table and key are read from the leading
    // comment, while the operation passed in still makes it a drop.
    struct Case {
        const char* text;
        TDbObject kind;
        TDbOperation op;
        const char* caption;
    } cases[] = {
        {"ALTER TABLE CLIENTES ADD PRIMARY KEY (ID)\r\nUSING INDEX PK_CLIENTES", dboPKey, odbCreate,
         "CLIENTES PRIMARY KEY (ID): create"},
        {"ALTER TABLE \"Itens\" ADD UNIQUE (\"Código\", LOJA)", dboUnique, odbCreate,
         "\"Itens\" UNIQUE (\"Código\", LOJA): create"},
        {"ALTER TABLE ITENS ADD FOREIGN KEY (ID_CLIENTE) REFERENCES CLIENTES (ID)", dboFKey, odbCreate,
         "ITENS FOREIGN KEY (ID_CLIENTE) REFERENCES CLIENTES (ID): create"},
        {"ALTER TABLE ITENS DROP CONSTRAINT INTEG_12", dboCheck, odbDrop, "ITENS CONSTRAINT INTEG_12: drop"},
        {"/* drop constraint: ALTER TABLE ITENS ADD PRIMARY KEY (ID) */\r\nDelete from Rdb$Relation_Constraints",
         dboPKey, odbDrop, "ITENS PRIMARY KEY (ID): drop"},
    };
    TIBSQLExec exec;
    for (const Case& c : cases)
        EXPECT_EQ(exec.Add(c.text, stStatement, "", c.kind, c.op, "", "")->Caption(), c.caption) << c.text;
    EXPECT_EQ(exec.Add("ALTER TABLE ITENS ADD CONSTRAINT PK_ITENS PRIMARY KEY (ID)", stStatement, "PK_ITENS", dboPKey,
                       odbCreate, "", "")
                  ->Caption(),
              "PK_ITENS: create")
        << "a named one keeps its name";
}

// Consecutive triggers share one SET TERM block, and a comment between them does not close it. The
// view, which ends with a semicolon again, does. The three-line view gets its terminator on a line
// of its own, while the description update has its trailing spaces cut and the semicolon put right
// after the text.
TEST(Script, TermBlocksCommentsAndCommits) {
    TIBSQLExec exec;
    exec.Add("CREATE TABLE A (X INTEGER)", stStatement, "A", dboTable, odbCreate, "", "");
    exec.Add("CREATE TRIGGER T1 FOR A\r\nAS BEGIN END", stTrigger, "T1", dboTrigger, odbCreate, "", "");
    exec.AddComment("/* between */");
    exec.Add("CREATE TRIGGER T2 FOR A\r\nAS BEGIN END", stTrigger, "T2", dboTrigger, odbCreate, "", "");
    exec.Add("CREATE VIEW V (X)\r\n AS \r\nSELECT X FROM A", stStatement, "V", dboView, odbCreate, "", "");
    exec.Add("UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'd'\r\nWHERE RDB$RELATION_NAME = 'A'  ", stDescription, "A",
             dboTable, odbDescription, "", "");
    exec.Add("RECONNECT", stReconnect, "", dboUnknown, odbUnknown, "", "");
    exec.Add("CREATE PROCEDURE P AS\r\nBEGIN END", stProcedure, "P", dboProcedure, odbCreate, "", "");
    EXPECT_EQ(Render(exec),
              "CREATE TABLE A (X INTEGER);\n"
              "\n"
              "SET TERM ^ ;\n"
              "\n"
              "CREATE TRIGGER T1 FOR A\nAS BEGIN END\n^\n\n"
              "/* between */\n"
              "CREATE TRIGGER T2 FOR A\nAS BEGIN END\n^\n\n"
              "SET TERM ; ^\n"
              "\n"
              "CREATE VIEW V (X)\n AS \nSELECT X FROM A\n;\n\n"
              "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \n'd'\nWHERE RDB$RELATION_NAME = 'A';\n\n"
              "RECONNECT;\n\n"
              "SET TERM ^ ;\n"
              "\n"
              "CREATE PROCEDURE P AS\nBEGIN END\n^\n\n"
              "SET TERM ; ^\n");
    // Lines count from zero: the table is on 0, a blank on 1, SET TERM on 2, a blank on 3, so the
    // first trigger starts on 4.
    EXPECT_EQ(exec.GetStatement(1)->Line, 4) << "renumbered past the SET TERM line";

    // Commits are written at rendering, so turning the option on affects statements already added.
    // Deleting the procedure leaves RECONNECT last, and no commit may follow it.
    exec.IBServerOptions().IBCompareOptions.GenerateCOMMIT = true;
    exec.Delete(exec.StatementsCount() - 1);
    std::string withCommits = Render(exec);
    EXPECT_NE(withCommits.find("CREATE TABLE A (X INTEGER);\n\nCOMMIT WORK;\n"), std::string::npos);
    // Inside the block the terminator is still the caret, so the commit must end with it too.
    EXPECT_NE(withCommits.find("AS BEGIN END\n^\n\nCOMMIT WORK ^\n"), std::string::npos);
    EXPECT_EQ(withCommits.find("RECONNECT;\n\nCOMMIT"), std::string::npos);

    TIBSQLExec single;
    single.Add("CREATE VIEW W AS SELECT 1 FROM RDB$DATABASE", stStatement, "W", dboView, odbCreate, "", "");
    single.Add("", stComment, "", dboUnknown, odbComment, "", "");
    // A disabled statement stays in the list but leaves nothing in the rendered script.
    single.GetStatement(1)->Disabled = true;
    EXPECT_EQ(Render(single), "CREATE VIEW W AS SELECT 1 FROM RDB$DATABASE;\n");
}

TEST(Script, ReconnectFormAndClear) {
    TIBSQLExec exec;
    exec.AddReConnect();
    EXPECT_EQ(exec.GetStatement(0)->Typ, stReconnect);
    // Without RECONNECT the executor has to write a CONNECT, which needs a database name. Until
    // one is set, the call adds nothing and the count stays at 1.
    exec.IBServerOptions().IBCompareOptions.UseRECONNECT = false;
    exec.AddReConnect();
    EXPECT_EQ(exec.StatementsCount(), 1) << "no CONNECT without a database name";
    exec.ConnectionOptions().DatabaseName = "/db/x.fdb";
    exec.AddReConnect();
    EXPECT_EQ(exec.GetStatement(1)->FullText(), "CONNECT '/db/x.fdb'");
    exec.Add_Commit();
    EXPECT_EQ(exec.GetStatement(2)->Typ, st_Commit);
    // Clear also empties the connection options, so a database name from one script does not carry
    // into the next.
    exec.Clear();
    EXPECT_EQ(exec.StatementsCount(), 0);
    EXPECT_EQ(exec.Line, 0);
    EXPECT_EQ(exec.ConnectionOptions().DatabaseName, "");
}

namespace {
// A holder that keeps the lines a load hands it.
class TCapturingExec : public TIBSQLExec {
public:
    std::vector<std::string> loaded;
    // Replaces the parsing step, so the test sees exactly the lines LoadFromFile decoded and
    // split.
    void LoadScript(const std::vector<std::string>& lines) override { loaded = lines; }
};
}  // namespace

TEST(Script, LoadFromFileReadsTheEncodingAndReportsAMissingFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("update.sql");
    // The byte-order mark is written by hand ahead of the encoded text. It must select UTF-16 and
    // not show up in the first line, and the final line break must not yield an extra empty line.
    testsupport::WriteFile(path, std::string("\xFF\xFE", 2) + rtl::TEncoding(rtl::TEncoding::UTF16LE).GetBytes("CREATE TABLE AÇÃO (X INTEGER);\r\nCOMMIT;\r\n"));
    TCapturingExec exec;
    exec.LoadFromFile(path);
    EXPECT_EQ(exec.ScriptFileName, path);
    EXPECT_EQ(exec.loaded, (std::vector<std::string>{"CREATE TABLE AÇÃO (X INTEGER);", "COMMIT;"}));

    std::vector<std::string> errors;
    exec.OnErrorMessage = [&](TObject*, const std::string& t) { errors.push_back(t); };
    exec.LoadFromFile(dir.file("missing.sql"));
    EXPECT_EQ(errors, (std::vector<std::string>{"File not found: " + dir.file("missing.sql")}));
    // A failed load clears the name left by the earlier successful one, so the executor does not
    // go on naming a file it did not just read.
    EXPECT_EQ(exec.ScriptFileName, "");
}
