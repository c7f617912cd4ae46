// What an update costs the rows, said before anything runs: diff marks each
// statement that loses data with the rows at stake and sums the script up at
// its head and as JSON; apply lists the losses and refuses them, and a pair
// whose update would drop most live tables, unless told.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/fbschema/FbSchemaTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

using fbschematest::Fbschema;
using testsupport::ReadFile;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The JSON of diff, parsed and its shape checked by a JSON reader of its
// own; what it prints is one line per statement that loses data, and the
// summary.
const char* const kJsonCheck = R"(
import json, sys
d = json.load(sys.stdin)
assert set(d) == {"reference", "live", "summary", "dataLoss", "changes", "statements"}, sorted(d)
assert isinstance(d["dataLoss"], bool) and isinstance(d["summary"], str)
for c in d["changes"]:
    assert set(c) == {"kind", "operation", "objects", "rowsAtStake"}, c
    assert isinstance(c["objects"], int) and c["objects"] > 0
for s in d["statements"]:
    assert set(s) == {"kind", "name", "owner", "operation", "dataAtStake", "text"}, s
    assert all(isinstance(s[k], str) for k in ("kind", "name", "owner", "operation", "text"))
    if s["dataAtStake"] is not None:
        assert set(s["dataAtStake"]) == {"rows", "what"}
        print("loss", s["kind"], s["operation"], s["owner"], s["name"], s["dataAtStake"]["rows"])
print("dataLoss", d["dataLoss"])
print("summary", d["summary"])
)";

class FbSchemaDataLoss : public testing::Test {
protected:
    testsupport::TempDir dir;
    std::string live = dir.file("live.fdb");
    std::string reference = dir.file("reference.fdb");
};

