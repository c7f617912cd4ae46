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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/StringList.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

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

std::string Checksums(const std::string& db) {
    std::string all;
    for (const auto& [table, expr] : kKept)
        all += table + " " +
               Rows(db, "SELECT COUNT(*) || ':' || SUM(MOD(HASH(" + expr + "), 1000000007)) FROM " + table);
    return all;
}

int KillPoints() {
    const char* v = std::getenv("ATUALIZA_KILL_POINTS");
    if (v && std::string(v) == "all") return -1;
    return v && std::atoi(v) > 0 ? std::atoi(v) : 8;
}

class KillSweep : public testsupport::UpdaterRun {
protected:
    // Kills the updater once the log holds that many lines; false when the
    // run ended first.
    bool RunAndKillAt(size_t lines) {
        const size_t start = LogLines();
        return RunAndKillWhen([&] { return LogLines() >= start + lines; });
    }

    size_t LogLines() const {
        std::error_code ec;
        if (!fs::exists(log(), ec)) return 0;
        return rtl::SplitLines(ReadFile(log().string())).size();
    }

    // The points of a run's log to kill at: two while it reads and compares,
    // the rest spread over the statements, where a kill can leave a change
    // half made. The uninterrupted run's log says where they are.
    std::vector<size_t> KillLines(const std::vector<std::string>& lines) {
        const size_t total = lines.size();
        size_t firstExec = 0;
        while (firstExec < total && lines[firstExec].find("< Exec SQL >") == std::string::npos) ++firstExec;
        EXPECT_LT(firstExec + 2, total);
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
        return points;
    }

    // After a cut, the next run brings the store to the reference with every
    // kept row intact, the database sound and taking the store's inserts.
    // live is the database as the tools reach it (a server's URL or a path).
    void ExpectMendedByTheNextRun(const std::string& live, const std::string& reference, const std::string& checksums,
                                  const std::vector<std::string>& login, int& warned, const std::string& at) {
        testsupport::RunResult again = Run({"-s"});
        ASSERT_EQ(again.status, 0) << again.err;
        const std::string text = ReadFile(log().string());
        EXPECT_EQ(testsupport::IsqlExtract(live), reference) << text;
        EXPECT_EQ(Checksums(live), checksums) << text;
        // The killed statement's transaction left record versions in the
        // system tables that its index entries never reached; validation
        // counts them as index errors until garbage collection removes them,
        // which the engine does on its own as it reads them. A sweep does it
        // at once, so that what validation finds after it is real damage.
        const auto sweep = RunProcess({"gfix", "-sweep", live}, login);
        EXPECT_EQ(sweep.exitCode, 0) << sweep.out << sweep.err;
        const auto gfix = RunProcess({"gfix", "-v", "-full", live}, login);
        EXPECT_EQ(gfix.exitCode, 0) << gfix.out << gfix.err;
        // A kill inside a statement may leave the engine's own bookkeeping
        // of page fill behind (a warning it mends itself); an error is a
        // damaged database.
        const std::string validation = gfix.out + gfix.err;
        EXPECT_EQ(validation.find("errors\t:"), std::string::npos) << validation;
        if (!validation.empty()) {
            ++warned;
            std::cout << "validation after the cut " << at << ": " << validation;
        }
        const auto inserts = RunProcess({"isql-fb", "-q", "-bail", live}, login, std::string(kInserts) + "COMMIT;\n");
        EXPECT_EQ(inserts.exitCode, 0) << inserts.out << inserts.err;
        EXPECT_EQ(inserts.err, "");
        std::cout << "cut " << at << ": rerun "
                  << (text.find("concluída sem erros") != std::string::npos ? "without errors" : "with errors")
                  << (testing::Test::HasFailure() ? ", NOT mended" : ", mended") << "\n";
    }

    // Kept for study: what the cut left, as the rerun saw it.
    void KeepForStudy(const std::string& name) {
        const fs::path kept = fs::temp_directory_path() / ("killsweep-" + name + ".fdb");
        fs::copy_file(pdvLive(), kept, fs::copy_options::overwrite_existing);
        std::cout << "database kept as " << kept.string() << "\n";
    }
};

}  // namespace

