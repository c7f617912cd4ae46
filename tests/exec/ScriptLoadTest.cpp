// Loading a script file into the Firebird executor: what is not text is
// refused with a clear error, a script read with errors runs nothing, and a
// script read cleanly runs; its passwords reach no log and no rendered script.
// The round trip of whole databases through isql's scripts is here too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "engine/access/DBCConnectionZEOS.h"
#include "engine/exec/SQLExec.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

using namespace dbc;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

class ScriptLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        exec.Name = "SQLExec";
        exec.IBServerOptions().SQLServerVersion = st_Firebird_30;
        exec.OnLogNextLine = [this](TObject*, const std::string& t) { log.push_back(t); };
        exec.OnErrorMessage = [this](TObject*, const std::string& t) { errors.push_back(t); };
        adapter.OnErrorMessage = [this](TObject*, const std::string& t) { errors.push_back(t); };
    }
    // Points the executor at a new database built from the DDL.
    void UseDatabase(const std::string& ddl = "") {
        path = dir.file("target.fdb");
        testsupport::CreateTestDatabase(path, ddl);
        Connect(path);
    }
    void Connect(const std::string& db) {
        zconn.Database = testsupport::Engine().Dsn(db);
        zconn.User = testsupport::kDbUser;
        zconn.Password = testsupport::kDbPassword;
        adapter.SetConnection(&zconn);
        exec.SetDBCConnection(&adapter);
    }
    void LoadText(const std::string& bytes) {
        const std::string file = dir.file("script.sql");
        testsupport::WriteFile(file, bytes);
        exec.LoadFromFile(file);
    }
    std::string Rendered() {
        std::vector<std::string> lines;
        exec.GetScript(lines, false);
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }

    testsupport::TempDir dir;
    std::string path;
    zeos::TZConnection zconn;
    TDBCConnectionZEOS adapter;
    TIBSQLExec exec;
    std::vector<std::string> log, errors;
};

struct NotText {
    const char* what;
    std::string bytes;
    const char* error;
};

class FilesThatAreNotText : public ScriptLoadTest, public ::testing::WithParamInterface<NotText> {};

TEST_P(FilesThatAreNotText, AreRefusedAndNothingRuns) {
    exec.Add("CREATE TABLE LEFT_OVER (A INTEGER)", stStatement, "LEFT_OVER", dboTable, odbCreate, "", "");
    LoadText(GetParam().bytes);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], AllOf(HasSubstr("script.sql"), HasSubstr(GetParam().error)));
    EXPECT_EQ(exec.StatementsCount(), 0) << "what was loaded before must not run in its place";
    EXPECT_GT(exec.LoadErrors, 0);
    EXPECT_FALSE(exec.ExecuteScript());
}

