// What an unattended run meets around its safety copy and its disk: a cut
// while the server holds the database still for the copy, an update that
// fails day after day, a disk too small for what the update writes. The store
// keeps working, nothing is lost, and the next run finishes the job.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestEngine.h"
#include "tests/support/UpdaterRun.h"

namespace fs = std::filesystem;
using testsupport::Count;
using testsupport::FirebirdServer;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::Rows;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Rows enough that copying the file takes a moment to catch.
const char* const kShop = R"(
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(200));
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 20000) DO BEGIN
    INSERT INTO CLIENTES VALUES (:I, 'Cliente ' || :I || ' ' || LPAD('', 180, 'x'));
    I = I + 1;
  END
END^
SET TERM ;^
)";

class CopyAndDisk : public testsupport::UpdaterRun {
protected:
    std::vector<fs::path> Copies() const {
        std::vector<fs::path> found;
        std::error_code ec;
        if (!fs::is_directory(pdvLive().parent_path(), ec)) return found;
        for (const auto& e : fs::directory_iterator(pdvLive().parent_path()))
            if (e.path().filename().string().rfind("DATPDV.before-update-", 0) == 0) found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The settings of a run through the test's server.
std::string Through(const FirebirdServer& server) {
    return std::string("ISC_PASSWORD=") + server.Password() + " ATUALIZA_HOST=127.0.0.1/" +
           std::to_string(server.Port());
}

}  // namespace

// A cut while the server holds the live database in backup mode for the copy
// (the updater killed, or the server itself going down) leaves it so: every
// change of the store goes to the delta file, which grows for good, and every
// later copy is refused ("already in the physical backup mode"). The next run
// ends the mode (the delta merges back, rows and all) and does its update.
TEST_F(CopyAndDisk, ACutWhileTheServerHoldsTheCopyIsEndedByTheNextRunNeedsServer) {
    for (const bool serverGoesDown : {false, true}) {
        SCOPED_TRACE(serverGoesDown ? "the server goes down" : "the updater is killed");
        FirebirdServer server;
        SKIP_WITHOUT_SERVER(server);
        const std::string live = server.Url(pdvLive().string());
        const fs::path delta = pdvLive().string() + ".delta";
        env = Through(server);
        // The copy of a small database takes a moment only: a kill that
        // comes too late (the copy ended) is tried again on fresh databases.
        bool cut = false;
        for (int attempt = 1; attempt <= 5 && !cut; ++attempt) {
            for (const fs::path& p : Copies()) fs::remove(p);
            fs::remove(pdvLive());
            fs::remove(pdvReference());
            fs::remove(log());
            MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
            if (serverGoesDown) {
                testsupport::RunIsqlScript(live, "ALTER DATABASE BEGIN BACKUP;");
                server.Restart();
            } else if (!RunAndKillWhen([&] { return fs::exists(delta); })) {
                continue;
            }
            cut = Rows(live, "SELECT 'state=' || MON$BACKUP_STATE FROM MON$DATABASE") == "state=1\n";
        }
        ASSERT_TRUE(cut) << ReadFile(log().string());
        // The store goes on working meanwhile: its rows go to the delta.
        testsupport::RunIsqlScript(live, "INSERT INTO CLIENTES VALUES (20001, 'Depois do corte');");

        RunResult r = Run({"-s"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = ReadFile(log().string());
        EXPECT_TRUE(Has(text, "ficou em modo de backup por uma cópia de segurança interrompida")) << text;
        EXPECT_TRUE(Has(text, "Atualização PDV concluída sem erros.")) << text;
        EXPECT_EQ(Rows(live, "SELECT 'state=' || MON$BACKUP_STATE FROM MON$DATABASE"), "state=0\n");
        EXPECT_FALSE(fs::exists(delta));
        EXPECT_EQ(Rows(live, "SELECT 'n=' || COUNT(*) FROM CLIENTES"), "n=20001\n");
        EXPECT_EQ(testsupport::IsqlExtract(live), testsupport::IsqlExtract(server.Url(pdvReference().string())));
        // The run's own copy opens on its own.
        ASSERT_FALSE(Copies().empty()) << text;
        EXPECT_EQ(Rows(Copies().back().string(), "SELECT 'n=' || COUNT(*) FROM CLIENTES"), "n=20001\n");
    }
}

// An update whose statement fails every day takes a copy every day; the copy
// from before its first change is the only one without its half-applied
// statements, so it stays until a run ends without a failed statement.
TEST_F(CopyAndDisk, TheCopyFromBeforeAFailingUpdateStaysUntilARunSucceeds) {
    const std::string table = "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, CPF VARCHAR(11));";
    // The unique index fails on the twin rows; the new table goes in.
    MakePdv(table + "INSERT INTO CLIENTES VALUES (1, '111'); INSERT INTO CLIENTES VALUES (2, '111');",
            table + "CREATE UNIQUE INDEX UX_CPF ON CLIENTES (CPF); CREATE TABLE NOVA (X INTEGER);");
    for (int day = 1; day <= 3; ++day) {
        fs::remove(log());
        ASSERT_EQ(Run({"-s"}).status, 0);
        EXPECT_TRUE(Has(ReadFile(log().string()), "Atualização PDV concluída: 1 comando(s) com erro."))
            << ReadFile(log().string());
    }
    const std::string text = ReadFile(log().string());
    std::vector<fs::path> copies = Copies();
    ASSERT_EQ(copies.size(), 3u) << text;  // the first, and the newest two
    // The first copy is the database as it was before the update.
    EXPECT_EQ(Rows(copies[0].string(), "SELECT 'novas=' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NOVA'"),
              "novas=0\n");
    EXPECT_TRUE(Has(text, "Guardada até uma atualização sem erros, a cópia de antes da primeira alteração: " +
                              copies[0].string()))
        << text;

    // Mended by hand; the run after succeeds, and the first copy rotates
    // like the others from then on.
    testsupport::RunIsqlScript(pdvLive().string(), "UPDATE CLIENTES SET CPF = '222' WHERE ID = 2;");
    fs::remove(log());
    ASSERT_EQ(Run({"-s"}).status, 0);
    EXPECT_TRUE(Has(ReadFile(log().string()), "Atualização PDV concluída sem erros.")) << ReadFile(log().string());
    EXPECT_FALSE(fs::exists(pdvLive().string() + ".kept-copy"));
}

namespace {

// A small disk of its own (tmpfs) at a folder, for as long as the object
// lives; Why() says why there is none (mounting needs the right to).
class SmallDisk {
public:
    SmallDisk(const fs::path& at, int mebibytes) : fAt(at) {
        fs::create_directories(at);
        const std::string options = "size=" + std::to_string(mebibytes) + "m";
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            fWhy = std::string("cannot mount a small disk here: ") + std::strerror(errno);
    }
    ~SmallDisk() {
        if (fWhy.empty()) ::umount2(fAt.c_str(), MNT_DETACH);
    }
    const std::string& Why() const { return fWhy; }

private:
    fs::path fAt;
    std::string fWhy;
};

}  // namespace

// Indices on a big table need room by their rows and keys: on a disk that
// holds the safety copy and the least the update was once given after it, but
// not the indices, the run is refused before anything changes, where it once
// filled the disk half way and the store's own inserts then failed.
TEST_F(CopyAndDisk, AnUpdateTheDiskCannotTakeIsRefusedBeforeItStarts) {
    // 8 MiB of rows, two indices of 16 MiB each: 31 MiB free on the disk.
    SmallDisk disk(root(), 40);
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    const std::string table = "CREATE TABLE ITENS (ID INTEGER NOT NULL, DESCR VARCHAR(250));";
    MakePdv(table + R"(
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 60000) DO BEGIN
    INSERT INTO ITENS VALUES (:I, :I || ' ' || LPAD('', 240, 'y'));
    I = I + 1;
  END
END^
SET TERM ;^
)",
            table + "CREATE INDEX IX_DESCR ON ITENS (DESCR); CREATE DESC INDEX IX_DESCR_DESC ON ITENS (DESCR);");
    const std::string before = testsupport::IsqlExtract(pdvLive().string());
    env = "ATUALIZA_DISK_MARGIN_MB=4";
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_TRUE(Has(text, "Atualização PDV abandonada, nada foi alterado")) << text;
    EXPECT_TRUE(Has(text, "not enough disk space")) << text;
    EXPECT_EQ(Count(text, "< Exec SQL >"), 0) << text;
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), before);
    // The store still has room for its own work.
    testsupport::RunIsqlScript(pdvLive().string(), "INSERT INTO ITENS VALUES (60001, 'nova venda');");
    EXPECT_EQ(Rows(pdvLive().string(), "SELECT 'n=' || COUNT(*) FROM ITENS"), "n=60001\n");
}