TEST_F(KillSweep, EveryKillIsMendedByTheNextRun) {
    MakePdv(kLive, kReference);
    const fs::path work = dir.path() / "pristine";
    fs::create_directories(work);
    fs::copy_file(pdvLive(), work / "live.fdb");
    const std::string checksums = Checksums(pdvLive().string());
    const std::string reference = testsupport::IsqlExtract(pdvReference().string());
    const std::vector<std::string> login = {std::string("ISC_USER=") + testsupport::kDbUser,
                                            std::string("ISC_PASSWORD=") + testsupport::kDbPassword};

    // The uninterrupted run says how long a run's log is.
    env = "ATUALIZA_SAFETY_COPY=1";
    ASSERT_EQ(Run({"-s"}).status, 0);
    const size_t total = LogLines();
    ASSERT_EQ(testsupport::IsqlExtract(pdvLive().string()), reference) << ReadFile(log().string());
    const std::vector<size_t> points = KillLines(rtl::SplitLines(ReadFile(log().string())));

    int mended = 0, endedFirst = 0, warned = 0;
    for (size_t at : points) {
        const std::string where = "at log line " + std::to_string(at) + " of " + std::to_string(total);
        SCOPED_TRACE("killed " + where);
        fs::remove(log());
        fs::remove(pdvLive());
        fs::copy_file(work / "live.fdb", pdvLive());
        const bool killed = RunAndKillAt(at);
        const auto execs = Count(ReadFile(log().string()), "< Exec SQL >");
        ExpectMendedByTheNextRun(pdvLive().string(), reference, checksums, login, warned,
                                 where + (killed ? ", killed after " + std::to_string(execs) + " statements"
                                                 : ", run ended first"));
        (killed ? mended : endedFirst) += !testing::Test::HasFailure();
        if (testing::Test::HasFailure()) {
            KeepForStudy("line-" + std::to_string(at));
            break;
        }
    }
    std::cout << points.size() << " kill points: " << mended << " killed and mended, " << endedFirst
              << " ended before the kill, " << warned << " with validation warnings\n";
}

// Through the store's server a run can be cut in two more ways: inside the
// safety copy, while the server holds the database in backup mode, and by
// the server itself going down (the store's machine restarted, the service
// stopped). The next run mends each, and no backup mode stays behind.
TEST_F(KillSweep, EveryCutThroughTheServerIsMendedByTheNextRunNeedsServer) {
    testsupport::FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    MakePdv(kLive, kReference);
    const fs::path work = dir.path() / "pristine";
    fs::create_directories(work);
    fs::copy_file(pdvLive(), work / "live.fdb");
    const std::string live = server.Url(pdvLive().string());
    const fs::path delta = pdvLive().string() + ".delta";
    const std::string checksums = Checksums(live);
    const std::string reference = testsupport::IsqlExtract(server.Url(pdvReference().string()));
    const std::vector<std::string> login = {std::string("ISC_USER=") + testsupport::kDbUser,
                                            std::string("ISC_PASSWORD=") + server.Password()};
    env = std::string("ISC_PASSWORD=") + server.Password() + " ATUALIZA_HOST=127.0.0.1/" +
          std::to_string(server.Port()) + " ATUALIZA_SAFETY_COPY=1";

    ASSERT_EQ(Run({"-s"}).status, 0);
    const size_t total = LogLines();
    ASSERT_EQ(testsupport::IsqlExtract(live), reference) << ReadFile(log().string());
    const std::vector<size_t> points = KillLines(rtl::SplitLines(ReadFile(log().string())));

    // Each cut: a name and what makes it; true when the cut fell in the run.
    std::vector<std::pair<std::string, std::function<bool()>>> cuts;
    cuts.emplace_back("updater killed inside the copy", [&] { return RunAndKillWhen([&] { return fs::exists(delta); }); });
    for (size_t i = 0; i < points.size(); ++i) {
        const size_t at = points[i];
        const std::string where = " at log line " + std::to_string(at) + " of " + std::to_string(total);
        if (i % 2 == 0) {
            cuts.emplace_back("updater killed" + where, [this, at] { return RunAndKillAt(at); });
        } else {
            // The server goes down and comes back while the run goes on.
            cuts.emplace_back("server restarted" + where, [this, at, &server] {
                const size_t start = LogLines();
                bool restarted = false;
                std::atomic<bool> done{false};
                std::thread run([this, &done] {
                    Run({"-s"});
                    done = true;
                });
                while (!done) {
                    if (!restarted && LogLines() >= start + at) {
                        server.Restart();
                        restarted = true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                run.join();
                return restarted;
            });
        }
    }

    int mended = 0, missed = 0, warned = 0;
    for (auto& [name, cut] : cuts) {
        SCOPED_TRACE(name);
        fs::remove(log());
        fs::remove(pdvLive());
        fs::copy_file(work / "live.fdb", pdvLive());
        const bool fell = cut();
        ExpectMendedByTheNextRun(live, reference, checksums, login, warned, name + (fell ? "" : " (run ended first)"));
        EXPECT_EQ(Rows(live, "SELECT 'state=' || MON$BACKUP_STATE FROM MON$DATABASE"), "state=0\n");
        EXPECT_FALSE(fs::exists(delta));
        (fell ? mended : missed) += !testing::Test::HasFailure();
        if (testing::Test::HasFailure()) {
            KeepForStudy("server");
            break;
        }
    }
    std::cout << cuts.size() << " cuts through the server: " << mended << " cut and mended, " << missed
              << " ended before the cut, " << warned << " with validation warnings\n";
}
