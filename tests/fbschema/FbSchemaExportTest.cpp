// fbschema export on real databases: the script runs with isql against an
// empty database and gives back the same structure; per-object files, the
// CREATE DATABASE header and the selections; no password anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fbschema/FbSchemaTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

using fbschematest::Fbschema;
using testsupport::ReadFile;
using testsupport::RunProcess;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The statements of an isql extract as a sorted list: isql lists some kinds
// in the order they were created, which a script need not repeat.
std::vector<std::string> Statements(const std::string& extract) {
    std::vector<std::string> blocks;
    const std::regex blank("\n[ \t]*\n");
    // isql drops the blanks that end a statement it runs: on Firebird 2.5,
    // which keeps a view's source as sent, the line break that ends the
    // original's does not come through.
    static const std::regex beforeTerminator("[ \t\n]+;\n");
    const std::string text = std::regex_replace(extract, beforeTerminator, ";\n");
    for (std::sregex_token_iterator it(text.begin(), text.end(), blank, -1), end; it != end; ++it) {
        std::string b = *it;
        b.erase(0, b.find_first_not_of(" \t\n"));
        if (!b.empty()) blocks.push_back(b);
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

class FbSchemaExport : public testing::Test {
protected:
    testsupport::TempDir dir;
    std::string store = dir.file("store.fdb");
    void MakeStore() { testsupport::CreateTestDatabase(store, fbschematest::ReferenceWithDescription()); }
};

// What Firebird 3 sets on the database as a whole. Its LINGER is set out of
// this process, which would otherwise keep the database open.
const char* const kDatabaseLevel = R"(
CREATE TABLE DDL_LOG (N INTEGER);
SET TERM ^;
CREATE TRIGGER DDL_LOGGER INACTIVE AFTER CREATE TABLE OR DROP MAPPING POSITION 4 AS
BEGIN
  INSERT INTO DDL_LOG VALUES (1);
END^
CREATE TRIGGER DDL_ANY BEFORE ANY DDL STATEMENT AS BEGIN END^
SET TERM ;^
GRANT CREATE TABLE TO CLERK WITH GRANT OPTION;
GRANT ALTER ANY CHARACTER SET TO PUBLIC;
GRANT DROP DATABASE TO CLERK;
)";

// The store's own kind of schema, the Firebird EMPLOYEE example, whose
// procedures call each other, view a join and raise exceptions, and a
// database with the properties, triggers and privileges of the database itself.
TEST_F(FbSchemaExport, ScriptRebuildsTheStructureThroughIsql) {
    struct Source {
        std::string name, charset;
        std::function<bool(const std::string&)> build;
    };
    const std::vector<Source> sources = {
        {"store", "UTF8",
         [](const std::string& path) {
             testsupport::CreateTestDatabase(path, fbschematest::ReferenceWithDescription());
             return true;
         }},
        {"employee", "NONE", testsupport::BuildEmployee},
        {"routines and collations", "UTF8",
         [](const std::string& path) {
             testsupport::CreateTestDatabase(path, fbschematest::kRoutinesAndCollations);
             return true;
         }},
        {"database level", "UTF8",
         [](const std::string& path) {
             testsupport::CreateTestDatabase(path, kDatabaseLevel);
             testsupport::RunIsqlScript(path, "ALTER DATABASE SET LINGER TO 45;");
             return true;
         }},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        // What came with Firebird 3 is left out on the engines before it.
        if ((s.name == "routines and collations" || s.name == "database level") && !testsupport::EngineHas(30)) {
            std::cout << "left out: " << s.name << ", which needs Firebird 3\n";
            continue;
        }
        const std::string original = dir.file(s.name + ".fdb"), copy = dir.file(s.name + "-copy.fdb");
        const std::string script = dir.file(s.name + ".sql");
        if (!s.build(original)) {
            // Not the runner's skip mark: the other sources ran, and a failure
            // of theirs must not be reported as a skip.
            std::cout << "left out: the EMPLOYEE example is not here (firebird3.0-examples)\n";
            continue;
        }
        const std::string line = testsupport::PasswordOr("Pw-Da-Linha"),
                          environment = testsupport::PasswordOr("Pw-Do-Ambiente");
        const auto exported =
            Fbschema({"export", original, "-o", script, "--password", line}, {"ISC_PASSWORD=" + environment});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_TRUE(Has(exported.out, "Exported ")) << exported.out;
        const std::string text = ReadFile(script);
        for (const std::string* t : {&text, &exported.out, &exported.err})
            for (const std::string& pw : {line, environment}) EXPECT_FALSE(Has(*t, pw));
        EXPECT_FALSE(Has(text, "CREATE DATABASE"));
        EXPECT_FALSE(Has(text, "CONNECT"));
        EXPECT_FALSE(Has(text, "RDB$")) << "an export never writes system tables";

        testsupport::CreateEmptyDatabase(copy, s.charset);
        const auto run = testsupport::RunIsql({"-i", script, testsupport::Engine().Dsn(copy)});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Statements(testsupport::IsqlExtract(copy)), Statements(testsupport::IsqlExtract(original)));
    }
}