const NotText kNotText[] = {
    {"a binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 11), "byte-order mark (line 1, column 8)"},
    {"UTF-16 without a byte-order mark", std::string("C\0R\0E\0A\0T\0E\0", 12), "NUL characters"},
    {"Latin-1 text", "CREATE TABLE A (X VARCHAR(5) DEFAULT 'A\xe7\xe3o');", "not UTF-8 text (line 1, column 40)"},
    {"a UTF-8 sequence cut short", "CREATE TABLE A (X INTEGER);\n\xe2\x82", "not UTF-8 text (line 2, column 1)"},
    {"an unpaired surrogate in UTF-16", std::string("\xff\xfe" "A\0\x00\xd8" "B\0", 8), "not UTF-8 text"},
};

INSTANTIATE_TEST_SUITE_P(ScriptLoad, FilesThatAreNotText, ::testing::ValuesIn(kNotText),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ScriptLoadTest, AMissingFileIsAnError) {
    exec.LoadFromFile(dir.file("nowhere.sql"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("File not found: "));
    EXPECT_FALSE(exec.ExecuteScript());
}

TEST_F(ScriptLoadTest, AScriptReadWithErrorsRunsNothing) {
    UseDatabase();
    LoadText("CREATE TABLE A (X INTEGER);\nCREATE TABLE B (X INTEGER;\nCREATE TABLE C (X INTEGER);\n");
    ASSERT_GT(exec.LoadErrors, 0);
    ASSERT_FALSE(exec.MsgManager()->Messages().empty());
    const TMsgData& first = *exec.MsgManager()->Messages().front();
    EXPECT_EQ(first.PosY, 2);
    EXPECT_EQ(first.FileName, dir.file("script.sql"));
    errors.clear();
    EXPECT_FALSE(exec.ExecuteScript());
    EXPECT_THAT(errors, testing::ElementsAre(HasSubstr("nothing was executed")));
    EXPECT_EQ(testsupport::IsqlExtract(path).find("CREATE TABLE A"), std::string::npos);
}

TEST_F(ScriptLoadTest, AScriptRunsWithUtf8AndUtf16AndItsPasswordStaysHidden) {
    UseDatabase();
    // UTF-16 with its byte-order mark is text like any other.
    const std::u16string script =
        u"SET SQL DIALECT 3;\r\nSET NAMES UTF8;\r\nCREATE TABLE \"Preço\" (ID INTEGER NOT NULL, N VARCHAR(10) "
        u"DEFAULT 'Ação');\r\nCOMMENT ON TABLE \"Preço\" IS 'ç';\r\nGRANT SELECT ON \"Preço\" TO PUBLIC;\r\n"
        u"SET TERM ^ ;\r\nEXECUTE BLOCK AS BEGIN INSERT INTO \"Preço\" (ID) VALUES (1); END^\r\nSET TERM ; ^\r\n"
        u"ALTER TABLE \"Preço\" ADD CONSTRAINT PK_P PRIMARY KEY (ID);\r\n";
    std::string bytes = "\xff\xfe";
    for (char16_t c : script) {
        bytes += static_cast<char>(c & 0xff);
        bytes += static_cast<char>(c >> 8);
    }
    LoadText(bytes);
    EXPECT_THAT(errors, IsEmpty());
    EXPECT_EQ(exec.LoadErrors, 0);
    EXPECT_EQ(exec.StatementsCount(), 7);
    EXPECT_TRUE(exec.ExecuteScript()) << ::testing::PrintToString(errors);
    const std::string x = testsupport::IsqlExtract(path);
    EXPECT_THAT(x, HasSubstr("CREATE TABLE \"Preço\""));
    EXPECT_THAT(x, HasSubstr("\"Preço\" IS 'ç'"));
    EXPECT_THAT(x, HasSubstr("GRANT SELECT ON \"Preço\" TO PUBLIC"));
    EXPECT_THAT(x, HasSubstr("PRIMARY KEY (ID)"));

    // A script that connects: its password reaches neither the log nor the
    // script text written out, and the connection still gets it.
    log.clear();
    LoadText("CONNECT '" + path + "' USER 'SYSDBA' PASSWORD 'Very$ecret';\nCREATE TABLE Z (A INTEGER);\n");
    EXPECT_EQ(exec.LoadErrors, 0);
    EXPECT_EQ(exec.ConnectionOptions().Password, "Very$ecret");
    EXPECT_THAT(Rendered(), AllOf(Not(HasSubstr("Very$ecret")), HasSubstr("PASSWORD '********'")));
    EXPECT_TRUE(exec.ExecuteScript()) << ::testing::PrintToString(errors);
    for (const auto& l : log) EXPECT_THAT(l, Not(HasSubstr("Very$ecret")));
    EXPECT_THAT(testsupport::IsqlExtract(path), HasSubstr("CREATE TABLE Z"));
}

// --- Round trip: isql's script of a database, read and run, rebuilds it ----

// isql writes a line break after the AS of a view, then the source as stored.
// Run as a script, as by isql -i, that break is part of the new source, which
// Firebird 2.5 keeps whole: the copy's views start one line later.
std::string WithoutBlankLinesAfterAs(const std::string& extract) {
    static const std::regex blanks(" AS\n(?:[ \t]*\n)+");
    return std::regex_replace(extract, blanks, " AS\n");
}

class ScriptRoundTrip : public ScriptLoadTest {
protected:
    // Reads `isql -x` of the original into the executor, runs it on an empty
    // database of the same character set and compares both `isql -x`.
    void RoundTrip(const std::string& original, const std::string& charset) {
        const std::string script = testsupport::IsqlExtract(original);
        const std::string file = dir.file("exported.sql");
        testsupport::WriteFile(file, script);
        const std::string copy = dir.file("copy.fdb");
        testsupport::CreateEmptyDatabase(copy, charset);
        Connect(copy);
        exec.LoadFromFile(file);
        ASSERT_EQ(exec.LoadErrors, 0) << ::testing::PrintToString(errors);
        EXPECT_TRUE(exec.ExecuteScript()) << ::testing::PrintToString(errors);
        EXPECT_EQ(exec.Errors, 0);
        zconn.Disconnect();
        EXPECT_EQ(WithoutBlankLinesAfterAs(testsupport::IsqlExtract(copy)), WithoutBlankLinesAfterAs(script));
    }
};

TEST_F(ScriptRoundTrip, TheEmployeeExample) {
    const std::string original = dir.file("employee.fdb");
    if (!testsupport::BuildEmployee(original)) GTEST_SKIP() << "no EMPLOYEE example (firebird3.0-examples)";
    RoundTrip(original, "NONE");
}

TEST_F(ScriptRoundTrip, AGeneratedSchemaWithEveryKind) {
    const std::string script = testsupport::GeneratedSchemaScript(120);
    if (script.empty())
        GTEST_SKIP() << "no schema generator at " << testsupport::GeneratedSchemaGenerator()
                     << " (set ATUALIZA_GEN_SCHEMA)";
    const std::string original = dir.file("generated.fdb");
    testsupport::CreateTestDatabase(original, script);
    RoundTrip(original, "UTF8");
}

}  // namespace
