// A kill or a power cut can stop the updater anywhere: while it reads, while
// it copies, between two statements or inside one. Whatever the moment, the
// next run must bring the store to the reference with every kept row intact
// and a database the server finds sound.
//
// The updater is killed with SIGKILL once the log has grown to each of a
// spread of line counts of an uninterrupted run; ATUALIZA_KILL_POINTS sets
// how many points (every line of the run when it is "all"), and
// ATUALIZA_KILL_LINES the lines themselves, one per line.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/StringList.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

extern char** environ;

namespace fs = std::filesystem;
using testsupport::Count;
using testsupport::ReadFile;
using testsupport::RunProcess;
using testsupport::Rows;

namespace {

// Rows in every table, and every kind of change a release brings: new
// tables, new and dropped columns, widened types and domains, new indices
// and keys, and code over them that must be emptied and restored around the
// changes of what it reads.
const char* const kLive = R"(
CREATE DOMAIN D_NOME AS VARCHAR(30);
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, CIDADE VARCHAR(20), OBSOLETA INTEGER);
CREATE TABLE PRODUTOS (ID INTEGER NOT NULL, DESCR VARCHAR(20), PRECO NUMERIC(9,2), QTD SMALLINT);
ALTER TABLE PRODUTOS ADD CONSTRAINT PK_PRODUTOS PRIMARY KEY (ID);
CREATE TABLE VENDAS (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER, PRODUTO INTEGER, QTD SMALLINT, DATA DATE);
CREATE INDEX IX_VENDAS_DATA ON VENDAS (DATA);
CREATE GENERATOR GEN_VENDAS;
CREATE VIEW V_VENDAS (ID, NOME, QTD) AS
  SELECT V.ID, C.NOME, V.QTD FROM VENDAS V JOIN CLIENTES C ON C.ID = V.CLIENTE;
SET TERM ^;
CREATE PROCEDURE SP_TOTAL (CLIENTE INTEGER) RETURNS (TOTAL INTEGER) AS
BEGIN
  SELECT SUM(QTD) FROM VENDAS WHERE CLIENTE = :CLIENTE INTO :TOTAL;
  SUSPEND;
END^
CREATE TRIGGER TR_VENDAS_BI FOR VENDAS BEFORE INSERT AS
BEGIN
  IF (NEW.QTD IS NULL) THEN NEW.QTD = 1;
END^
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 300) DO BEGIN
    INSERT INTO CLIENTES VALUES (:I, 'Cliente ' || :I, 'Cidade ' || MOD(:I, 17), :I * 3);
    INSERT INTO PRODUTOS VALUES (:I, 'Produto ' || :I, :I * 1.25, MOD(:I, 50));
    INSERT INTO VENDAS VALUES (:I, MOD(:I, 300) + 1, MOD(:I * 7, 300) + 1, MOD(:I, 9) + 1,
                               DATEADD(:I DAY TO DATE '2026-01-01'));
    I = I + 1;
  END
END^
SET TERM ;^
)";

const char* const kReference = R"(
CREATE DOMAIN D_NOME AS VARCHAR(60);
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, CIDADE VARCHAR(40), EMAIL VARCHAR(60));
CREATE TABLE PRODUTOS (ID INTEGER NOT NULL, DESCR VARCHAR(50), PRECO NUMERIC(15,2), QTD INTEGER,
                       ATIVO SMALLINT DEFAULT 1);
ALTER TABLE PRODUTOS ADD CONSTRAINT PK_PRODUTOS PRIMARY KEY (ID);
CREATE INDEX IX_PRODUTOS_DESCR ON PRODUTOS (DESCR);
CREATE TABLE VENDAS (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER, PRODUTO INTEGER, QTD INTEGER, DATA DATE,
                     OBS VARCHAR(100));
ALTER TABLE VENDAS ADD CONSTRAINT FK_VENDAS_CLIENTES FOREIGN KEY (CLIENTE) REFERENCES CLIENTES (ID);
ALTER TABLE VENDAS ADD CONSTRAINT FK_VENDAS_PRODUTOS FOREIGN KEY (PRODUTO) REFERENCES PRODUTOS (ID);
CREATE INDEX IX_VENDAS_DATA ON VENDAS (DATA);
CREATE DESCENDING INDEX IX_VENDAS_CLIENTE ON VENDAS (CLIENTE, DATA);
CREATE GENERATOR GEN_VENDAS;
CREATE GENERATOR GEN_FORNECEDORES;
CREATE EXCEPTION E_SEM_ESTOQUE 'Produto sem estoque';
CREATE VIEW V_VENDAS (ID, NOME, CIDADE, QTD) AS
  SELECT V.ID, C.NOME, C.CIDADE, V.QTD FROM VENDAS V JOIN CLIENTES C ON C.ID = V.CLIENTE;