TEST_F(FbSchemaExport, OneFilePerObject) {
    // Names a file name cannot hold as they are, and a key the script did
    // not name, which the server names.
    testsupport::CreateTestDatabase(store, fbschematest::ReferenceWithDescription() +
                                               "CREATE TABLE \"A/B\" (X INTEGER);\nCREATE TABLE \"A\\B\" (X INTEGER);\n"
                                               "CREATE TABLE A_B (X INTEGER NOT NULL PRIMARY KEY);\n");
    const std::string objs = dir.file("objs/deeper");
    const auto r = Fbschema({"export", store, "--dir", objs});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int tables = 0;
    for (const auto& f : std::filesystem::directory_iterator(objs)) {
        const std::string name = f.path().filename().string();
        tables += name.rfind("table_A_B", 0) == 0;
        EXPECT_EQ(name.find_first_of(" ()'"), std::string::npos) << name << ": a name, not a text";
    }
    EXPECT_EQ(tables, 3) << "one file for each of A/B, A\\B and A_B";
    EXPECT_TRUE(Has(r.out, "one file each in " + objs)) << r.out;
    EXPECT_FALSE(Has(r.out, "CREATE TABLE")) << "without -o the script itself is not written";
    for (const char* name : {"table_CLIENTE_body.sql", "table_VENDA_body.sql", "view_V_CLIENTE_body.sql",
                             "procedure_P_TOTAL_body.sql", "procedure_P_TOTAL_header.sql", "generator_G_VENDA_body.sql",
                             "constraint_PK_VENDA_body.sql", "constraint_FK_VENDA_CLIENTE_body.sql"})
        EXPECT_TRUE(std::filesystem::exists(objs + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(objs + "/table_CLIENTE_header.sql"));
    const std::string header = ReadFile(objs + "/procedure_P_TOTAL_header.sql");
    const std::string expected = "CREATE PROCEDURE P_TOTAL";
    ASSERT_GE(header.size(), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(header[2 * i], expected[i]);
        EXPECT_EQ(header[2 * i + 1], '\0');
    }
    EXPECT_FALSE(Has(header, "SUM(TOTAL)")) << "the header file holds the empty body";

    // A file that cannot be written is named.
    std::filesystem::remove(objs + "/table_VENDA_body.sql");
    std::filesystem::create_directory(objs + "/table_VENDA_body.sql");
    const auto partly = Fbschema({"export", store, "--dir", objs});
    EXPECT_EQ(partly.exitCode, 2);
    EXPECT_TRUE(Has(partly.err, "cannot write " + objs + "/table_VENDA_body.sql: ")) << partly.err;

    // A file in the way of the folder: nothing can be written there.
    testsupport::WriteFile(dir.file("taken"), "x");
    const auto blocked = Fbschema({"export", store, "--dir", dir.file("taken")});
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_TRUE(Has(blocked.err, dir.file("taken"))) << blocked.err;
}

TEST_F(FbSchemaExport, HeaderAndSelections) {
    MakeStore();
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {{}, {"SET NAMES UTF8;", "SET SQL DIALECT 3;", "COMMENT ON TABLE CLIENTE IS", "CREATE VIEW V_CLIENTE"},
         {"CREATE DATABASE", "CONNECT"}},
        {{"--connect", "--user", "SYSDBA", "--password", testsupport::PasswordOr("Pw-Da-Linha")},
         {"CREATE DATABASE '" + store + "'", " USER 'SYSDBA'", "DEFAULT CHARACTER SET UTF8"},
         {"PASSWORD", testsupport::PasswordOr("Pw-Da-Linha"), "localhost"}},
        {{"--connect", "--database-name", "novo.fdb"}, {"CREATE DATABASE 'novo.fdb'"}, {store}},
        {{"--only", "table,primarykey"}, {"CREATE TABLE VENDA", "PRIMARY KEY"}, {"V_CLIENTE", "P_TOTAL", "FOREIGN KEY"}},
        {{"--no-descriptions"}, {"CREATE TABLE CLIENTE"}, {"COMMENT ON"}},
        {{"--exclude", "V*"}, {"CREATE TABLE CLIENTE", "P_TOTAL"}, {"CREATE TABLE VENDA", "V_CLIENTE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"export", store, "--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = Fbschema(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const std::string& p : c.present) EXPECT_TRUE(Has(r.out, p)) << p << "\n" << r.out;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(r.out, a)) << a << "\n" << r.out;
    }
}

}  // namespace
