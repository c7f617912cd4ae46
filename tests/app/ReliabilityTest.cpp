// What a store meets besides a good update: a wrong reference, odd names, odd
// settings. The rows survive and the log says what happened.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/InstanceLock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

namespace fs = std::filesystem;
using testsupport::Count;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WaitForText;
using testsupport::Rows;

namespace {

using Reliability = testsupport::UpdaterRun;

const char* const kShop = R"(
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));
INSERT INTO CLIENTES VALUES (1, 'Ana');
INSERT INTO CLIENTES VALUES (2, 'Bia');
)";

}  // namespace

// An update package created but never filled must not empty the store.
TEST_F(Reliability, AReferenceWithoutTablesIsRefused) {
    MakePdv(kShop, "CREATE DOMAIN D_X AS INTEGER;");
    const std::string before = testsupport::IsqlExtract(pdvLive().string());
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_EQ(Count(text, "< Exec SQL >"), 0) << text;
    EXPECT_NE(text.find("Atualização PDV abandonada, nada foi alterado: banco " + pdvReference().string() +
                        ": o banco de referência não tem nenhuma tabela"),
              std::string::npos)
        << text;
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), before);
    EXPECT_EQ(Rows(pdvLive().string(), "SELECT 'n=' || COUNT(*) FROM CLIENTES"), "n=2\n");
}

// Live tables that hold no row have nothing to lose: a reference of domains
// alone is then an update like any other, and the empty tables go.
TEST_F(Reliability, AReferenceWithoutTablesUpdatesALiveDatabaseWhoseTablesHoldNoRows) {
    MakePdv("CREATE DOMAIN D_OLD AS INTEGER; CREATE TABLE VAZIA (ID INTEGER); CREATE TABLE \"Outra\" (X D_OLD);",
            "CREATE DOMAIN D_X AS INTEGER NOT NULL;");
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_NE(text.find("Atualização PDV concluída sem erros."), std::string::npos) << text;
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string()))
        << text;
}

// A table the reference no longer has is still dropped, and the log tells
// how many rows went with it.
TEST_F(Reliability, ADroppedTableIsLoggedWithItsRowCount) {
    MakePdv(std::string(kShop) + "CREATE TABLE VELHA (X INTEGER); INSERT INTO VELHA VALUES (1);"
                                 "INSERT INTO VELHA VALUES (2); INSERT INTO VELHA VALUES (3);",
            kShop);
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_NE(text.find("Warning: table VELHA is dropped with its 3 rows"), std::string::npos) << text;
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string()));
}

// System tables pad names on the right only: a name that begins with a blank
// keeps it, is created as it is, and a second run finds nothing to do.
TEST_F(Reliability, NamesWithALeadingBlankConverge) {
    MakePdv(kShop, std::string(kShop) + R"(ALTER TABLE CLIENTES ADD " lead" INTEGER;
CREATE TABLE " T2" (" A" INTEGER, B VARCHAR(5));
CREATE INDEX " IX" ON " T2" (" A");)");
    RunTwiceConverging();
}

// Names, paths and passwords are UTF-8: a store under "São João" with an
// accented password is updated like any other.
TEST_F(Reliability, NonAsciiPasswordAndPath) {
    const fs::path accented = dir.path() / "São João";
    const fs::path live = accented / "Vantriso/PDV/BD/DATPDV.fdb";
    const fs::path reference = accented / "Vantriso/PDV/BD/Update/datpdvnovo.fdb";
    fs::create_directories(reference.parent_path());
    // Made under a plain name: the test's own tools are not what is tried here.
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    fs::rename(pdvLive(), live);
    fs::rename(pdvReference(), reference);
    env = "ATUALIZA_ROOT='" + accented.string() + "'";
    // A server checks the password, and its own is plain.
    if (!testsupport::Engine().ThroughServer()) env += " ISC_PASSWORD='senhaç'";
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_NE(text.find("Atualização PDV concluída sem erros."), std::string::npos) << text;
    EXPECT_EQ(testsupport::IsqlExtract(live.string()), testsupport::IsqlExtract(reference.string())) << text;
}

// A second updater started while one works waits for it, or gives up
// without touching anything.
TEST_F(Reliability, ASecondUpdaterWaitsOrGivesUp) {
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    const std::string before = testsupport::IsqlExtract(pdvLive().string());
    {
        TInstanceLock first((dir.path() / "atualiza-banco.lock").string());
        ASSERT_TRUE(first.Acquire(0));
        env = "ATUALIZA_LOCK_WAIT=1";
        RunResult r = Run({"-s"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = ReadFile(log().string());
        EXPECT_NE(text.find("Outra atualização continua em andamento; esta termina sem alterar nada."),
                  std::string::npos)
            << text;
        EXPECT_EQ(Count(text, "Comparing databases..."), 0) << text;
        EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), before);
    }
    fs::remove(log());
    std::optional<TInstanceLock> first;
    first.emplace((dir.path() / "atualiza-banco.lock").string());
    ASSERT_TRUE(first->Acquire(0));
    // Let go once the run says it waits: a fixed moment may come before the
    // run has even started on a busy machine.
    std::thread release([&] {
        WaitForText(log(), "aguardando que termine...", 120);
        first.reset();
    });
    env = "ATUALIZA_LOCK_WAIT=60";
    RunResult r = Run({"-s"});
    release.join();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_NE(text.find("Outra atualização está em andamento; aguardando que termine..."), std::string::npos) << text;
    EXPECT_NE(text.find("Atualização PDV concluída sem erros."), std::string::npos) << text;
}

// Before the first statement changes the live database, a copy of it is
// taken beside it and named in the log; a run with nothing to do takes none,
// and the setting turns it off.
TEST_F(Reliability, ASafetyCopyPrecedesTheFirstChange) {
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    const std::string before = testsupport::IsqlExtract(pdvLive().string());
    auto copies = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(pdvLive().parent_path()))
            if (e.path().filename().string().rfind("DATPDV.before-update-", 0) == 0) found.push_back(e.path());
        return found;
    };
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ReadFile(log().string());
    const std::vector<fs::path> made = copies();
    ASSERT_EQ(made.size(), 1u) << text;
    EXPECT_NE(text.find("Cópia de segurança do banco " + pdvLive().string() + ": " + made[0].string()),
              std::string::npos)
        << text;
    // The copy is the database as it was, rows and all, and the update ran.
    EXPECT_EQ(testsupport::IsqlExtract(made[0].string()), before);
    EXPECT_EQ(Rows(made[0].string(), "SELECT 'n=' || COUNT(*) FROM CLIENTES"), "n=2\n");
    EXPECT_NE(text.find("Atualização PDV concluída sem erros."), std::string::npos) << text;
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string()));

    fs::remove(log());
    r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(copies().size(), 1u) << ReadFile(log().string());

    for (const fs::path& p : copies()) fs::remove(p);
    fs::remove(pdvLive());
    fs::remove(pdvReference());
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    env = "ATUALIZA_SAFETY_COPY=0";
    r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    text = ReadFile(log().string());
    EXPECT_TRUE(copies().empty()) << text;
    EXPECT_EQ(Count(text, "Cópia de segurança"), 0) << text;
    EXPECT_NE(text.find("Atualização PDV concluída sem erros."), std::string::npos) << text;
}
