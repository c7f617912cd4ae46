// The updater as the store runs it: the built executable, copied into a
// temporary folder so that its log lands there, over a temporary installation
// root.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/TextHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"
#include "platform/rtl/StringList.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

const char* const kFinalMessage = "Bancos comparados! Qualquer eventualidade, consultar o arquivo de LOG.";

using testsupport::Count;
using testsupport::RunResult;
using testsupport::Rows;
using Updater = testsupport::UpdaterRun;

}  // namespace

// "-s" keeps the final message away (other arguments are refused, see
// RunSafetyTest). With no database anywhere both runs fail at their connection, each after its
// one-second wait, each saying so in the log, and the program still ends
// normally.
TEST_F(Updater, NoDatabasesAndTheQuietSwitch) {
    struct Case {
        std::vector<std::string> args;
        bool message;
    } cases[] = {
        {{}, true},
        {{"-s"}, false},
    };
    env = "ATUALIZA_SLEEP_CAP_MS=";  // the real wait
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.message ? "atualiza-banco: " + std::string(kFinalMessage) + "\n" : "");
        EXPECT_EQ(r.err, "");
        EXPECT_GE(r.seconds, 2.0);
        const std::string text = ReadFile(log().string());
        fs::remove(log());
        for (const char* run : {"PDV", "SERVER"})
            EXPECT_EQ(Count(text, std::string("Atualização ") + run + " abandonada, nada foi alterado: banco "), 1)
                << text;
        EXPECT_NE(text.find("DATPDV.fdb: "), std::string::npos) << text;
    }
}

// Something already holds the log's name: with no record of it, nothing is
// updated, and the program says why instead of its final message.
TEST_F(Updater, LogPathTakenByAFolder) {
    fs::create_directory(log());
    RunResult r = Run({});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("não é possível gravar o log " + log().string()), std::string::npos) << r.err;
}