SET TERM ^;
CREATE PROCEDURE SP_TOTAL (CLIENTE INTEGER, DESDE DATE) RETURNS (TOTAL BIGINT) AS
BEGIN
  SELECT SUM(QTD) FROM VENDAS WHERE CLIENTE = :CLIENTE AND DATA >= COALESCE(:DESDE, DATA) INTO :TOTAL;
  SUSPEND;
END^
CREATE TRIGGER TR_VENDAS_BI FOR VENDAS BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_VENDAS, 1);
  IF (NEW.QTD IS NULL) THEN NEW.QTD = 1;
END^
SET TERM ;^
CREATE TABLE FORNECEDORES (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME NOT NULL, CNPJ CHAR(14));
CREATE UNIQUE INDEX UQ_FORNECEDORES_CNPJ ON FORNECEDORES (CNPJ);
CREATE TABLE ESTOQUE (PRODUTO INTEGER NOT NULL, FORNECEDOR INTEGER NOT NULL, QTD NUMERIC(12,3),
                      CONSTRAINT PK_ESTOQUE PRIMARY KEY (PRODUTO, FORNECEDOR),
                      CONSTRAINT FK_ESTOQUE_PRODUTOS FOREIGN KEY (PRODUTO) REFERENCES PRODUTOS (ID),
                      CONSTRAINT FK_ESTOQUE_FORNECEDORES FOREIGN KEY (FORNECEDOR) REFERENCES FORNECEDORES (ID));
)";

// What must survive: the kept columns of the kept tables, as a count and a
// checksum over their text.
const std::map<std::string, std::string> kKept = {
    {"CLIENTES", "ID || '|' || NOME || '|' || CIDADE"},
    {"PRODUTOS", "ID || '|' || DESCR || '|' || PRECO || '|' || QTD"},
    {"VENDAS", "ID || '|' || CLIENTE || '|' || PRODUTO || '|' || QTD || '|' || DATA"},
};

// One row each table must take once the update is through.
const char* const kInserts = R"(
INSERT INTO CLIENTES (ID, NOME, CIDADE, EMAIL) VALUES (1001, 'Nova', 'Lugar', 'a@b');
INSERT INTO PRODUTOS (ID, DESCR, PRECO, QTD) VALUES (1001, 'Novo', 1.5, 70000);
INSERT INTO VENDAS (ID, CLIENTE, PRODUTO, QTD, DATA, OBS) VALUES (1001, 1001, 1001, 1, DATE '2026-12-15', 'x');
INSERT INTO FORNECEDORES (ID, NOME, CNPJ) VALUES (1, 'Fornecedor', '00000000000100');
INSERT INTO ESTOQUE (PRODUTO, FORNECEDOR, QTD) VALUES (1001, 1, 2.5);
)";

std::string Checksums(const fs::path& db) {
    std::string all;
    for (const auto& [table, expr] : kKept)
        all += table + " " +
               Rows(db.string(), "SELECT COUNT(*) || ':' || SUM(MOD(HASH(" + expr + "), 1000000007)) FROM " + table);
    return all;
}

int KillPoints() {
    const char* v = std::getenv("ATUALIZA_KILL_POINTS");
    if (v && std::string(v) == "all") return -1;
    return v && std::atoi(v) > 0 ? std::atoi(v) : 8;
}

class KillSweep : public testsupport::UpdaterRun {
protected:
    // Starts the updater in a process group of its own and kills the group
    // once the log holds that many lines; false when the run ended first.
    bool RunAndKillAt(size_t lines) {
        const std::string cmd = Command({"-s"});
        const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) throw std::runtime_error("cannot start the updater");
        const size_t start = LogLines();
        bool killed = false;
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (LogLines() >= start + lines) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return killed;
    }

    size_t LogLines() const {
        std::error_code ec;
        if (!fs::exists(log(), ec)) return 0;
        return rtl::SplitLines(ReadFile(log().string())).size();
    }
};

}  // namespace

