// fbschema load: a script read and run on a database, with an exit status for
// every way of failing; a script with errors runs nothing, and no password
// from the command line, the environment or the script is ever printed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/fbschema/FbSchemaTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

using fbschematest::Fbschema;

namespace {

// Runs fbschema's load command on scripts written to a temporary folder and judges each run by its
// exit status, its two output streams and, where structure matters, an isql extract of the
// database. The first two tests feed it handwritten scripts, good and bad, and the last one feeds
// it what the export command wrote. Within a test the runs share a database and build on one
// another, so their order matters.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FbSchemaLoad : public testing::Test {
protected:
    // Writes the text under the test's folder and returns the full path, so a call can stand
    // directly in an argument list. A name used twice in one test would name the same file.
    std::string Script(const std::string& name, const std::string& text) {
        const std::string file = dir.file(name);
        testsupport::WriteFile(file, text);
        return file;
    }
    testsupport::TempDir dir;
    // Has to stay below dir: members are initialized in declaration order, and this initializer
    // calls dir.file.
    std::string db = dir.file("target.fdb");
};

// All runs here share db, and the checks at the end read what they left together: A from the first
// script, B from the one that half failed, and no C from the one with reader errors.
TEST_F(FbSchemaLoad, ExitStatusesAndWhatRuns) {
    testsupport::CreateTestDatabase(db, "CREATE TABLE OLD (A INTEGER);");
    // The expected count is 3: the table, the procedure and the comment. SET SQL DIALECT and the
    // two SET TERM lines direct the reading and are not counted. The changed terminator lets the
    // procedure body keep its own semicolons.
    const std::string good = Script("good.sql",
                                    "SET SQL DIALECT 3;\nCREATE TABLE A (X INTEGER);\nSET TERM ^ ;\n"
                                    "CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM A INTO :N; "
                                    "SUSPEND; END ^\nSET TERM ; ^\nCOMMENT ON TABLE A IS 'a';\n");
    auto r = Fbschema({"load", good, db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Statements run: 3, failed: 0")) << r.out;

    // One statement fails, the rest still runs: 1, and the server's message
    // with the database's name.
    const std::string partly = Script("partly.sql", "CREATE TABLE OLD (A INTEGER);\nCREATE TABLE B (X INTEGER);\n");
    // OLD exists since the database was created, so the first statement must fail. B comes after
    // it and shows that the run went on.
    r = Fbschema({"load", partly, db});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, db + ": ") && Has(r.err, "OLD")) << r.err;

    // Reader errors: listed with line and column, nothing runs: 3.
    const std::string broken =
        Script("broken.sql", "CREATE TABLE C (X INTEGER);\nCREATE TABLE D (X INTEGER;\nFROB;\n");
    r = Fbschema({"load", broken, db});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Has(r.err, broken + ":2:")) << r.err;
    EXPECT_TRUE(Has(r.err, broken + ":3:")) << r.err;
    EXPECT_TRUE(Has(r.err, "nothing was run")) << r.err;
    // No script, or no text: 3 as well.
    EXPECT_EQ(Fbschema({"load", dir.file("none.sql"), db}).exitCode, 3);
    // The length is given because the text holds NUL bytes, at which a plain C string would end: 1
    // + 3 + 2 = 6. The literal is split because E is a hex digit and would otherwise be taken into
    // the \x escape.
    EXPECT_EQ(Fbschema({"load", Script("bin.sql", std::string("\x7f" "ELF\0\0", 6)), db}).exitCode, 3);
    // A database that cannot be opened: 2.
    r = Fbschema({"load", good, dir.file("missing.fdb")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "missing.fdb")) << r.err;

    // Statements that write files at paths of the script's choosing run
    // only when asked for.
    const std::string shadow = dir.file("sombra.shd"), delta = dir.file("delta.fdb");
    const std::string files = Script("files.sql", "CREATE TABLE F (X INTEGER);\nCREATE SHADOW 1 '" + shadow +
                                                      "';\nALTER DATABASE ADD DIFFERENCE FILE '" + delta + "';\n");
    // Of the three statements only CREATE TABLE F runs and the other two are skipped, hence the
    // count of 1. Skipping is reported on standard error but leaves the status at 0.
    r = Fbschema({"load", files, db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::Count(r.err, "skipped, it writes files beside the database (--allow-files runs it)"), 2)
        << r.err;
    EXPECT_TRUE(Has(r.out, "Statements run: 1,")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(shadow));
    // A script of its own, because F exists by now and creating it again would count as a failure.
    r = Fbschema({"load", Script("delta.sql", "ALTER DATABASE ADD DIFFERENCE FILE '" + delta + "';\n"), db,
                  "--allow-files"});
    EXPECT_TRUE(Has(r.out, "Statements run: 1, failed: 0")) << r.out << r.err;

    const std::string x = testsupport::IsqlExtract(db);
    // The blank after each name keeps a longer name with the same beginning from matching.
    EXPECT_TRUE(Has(x, "CREATE TABLE A ") && Has(x, "CREATE TABLE B ")) << x;
    EXPECT_FALSE(Has(x, "CREATE TABLE C ")) << "a script with errors runs nothing";
}