// The PDV databases are missing and the SERVER pair is present: the PDV run
// stops at its connection and the SERVER run still happens.
TEST_F(Updater, MissingPdvDatabaseLeavesTheServerRunIntact) {
    fs::create_directories(root() / "Vantriso/Server/bd/Update");
    const fs::path live = root() / "Vantriso/Server/bd/base.fdb";
    const fs::path reference = root() / "Vantriso/Server/bd/Update/basenovo.fdb";
    for (const fs::path& p : {live, reference})
        testsupport::CreateTestDatabase(p.string(), "CREATE TABLE T (X INTEGER);");

    RunResult r = Run({"-s"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(root() / "Vantriso/PDV"));
    // Only the SERVER run has lines: one comparison, one script.
    const std::string text = ReadFile(log().string());
    EXPECT_EQ(Count(text, "Comparing databases..."), 1) << text;
    EXPECT_EQ(Count(text, "< Script executed succesfully! >"), 1) << text;

}

namespace {

// The live database of a store, an older structure with rows, and the
// reference with the newest one. Every change is one that the server here
// takes as DDL.
const char* const kLiveScript = R"(
CREATE DOMAIN D_NAME AS VARCHAR(30);
CREATE DOMAIN D_OLD AS INTEGER;
CREATE TABLE CLIENTS (ID INTEGER NOT NULL, NAME D_NAME, CITY VARCHAR(20), OLD_COL D_OLD,
  CONSTRAINT PK_CLIENTS PRIMARY KEY (ID));
CREATE TABLE ORDERS (ID INTEGER NOT NULL, CLIENT_ID INTEGER, TOTAL INTEGER, NOTE VARCHAR(10), CODE CHAR(3),
  CONSTRAINT PK_ORDERS PRIMARY KEY (ID), CONSTRAINT UQ_ORDERS_CODE UNIQUE (CODE),
  CONSTRAINT CHK_ORDERS_NOTE CHECK (NOTE <> ''));
CREATE INDEX IDX_ORDERS_TOTAL ON ORDERS (TOTAL);
CREATE INDEX IDX_ORDERS_NOTE ON ORDERS (NOTE);
CREATE INDEX IDX_ORDERS_GONE ON ORDERS (CLIENT_ID);
CREATE TABLE SCRATCH (X INTEGER);
INSERT INTO CLIENTS VALUES (1, 'Ana', 'Recife', 7);
INSERT INTO CLIENTS VALUES (2, 'José', 'São Paulo', 8);
INSERT INTO ORDERS VALUES (10, 1, 150, 'entrega', 'A01');
INSERT INTO ORDERS VALUES (11, 2, 99, 'balcão', 'A02');
INSERT INTO SCRATCH VALUES (1);
)";

const char* const kReferenceScript = R"(
CREATE DOMAIN D_NAME AS VARCHAR(30) default 'sem nome';
CREATE DOMAIN D_CODE AS CHAR(3) check (value <> 'XXX');
CREATE TABLE CLIENTS (ID INTEGER NOT NULL, CITY VARCHAR(40), NAME D_NAME, EMAIL VARCHAR(60) default  '',
  CONSTRAINT PK_CLIENTS PRIMARY KEY (ID));
CREATE TABLE ORDERS (ID INTEGER NOT NULL, CLIENT_ID INTEGER, TOTAL BIGINT, NOTE VARCHAR(10), CODE D_CODE,
  CONSTRAINT PK_ORDERS PRIMARY KEY (ID),
  CONSTRAINT FK_ORDERS_CLIENT FOREIGN KEY (CLIENT_ID) REFERENCES CLIENTS (ID) ON DELETE CASCADE,
  CONSTRAINT CHK_ORDERS_TOTAL check (TOTAL >= 0),
  CONSTRAINT CHK_ORDERS_NOTE CHECK (NOTE <> '-'));
CREATE DESC INDEX IDX_ORDERS_TOTAL ON ORDERS (TOTAL);
CREATE INDEX IDX_ORDERS_NOTE ON ORDERS (NOTE);
ALTER INDEX IDX_ORDERS_NOTE INACTIVE;
CREATE UNIQUE INDEX IDX_ORDERS_CODE ON ORDERS (CODE);
CREATE TABLE PAYMENTS (ID INTEGER NOT NULL, ORDER_ID INTEGER NOT NULL, AMOUNT NUMERIC(15,2) default 0,
  CONSTRAINT PK_PAYMENTS PRIMARY KEY (ID),
  CONSTRAINT FK_PAYMENTS_ORDER FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID));
)";

}  // namespace

