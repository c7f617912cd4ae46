// The helper that builds test databases from DDL scripts: later tests trust it.

#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

using testsupport::SplitDdlScript;

// Tries the script splitter on plain text first, then builds real databases and judges them by
// what comes back. The split cases compare whole statement lists, so the order, the removed
// terminators and the session statements left out all count. The build cases each work in a
// temporary directory: one expects an exception carrying the failing statement and the server's
// words, the other reads the finished schema back as DDL.
TEST(TestDatabaseSplit, StatementsEndAtTheTerminatorOutsideLiteralsAndComments) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> statements;
    } cases[] = {
        {"plain", "CREATE TABLE A (X INTEGER);\n  CREATE TABLE B (Y INTEGER)  ",
         {"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (Y INTEGER)"}},
        {"literals and comments", "INSERT INTO A VALUES ('a;b'''';'); /* ; */ -- ;\nCREATE TABLE \"X;Y\" (Z INTEGER);",
         {"INSERT INTO A VALUES ('a;b'''';')", "/* ; */ -- ;\nCREATE TABLE \"X;Y\" (Z INTEGER)"}},
        {"set term",
         "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\nCREATE TABLE A (X INTEGER);",
         {"CREATE PROCEDURE P AS BEGIN EXIT; END", "CREATE TABLE A (X INTEGER)"}},
        {"session statements left out",
         "SET SQL DIALECT 3;\nSET NAMES UTF8;\nCREATE DATABASE 'x.fdb';\nCONNECT 'x.fdb';\nCOMMIT WORK;\n"
         "commit;\n-- only a comment;\n;",
         {}},
        {"set generator kept", "SET GENERATOR G TO 5;\nSET STATISTICS INDEX I;",
         {"SET GENERATOR G TO 5", "SET STATISTICS INDEX I"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the second case the four quotes after b are two escaped ones, so the literal runs on
        // to its last quote and neither semicolon inside it ends the statement. Comments before a
        // statement stay part of its text.
        EXPECT_EQ(SplitDdlScript(c.script), c.statements);
    }
}

TEST(TestDatabaseBuild, FailureNamesTheStatementAndTheServersMessage) {
    testsupport::TempDir dir;
    try {
        // The first statement is valid, so finding the second one's text in the message ties the
        // error to the statement that raised it.
        testsupport::CreateTestDatabase(dir.file("bad.fdb"), "CREATE TABLE A (X INTEGER);\nCREATE TABLE A (Y INTEGER);");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("CREATE TABLE A (Y INTEGER)"), std::string::npos) << msg;
        EXPECT_NE(msg.find("already exists"), std::string::npos) << msg;
    }
}

TEST(TestDatabaseBuild, IsqlSeesWhatTheScriptBuilt) {
    testsupport::TempDir dir;
    const std::string path = dir.file("built.fdb");
    testsupport::CreateTestDatabase(path, R"(
CREATE TABLE "AÇÃO" (ID INTEGER NOT NULL, CONSTRAINT PK_ACAO PRIMARY KEY (ID));
SET TERM ^ ;
CREATE PROCEDURE NEXT_ID (X INTEGER) RETURNS (Y INTEGER) AS
BEGIN
  Y = :X + 1; /* ; */
  SUSPEND;
END^
SET TERM ; ^
COMMIT;
)");
    std::string ddl = testsupport::IsqlExtract(path);
    // The extract carries no CREATE DATABASE line, which lets the DDL of two databases be compared
    // as plain text.
    EXPECT_EQ(ddl.find("CREATE DATABASE"), std::string::npos) << ddl;
    EXPECT_NE(ddl.find("CREATE TABLE \"AÇÃO\""), std::string::npos) << ddl;
    EXPECT_NE(ddl.find("CONSTRAINT PK_ACAO PRIMARY KEY (ID)"), std::string::npos) << ddl;
    EXPECT_NE(ddl.find("Y = :X + 1; /* ; */"), std::string::npos) << ddl;
}