TEST_F(FbSchemaLoad, NoPasswordIsEverPrintedAndAConnectDoesNotTakeTheScriptElsewhere) {
    testsupport::CreateTestDatabase(db);
    const std::string elsewhere = dir.file("elsewhere.fdb");
    // The second CREATE TABLE T repeats the first, so even a run that reaches the database
    // produces an error message to search for passwords.
    const std::string script = Script("connect.sql", "CONNECT '" + elsewhere +
                                                         "' USER 'SYSDBA' PASSWORD 'Pw-Do-Script';\n"
                                                         "CREATE TABLE T (A INTEGER);\nCREATE TABLE T (A INTEGER);\n");
    const std::string line = testsupport::PasswordOr("Pw-Da-Linha"),
                      environment = testsupport::PasswordOr("Pw-Do-Ambiente");
    // The list is evaluated from left to right, so T already exists when the second run starts and
    // both of its CREATE statements fail. The third run covers the message for a failed
    // connection.
    const std::vector<testsupport::ProcessResult> runs = {
        Fbschema({"load", script, db, "--password", line}),
        Fbschema({"load", script, db}, {"ISC_PASSWORD=" + environment}),
        Fbschema({"load", script, dir.file("missing.fdb"), "--password", line}),
    };
    // Each run is searched for all three passwords, though it was given only one besides the
    // script's own.
    for (const auto& r : runs)
        for (const std::string& pw : {line, environment, std::string("Pw-Do-Script")}) {
            EXPECT_FALSE(Has(r.out, pw)) << r.out;
            EXPECT_FALSE(Has(r.err, pw)) << r.err;
        }
    EXPECT_TRUE(Has(runs[0].err, "skipped")) << runs[0].err;
    // T in db shows that the statements after the skipped CONNECT still went to the database named
    // on the command line.
    EXPECT_TRUE(Has(testsupport::IsqlExtract(db), "CREATE TABLE T "));
}

}  // namespace

namespace {

// What export writes, load reads and runs: the copy reads like the original,
// for the store's kind of schema and for the EMPLOYEE example, a database of
// character set NONE whose computed column concatenates literals and whose
// unnamed checks the server lists in the order they were numbered.
TEST_F(FbSchemaLoad, AnExportLoadsIntoAnEmptyDatabase) {
    // A builder returns false when its source is not available, and the loop then passes over it.
    // The name does more than label: it forms the file names, and the Firebird 3 set and the
    // choice of character set below look it up.
    const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> sources = {
        {"store",
         [](const std::string& path) {
             testsupport::CreateTestDatabase(path, fbschematest::ReferenceWithDescription());
             return true;
         }},
        {"employee", testsupport::BuildEmployee},
        {"routines and collations",
         [](const std::string& path) {
             testsupport::CreateTestDatabase(path, fbschematest::kRoutinesAndCollations);
             return true;
         }},
        {"packages",
         [](const std::string& path) {
             // TOUCH appears only in the package body, and EMPTY_ONE has a header without a body.
             // P_USE and V_T use PK, so the exported script must create the package before them.
             testsupport::CreateTestDatabase(path, R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));
SET TERM ^ ;
CREATE PACKAGE PK AS
BEGIN
  FUNCTION LABEL (A TYPE OF COLUMN T.ID) RETURNS VARCHAR(30);
  PROCEDURE RENAME (A INTEGER, N VARCHAR(20));
END^
CREATE PACKAGE BODY PK AS
BEGIN
  PROCEDURE TOUCH AS BEGIN END
  FUNCTION LABEL (A TYPE OF COLUMN T.ID) RETURNS VARCHAR(30) AS
  BEGIN
    RETURN (SELECT NAME FROM T WHERE ID = :A);
  END
  PROCEDURE RENAME (A INTEGER, N VARCHAR(20)) AS
  BEGIN
    EXECUTE PROCEDURE TOUCH;
    UPDATE T SET NAME = :N WHERE ID = :A;
  END
END^
CREATE PACKAGE EMPTY_ONE AS
BEGIN
  PROCEDURE LATER;
END^
CREATE PROCEDURE P_USE (A INTEGER) AS
BEGIN
  EXECUTE PROCEDURE PK.RENAME(A, PK.LABEL(A));
END^
SET TERM ; ^
CREATE VIEW V_T (ID, LABEL) AS SELECT ID, PK.LABEL(ID) FROM T;
COMMENT ON PACKAGE PK IS 'the package';
COMMENT ON FUNCTION PK.LABEL IS 'a label';
COMMENT ON PROCEDURE PK.TOUCH IS 'private';
COMMENT ON PARAMETER PK.RENAME.N IS 'new name';
)");
             return true;
         }},
        {"grants",
         [](const std::string& path) {
             // Covers grants to users, roles, a trigger, a view and a procedure, one of them on a
             // single column. "Stock" is quoted because an unquoted name would be folded to upper
             // case.
             std::string script = R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));
CREATE VIEW V_T AS SELECT ID FROM T;
SET TERM ^ ;
CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN END^
SET TERM ; ^
CREATE ROLE CASHIER;
CREATE ROLE "Stock";
GRANT CASHIER TO ANA WITH ADMIN OPTION;
GRANT SELECT, INSERT ON T TO ROLE CASHIER WITH GRANT OPTION;
GRANT UPDATE (NAME) ON T TO "Stock";
GRANT SELECT ON V_T TO ANA;
GRANT EXECUTE ON PROCEDURE P TO ROLE CASHIER;
GRANT SELECT ON T TO TRIGGER T_BI;
GRANT SELECT ON T TO VIEW V_T;
GRANT SELECT ON T TO PROCEDURE P;
)";
             // Older engines still run this source with the grants above, so it is not in the
             // Firebird 3 set below. The granted objects come first in the addition because a
             // grant needs its object to exist.
             if (testsupport::EngineHas(30))
                 script += std::string(testsupport::kFirebird3GrantedObjects) + R"(