// One run brings the live database to the reference structure with every row
// kept; a second run finds nothing to do.
TEST_F(Updater, UpdatesTheLiveDatabaseToTheReferenceAndKeepsItsRows) {
    const fs::path live = root() / "Vantriso/PDV/BD/DATPDV.fdb";
    const fs::path reference = root() / "Vantriso/PDV/BD/Update/datpdvnovo.fdb";
    fs::create_directories(reference.parent_path());
    testsupport::CreateTestDatabase(live.string(), kLiveScript);
    testsupport::CreateTestDatabase(reference.string(), kReferenceScript);
    const std::string clientsBefore = Rows(live.string(), "SELECT ID || '|' || NAME || '|' || TRIM(CITY) FROM CLIENTS ORDER BY ID");
    const std::string ordersBefore = Rows(live.string(), "SELECT ID || '|' || CLIENT_ID || '|' || TOTAL || '|' || NOTE FROM ORDERS ORDER BY ID");

    RunResult first = Run({"-s"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string log1 = ReadFile(log().string());
    EXPECT_NE(log1.find("< Script executed succesfully! >"), std::string::npos) << log1;
    EXPECT_EQ(testsupport::IsqlExtract(live.string()), testsupport::IsqlExtract(reference.string())) << log1;
    EXPECT_EQ(Rows(live.string(), "SELECT ID || '|' || NAME || '|' || TRIM(CITY) FROM CLIENTS ORDER BY ID"), clientsBefore);
    EXPECT_EQ(Rows(live.string(), "SELECT ID || '|' || CLIENT_ID || '|' || TOTAL || '|' || NOTE FROM ORDERS ORDER BY ID"), ordersBefore);

    fs::remove(log());
    RunResult second = Run({"-s"});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string log2 = ReadFile(log().string());
    EXPECT_EQ(Count(log2, "< Exec SQL >"), 0) << log2;
    EXPECT_NE(log2.find("< Script executed succesfully! >"), std::string::npos) << log2;
}

// Bad input: the run is abandoned before anything is compared, the live
// database is left as it was, and the program ends normally.
TEST_F(Updater, BadReferenceOrHeldLiveDatabaseChangesNothing) {
    const fs::path live = root() / "Vantriso/PDV/BD/DATPDV.fdb";
    const fs::path reference = root() / "Vantriso/PDV/BD/Update/datpdvnovo.fdb";
    fs::create_directories(reference.parent_path());
    testsupport::CreateTestDatabase(live.string(), kLiveScript);
    const std::string before = testsupport::IsqlExtract(live.string());

    struct Case {
        const char* what;
        std::function<std::unique_ptr<testsupport::ForeignAttachment>()> prepare;
    } cases[] = {
        {"missing reference", [&] {
             fs::remove(reference);
             return nullptr;
         }},
        {"reference that is not a database", [&] {
             testsupport::WriteFile(reference.string(), std::string(64 * 1024, 'x'));
             return nullptr;
         }},
        {"live database held by another process", [&] {
             fs::remove(reference);
             testsupport::CreateTestDatabase(reference.string(), kReferenceScript);
             return std::make_unique<testsupport::ForeignAttachment>(live.string());
         }},
    };
    env = "ISC_PASSWORD=S3nh4-da-L0ja";
    for (const Case& c : cases) {
        // A server shares its files among its users: nothing holds them.
        if (testsupport::Engine().ThroughServer() && std::string(c.what).find("held") != std::string::npos) continue;
        auto held = c.prepare();
        fs::remove(log());
        RunResult r = Run({"-s"});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::string text = fs::exists(log()) ? ReadFile(log().string()) : "";
        EXPECT_EQ(Count(text, "< Exec SQL >"), 0) << c.what << "\n" << text;
        // The support person reads which run stopped, at which database, why.
        EXPECT_EQ(Count(text, "Atualização PDV abandonada, nada foi alterado: banco "), 1) << c.what << "\n" << text;
        EXPECT_EQ(text.find("S3nh4-da-L0ja"), std::string::npos) << text;
        held.reset();
        EXPECT_EQ(testsupport::IsqlExtract(live.string()), before) << c.what;
    }
}

// A statement the server refuses (here a column made NOT NULL over a NULL
// row) fails, is logged and counted, and the statements after it still run.
TEST_F(Updater, RefusedStatementIsCountedAndTheRunGoesOn) {
    const fs::path live = root() / "Vantriso/PDV/BD/DATPDV.fdb";
    const fs::path reference = root() / "Vantriso/PDV/BD/Update/datpdvnovo.fdb";
    fs::create_directories(reference.parent_path());
    testsupport::CreateTestDatabase(live.string(),
                                    "CREATE TABLE T (ID INTEGER, NAME VARCHAR(10)); INSERT INTO T VALUES (NULL, 'a');");
    testsupport::CreateTestDatabase(reference.string(),
                                    "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(10), EXTRA INTEGER);");
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_NE(text.find("< Exec SQL >: T (ID): alter"), std::string::npos) << text;
    EXPECT_NE(text.find("< Script executed: 1 errors... >"), std::string::npos) << text;
    const std::string after = testsupport::IsqlExtract(live.string());
    EXPECT_NE(after.find("EXTRA INTEGER"), std::string::npos) << after;
    EXPECT_EQ(after.find("ID INTEGER NOT NULL"), std::string::npos) << after;
}