TEST_F(FbSchemaDataLoss, LossesAreMarkedCountedAndRefused) {
    testsupport::CreateTestDatabase(live, std::string(fbschematest::kLiveScript) + R"(
CREATE TABLE ANTIGA (ID INTEGER);
INSERT INTO ANTIGA VALUES (1);
INSERT INTO ANTIGA VALUES (2);
ALTER TABLE CLIENTE ADD OBS VARCHAR(20);
ALTER TABLE CLIENTE ADD SALDO NUMERIC(15,4);
UPDATE CLIENTE SET OBS = 'vip', SALDO = 1.2345 WHERE ID = 1;
UPDATE CLIENTE SET SALDO = 2 WHERE ID = 2;
CREATE VIEW V_SALDO AS SELECT ID, SALDO FROM CLIENTE;
)");
    testsupport::CreateTestDatabase(reference, std::string(fbschematest::kReferenceScript) +
                                                   "ALTER TABLE CLIENTE ADD SALDO NUMERIC(15,2);\n"
                                                   "CREATE VIEW V_SALDO AS SELECT ID, SALDO FROM CLIENTE;\n");
    const std::string before = testsupport::IsqlExtract(live);

    const std::string file = dir.file("update.sql");
    auto diff = Fbschema({"diff", reference, live, "-o", file, "--exit-code"});
    EXPECT_EQ(diff.exitCode, 1) << diff.err;
    const std::string script = ReadFile(file);
    EXPECT_EQ(script.rfind("/* fbschema diff: 1 table dropped (2 rows), ", 0), 0) << script;
    for (const char* mark : {"/* Data loss: table ANTIGA is dropped with its 2 rows */\nDROP TABLE ANTIGA",
                             "/* Data loss: column CLIENTE.OBS is dropped with the values of 1 row */\nALTER TABLE CLIENTE DROP OBS",
                             "/* Warning: column CLIENTE.SALDO NUMERIC(15,4) -> NUMERIC(15,2): values are rounded "
                             "to 2 decimals; 1 row holds a value that changes */"})
        EXPECT_TRUE(Has(script, mark)) << mark << "\n" << script;
    // The comments speak of the objects, not of the program's classes, and
    // say why an object goes only to come back.
    for (const char* reason : {"/* view V_SALDO is dropped, to be created again below: it reads CLIENTE.SALDO, "
                               "whose type changes */\nDROP VIEW",
                               "/* view V_SALDO is created again: it reads CLIENTE.SALDO, whose type changes */"})
        EXPECT_TRUE(Has(script, reason)) << reason << "\n" << script;
    EXPECT_FALSE(std::regex_search(script, std::regex(R"(\(T?[A-Z][a-z]{2}Data)"))) << script;

    const auto json = Fbschema({"diff", reference, live, "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto parsed = testsupport::RunProcess({"python3", "-c", kJsonCheck}, {}, json.out);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << json.out;
    for (const char* line : {"loss table drop  ANTIGA 2\n", "loss column drop CLIENTE OBS 1\n",
                             "loss column alter CLIENTE SALDO 1\n", "dataLoss True\n", "summary 1 table dropped (2 rows)"})
        EXPECT_TRUE(Has(parsed.out, line)) << line << "\n" << parsed.out;

    // Refused: the losses listed, nothing run, not even the copy.
    const std::string copy = dir.file("antes.bak");  // not a name the test runner makes a connection string of
    auto apply = Fbschema({"apply", reference, live, "--backup", copy});
    EXPECT_EQ(apply.exitCode, 3) << apply.out << apply.err;
    EXPECT_TRUE(Has(apply.err, "table ANTIGA is dropped with its 2 rows")) << apply.err;
    EXPECT_TRUE(Has(apply.err, "--allow-data-loss")) << apply.err;
    EXPECT_EQ(testsupport::IsqlExtract(live), before);
    EXPECT_FALSE(std::filesystem::exists(copy));

    apply = Fbschema({"apply", reference, live, "--allow-data-loss", "--backup", copy});
    EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_EQ(testsupport::IsqlExtract(copy), before) << "the copy is of the database before the update";
    EXPECT_EQ(testsupport::Rows(copy, "SELECT 'n=' || COUNT(*) FROM ANTIGA"), "n=2\n");
    EXPECT_TRUE(Has(apply.out, "The update loses data:\n  column CLIENTE.SALDO")) << apply.out;
    EXPECT_TRUE(Has(apply.out, "\n  table ANTIGA is dropped with its 2 rows\n")) << apply.out;
    EXPECT_TRUE(Has(apply.out, "Statements run: ")) << apply.out;
    EXPECT_EQ(testsupport::IsqlExtract(live), testsupport::IsqlExtract(fbschematest::IsqlCopyOf(live)));

    // No difference: the script is its summary alone.
    diff = Fbschema({"diff", reference, live, "-o", file, "--exit-code"});
    EXPECT_EQ(diff.exitCode, 0) << diff.err;
    EXPECT_EQ(ReadFile(file), "/* fbschema diff: no changes.\n   Brings " + testsupport::Engine().Dsn(live) +
                                  " to the structure of " + testsupport::Engine().Dsn(reference) +
                                  "; runs as it is under isql -b -i. */\n");
}

// EMPLOYEE against an unrelated database: every table the other lacks would
// go. Tables without rows lose no data, so only the count of them stops it.
TEST_F(FbSchemaDataLoss, ThePairThatWouldDropMostTablesIsRefused) {
    testsupport::CreateTestDatabase(live, "CREATE TABLE A (X INTEGER);\nCREATE TABLE B (X INTEGER);\n"
                                          "CREATE TABLE C (X INTEGER);\n");
    testsupport::CreateTestDatabase(reference, "CREATE TABLE C (X INTEGER);\nCREATE TABLE D (X INTEGER);\n");
    auto apply = Fbschema({"apply", reference, live});
    EXPECT_EQ(apply.exitCode, 3) << apply.out << apply.err;
    EXPECT_TRUE(Has(apply.err, "would drop 2 of its 3 tables; are these the right databases?")) << apply.err;
    EXPECT_FALSE(Has(testsupport::IsqlExtract(live), "CREATE TABLE D")) << "nothing ran";
    apply = Fbschema({"apply", reference, live, "--force"});
    EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_EQ(testsupport::IsqlExtract(live), testsupport::IsqlExtract(reference));
}

}  // namespace