GRANT USAGE ON SEQUENCE G_STOCK TO ROLE CASHIER;
GRANT USAGE ON SEQUENCE G_STOCK TO ANA WITH GRANT OPTION;
GRANT USAGE ON EXCEPTION E_STOCK TO "Stock";
GRANT EXECUTE ON FUNCTION F_STOCK TO ROLE CASHIER;
GRANT EXECUTE ON PACKAGE PK_STOCK TO BIA;
GRANT EXECUTE ON PROCEDURE P TO FUNCTION F_STOCK;
GRANT USAGE ON SEQUENCE G_STOCK TO PACKAGE PK_STOCK;
GRANT CREATE TABLE TO ROLE CASHIER;
)";
             testsupport::CreateTestDatabase(path, script);
             return true;
         }},
        {"generated",
         [](const std::string& path) {
             const std::string script = testsupport::GeneratedSchemaScript(40);
             if (script.empty()) return false;
             testsupport::CreateTestDatabase(path, script);
             return true;
         }},
    };
    // What came with Firebird 3 is left out on the engines before it.
    const std::set<std::string> firebird3 = {"routines and collations", "packages"};
    for (const auto& [name, build] : sources) {
        SCOPED_TRACE(name);
        const std::string original = dir.file(name + ".fdb"), copy = dir.file(name + "-copy.fdb");
        // Checked before building, since an older engine would reject the source's own script.
        if (firebird3.count(name) && !testsupport::EngineHas(30)) {
            std::cout << "left out: " << name << ", which needs Firebird 3\n";
            continue;
        }
        if (!build(original)) {
            // Not the runner's skip mark: the other sources ran, and a failure
            // of theirs must not be reported as a skip.
            std::cout << "left out: " << name << ", its source (firebird3.0-examples, the schema generator) is not here\n";
            continue;
        }
        // The exported script holds no CREATE DATABASE, so the copy must be given the original's
        // character set here; a different one would show up in the comparison of the extracts.
        const std::string charset = name == "employee" ? "NONE" : "UTF8";
        testsupport::CreateEmptyDatabase(copy, charset);
        const std::string script = dir.file(name + ".sql");
        auto r = Fbschema({"export", original, "-o", script, "--quiet"});
        // Stops the whole test, remaining sources included, because there is nothing to load
        // without a script. The load's status is only an EXPECT, so the comparison still runs and
        // shows what is missing.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = Fbschema({"load", script, copy, "--quiet"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The extracts are compared as they are, without sorting, so the order in which isql lists
        // the objects has to match too.
        EXPECT_EQ(testsupport::IsqlExtract(copy), testsupport::IsqlExtract(original));
    }
}

}  // namespace