TEST_F(KillSweep, EveryKillIsMendedByTheNextRun) {
    MakePdv(kLive, kReference);
    const fs::path work = dir.path() / "pristine";
    fs::create_directories(work);
    fs::copy_file(pdvLive(), work / "live.fdb");
    const std::string checksums = Checksums(pdvLive());
    const std::string reference = testsupport::IsqlExtract(pdvReference().string());

    // The uninterrupted run says how long a run's log is.
    env = "ATUALIZA_SAFETY_COPY=1";
    ASSERT_EQ(Run({"-s"}).status, 0);
    const size_t total = LogLines();
    ASSERT_EQ(testsupport::IsqlExtract(pdvLive().string()), reference) << ReadFile(log().string());

    // Two points while it reads and compares, the rest spread over the
    // statements, where a kill can leave a change half made.
    const std::vector<std::string> lines = rtl::SplitLines(ReadFile(log().string()));
    size_t firstExec = 0;
    while (firstExec < lines.size() && lines[firstExec].find("< Exec SQL >") == std::string::npos) ++firstExec;
    ASSERT_LT(firstExec + 2, total);
    std::vector<size_t> points;
    const int wanted = KillPoints();
    if (const char* only = std::getenv("ATUALIZA_KILL_LINES")) {
        for (const std::string& n : rtl::SplitLines(std::string(only)))
            if (std::atoi(n.c_str()) > 0) points.push_back(static_cast<size_t>(std::atoi(n.c_str())));
    } else if (wanted < 0) {
        for (size_t i = 1; i < total; ++i) points.push_back(i);
    } else {
        points = {std::max<size_t>(firstExec / 2, 1), firstExec};
        const size_t spread = static_cast<size_t>(std::max(wanted - 2, 1));
        for (size_t i = 1; i <= spread; ++i) points.push_back(firstExec + (total - 1 - firstExec) * i / spread);
    }

    int mended = 0, endedFirst = 0, warned = 0;
    for (size_t at : points) {
        SCOPED_TRACE("killed at log line " + std::to_string(at) + " of " + std::to_string(total));
        fs::remove(log());
        fs::remove(pdvLive());
        fs::copy_file(work / "live.fdb", pdvLive());
        const bool killed = RunAndKillAt(at);
        const std::string killedLog = ReadFile(log().string());
        const auto execs = Count(killedLog, "< Exec SQL >");

        testsupport::RunResult again = Run({"-s"});
        ASSERT_EQ(again.status, 0) << again.err;
        const std::string text = ReadFile(log().string());
        EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), reference) << text;
        EXPECT_EQ(Checksums(pdvLive()), checksums) << text;
        const std::vector<std::string> login = {std::string("ISC_USER=") + testsupport::kDbUser,
                                                std::string("ISC_PASSWORD=") + testsupport::kDbPassword};
        // The killed statement's transaction left record versions in the
        // system tables that its index entries never reached; validation
        // counts them as index errors until garbage collection removes them,
        // which the engine does on its own as it reads them. A sweep does it
        // at once, so that what validation finds after it is real damage.
        const auto sweep = RunProcess({"gfix", "-sweep", pdvLive().string()}, login);
        EXPECT_EQ(sweep.exitCode, 0) << sweep.out << sweep.err;
        const auto gfix = RunProcess({"gfix", "-v", "-full", pdvLive().string()}, login);
        EXPECT_EQ(gfix.exitCode, 0) << gfix.out << gfix.err;
        // A kill inside a statement may leave the engine's own bookkeeping
        // of page fill behind (a warning it mends itself); an error is a
        // damaged database.
        const std::string validation = gfix.out + gfix.err;
        EXPECT_EQ(validation.find("errors\t:"), std::string::npos) << validation;
        if (!validation.empty()) {
            ++warned;
            std::cout << "validation after the kill at line " << at << ": " << validation;
        }
        const auto inserts =
            RunProcess({"isql-fb", "-q", "-bail", pdvLive().string()}, login, std::string(kInserts) + "COMMIT;\n");
        EXPECT_EQ(inserts.exitCode, 0) << inserts.out << inserts.err;
        EXPECT_EQ(inserts.err, "");
        (killed ? mended : endedFirst) += !testing::Test::HasFailure();
        std::cout << "kill at line " << at << "/" << total << ": " << (killed ? "killed" : "run ended first")
                  << " after " << execs << " statements; rerun "
                  << (text.find("concluída sem erros") != std::string::npos ? "without errors" : "with errors")
                  << (testing::Test::HasFailure() ? ", NOT mended" : ", mended") << "\n";
        if (testing::Test::HasFailure()) {
            // Kept for study: what the kill left, as the rerun saw it.
            const fs::path kept = fs::temp_directory_path() / ("killsweep-line-" + std::to_string(at) + ".fdb");
            fs::copy_file(pdvLive(), kept, fs::copy_options::overwrite_existing);
            std::cout << "database kept as " << kept.string() << "\n";
            break;
        }
    }
    std::cout << points.size() << " kill points: " << mended << " killed and mended, " << endedFirst
              << " ended before the kill, " << warned << " with validation warnings\n";
}
