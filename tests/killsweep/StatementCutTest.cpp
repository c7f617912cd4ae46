// A cut inside a statement that builds an index leaves the slot the engine
// took for it on the table's index root page, held by a transaction that is
// now dead. Once a sweep passes that transaction, Firebird 2.5 and 3.0 crash
// at the next write to the table from a snapshot transaction. A cut inside
// DROP TABLE leaves the table defined with its pages already freed: nothing
// can read it, and a backup fails. Each case here cuts the updater (or
// fbschema apply) at every page it writes during its one index statement (or
// during the whole run), in turn, sweeps (as a store's maintenance may before
// the next run), runs the program again, sweeps again and writes to the
// tables from a snapshot transaction: the engine must stay up, the store
// reach the reference, every row stay and a backup succeed. A whole run is
// cut at every third write (each statement's span of harm is wider than
// that); ATUALIZA_CUT_STRIDE sets the step, 1 for every write.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "tests/support/TestEngine.h"
#include "tests/support/UpdaterRun.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunProcess;
using testsupport::Rows;

namespace {

// A table with rows and an empty one that a view, a trigger and another
// table's key depend on.
const char* const kSchema = R"(
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(30));
CREATE TABLE VENDAS (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER, DATA DATE);
CREATE INDEX IX_VENDAS_DATA ON VENDAS (DATA);
CREATE TABLE FORNECEDORES (ID INTEGER NOT NULL PRIMARY KEY, CNPJ CHAR(14));
CREATE TABLE ESTOQUE (ID INTEGER NOT NULL PRIMARY KEY, FORNECEDOR INTEGER, QTD INTEGER);
ALTER TABLE ESTOQUE ADD CONSTRAINT FK_ESTOQUE_FORNECEDORES FOREIGN KEY (FORNECEDOR) REFERENCES FORNECEDORES (ID);
CREATE VIEW V_FORNECEDORES (ID, CNPJ) AS SELECT ID, CNPJ FROM FORNECEDORES;
SET TERM ^;
CREATE TRIGGER TR_FORNECEDORES_BI FOR FORNECEDORES BEFORE INSERT AS
BEGIN
  NEW.CNPJ = TRIM(NEW.CNPJ);
END^
SET TERM ;^
)";

const char* const kRows = R"(
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 300) DO BEGIN
    INSERT INTO CLIENTES VALUES (:I, 'Cliente ' || :I);
    INSERT INTO VENDAS VALUES (:I, MOD(:I, 300) + 1, DATEADD(:I DAY TO DATE '2026-01-01'));
    INSERT INTO ESTOQUE VALUES (:I, NULL, :I);
    I = I + 1;
  END
END^
SET TERM ;^
)";

// The rows that must survive, as a count and a checksum per table.
std::string Checksums(const std::string& db) {
    return Rows(db, "SELECT COUNT(*) || ':' || SUM(MOD(HASH(ID || '|' || NOME), 1000000007)) FROM CLIENTES") +
           Rows(db, "SELECT COUNT(*) || ':' || SUM(MOD(HASH(ID || '|' || CLIENTE || '|' || DATA), 1000000007)) "
                    "FROM VENDAS") +
           Rows(db, "SELECT COUNT(*) || ':' || SUM(MOD(HASH(ID || '|' || QTD), 1000000007)) FROM ESTOQUE");
}

struct StatementCut {
    const char* name;
    const char* change;  // the release's one change
    bool fbschema;       // run by `fbschema apply` instead of the updater
    // Cut at every page write of the whole run, not only of its index
    // statement (a table's creation or drop is cut too).
    bool wholeRun;
    const char* newTableRow;  // a row for the table the release creates
    const char* liveOnly;     // what only the live database has
    // A table an index statement was building on when an earlier run was
    // cut, as that run's note names it: the run makes it again.
    const char* noted;
};

const char* const kNewTable =
    "CREATE TABLE NOVA (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(30));\n"
    "CREATE INDEX IX_NOVA_NOME ON NOVA (NOME);";

// A table with rows, keys, an index and a trigger that the release drops.
const char* const kDroppedTable = R"(
CREATE TABLE PROMOCOES (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER REFERENCES CLIENTES, CODIGO CHAR(8) UNIQUE);
CREATE INDEX IX_PROMOCOES_CLIENTE ON PROMOCOES (CLIENTE);
CREATE TABLE ITENS_PROMOCAO (ID INTEGER NOT NULL PRIMARY KEY, PROMOCAO INTEGER REFERENCES PROMOCOES);
SET TERM ^;
CREATE TRIGGER TR_PROMOCOES_BI FOR PROMOCOES BEFORE INSERT AS
BEGIN
  NEW.CODIGO = UPPER(NEW.CODIGO);
END^
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 300) DO BEGIN
    INSERT INTO PROMOCOES VALUES (:I, :I, 'P' || :I);
    INSERT INTO ITENS_PROMOCAO VALUES (:I, :I);
    I = I + 1;
  END
END^
SET TERM ;^
)";

const char* const kIndexOnEmpty = "CREATE UNIQUE INDEX UQ_FORNECEDORES_CNPJ ON FORNECEDORES (CNPJ);";
const char* const kIndexOnRows = "CREATE DESCENDING INDEX IX_VENDAS_CLIENTE ON VENDAS (CLIENTE, DATA);";

const StatementCut kCuts[] = {
    {"TableWithRows", kIndexOnRows, false, false, nullptr, nullptr, nullptr},
    {"EmptyTable", kIndexOnEmpty, false, false, nullptr, nullptr, nullptr},
    {"TableWithRowsByFbschema", kIndexOnRows, true, false, nullptr, nullptr, nullptr},
    {"EmptyTableByFbschema", kIndexOnEmpty, true, false, nullptr, nullptr, nullptr},
    {"NewTable", kNewTable, false, true, "INSERT INTO NOVA (ID, NOME) VALUES (1, 'nova');\n", nullptr, nullptr},
    {"DroppedTables", "", false, true, nullptr, kDroppedTable, nullptr},
    {"RemadeTable", "", false, true, nullptr, nullptr, "FORNECEDORES"},
    {"RemadeTableByFbschema", "", true, true, nullptr, nullptr, "FORNECEDORES"},
};

// A sale and a supplier, written in isql's default transaction, a snapshot.
const char* const kInserts =
    "INSERT INTO VENDAS (ID, CLIENTE, DATA) VALUES (1001, 1, DATE '2026-12-15');\n"
    "INSERT INTO FORNECEDORES (ID, CNPJ) VALUES (1, '00000000000100');\n";

// Two hundred transactions of a store's day.
const std::string kWork = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "COMMIT;\n";
    return s;
}();

int WholeRunStride() {
    const char* v = std::getenv("ATUALIZA_CUT_STRIDE");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}

class StatementCutTest : public testsupport::UpdaterRun, public testing::WithParamInterface<StatementCut> {
protected:
    std::vector<std::string> Login() const {
        return {std::string("ISC_USER=") + testsupport::kDbUser,
                std::string("ISC_PASSWORD=") + testsupport::kDbPassword};
    }
    testsupport::ProcessResult Gfix(const std::string& option, const std::string& db) const {
        return RunProcess({testsupport::Engine().Gfix(), option, db}, Login());
    }
    testsupport::ProcessResult Inserts(const std::string& db) const {
        const char* more = GetParam().newTableRow;
        return RunProcess({testsupport::Engine().Isql(), "-q", "-bail", db}, Login(),
                          std::string(kInserts) + (more ? more : "") + "COMMIT;\n");
    }
    fs::path Note() const { return pdvLive().string() + ".index-under-way"; }

    // Runs the case's program over the pair, cut at that page write after
    // the note appears (0: not cut); true when the cut fell in the run.
    bool RunCutAt(int write) {
        std::vector<std::string> cutter;
        if (write > 0) {
            const char* preloaded = std::getenv("LD_PRELOAD");
            cutter = {std::string("LD_PRELOAD=") + ATUALIZA_KILL_AT_WRITE + (preloaded ? " " : "") +
                          (preloaded ? preloaded : ""),
                      "KILL_AT_WRITE=" + std::to_string(write)};
            if (!GetParam().wholeRun) cutter.push_back("KILL_AFTER_FILE=" + Note().string());
        }
        if (GetParam().fbschema) {
            std::vector<std::string> settings = Login();
            settings.push_back(std::string("ASAN_OPTIONS=") + testsupport::kSanitizerOptions);
            settings.insert(settings.end(), cutter.begin(), cutter.end());
            const testsupport::ProcessResult run = RunProcess(
                {ATUALIZA_BIN_DIR "/fbschema", "apply", pdvReference().string(), pdvLive().string()}, settings);
            EXPECT_TRUE(run.exitCode == 0 || run.signal == SIGKILL) << run.out << run.err;
            return run.signal == SIGKILL;
        }
        for (const std::string& e : cutter) {
            const size_t eq = e.find('=');
            env += e.substr(0, eq + 1) + "'" + e.substr(eq + 1) + "' ";
        }
        // The next run goes without its safety copy: letting go of the file
        // for the copy would hide an engine that a read before it stopped.
        if (write == 0) env += "ATUALIZA_SAFETY_COPY=0 ";
        const testsupport::RunResult run = Run({"-s"});
        env.clear();
        // The shell reports the updater's kill as its own status.
        EXPECT_TRUE(run.status == 0 || run.status == 128 + SIGKILL) << run.err;
        return run.status == 128 + SIGKILL;
    }
};

}  // namespace

TEST_P(StatementCutTest, EveryPageWriteCutIsMendedByTheNextRun) {
    const StatementCut& k = GetParam();
    MakePdv(std::string(kSchema) + kRows + (k.liveOnly ? k.liveOnly : ""), std::string(kSchema) + k.change);
    const fs::path pristine = dir.path() / "pristine.fdb";
    fs::copy_file(pdvLive(), pristine);
    const std::string live = pdvLive().string();
    const std::string checksums = Checksums(live);
    const std::string reference = testsupport::IsqlExtract(pdvReference().string());

    int cuts = 0, crashedWithoutMending = 0, staleFormats = 0;
    const int stride = k.wholeRun ? WholeRunStride() : 1;
    for (int write = 1;; write += stride) {
        SCOPED_TRACE("cut at page write " + std::to_string(write));
        fs::remove(log());
        fs::copy_file(pristine, pdvLive(), fs::copy_options::overwrite_existing);
        if (k.noted) testsupport::WriteFile(Note().string(), std::string("+") + k.noted + "\n");
        // Past the last write: the cuts are all made.
        if (!RunCutAt(write) || (!k.wholeRun && !fs::exists(Note()))) break;
        ++cuts;
        // The store works on before its maintenance sweeps: the sweep then
        // moves the oldest interesting transaction far past the dead one.
        ASSERT_EQ(RunProcess({testsupport::Engine().Isql(), "-q", live}, Login(), kWork).exitCode, 0);
        ASSERT_EQ(Gfix("-sweep", live).exitCode, 0);
        if (!k.wholeRun) {
            // What the same write does to the cut database without the next
            // run: how many of the cuts the test really meets.
            const fs::path control = dir.path() / "control.fdb";
            fs::copy_file(pdvLive(), control, fs::copy_options::overwrite_existing);
            if (Inserts(control.string()).exitCode != 0) ++crashedWithoutMending;
        }

        RunCutAt(0);
        const std::string text = GetParam().fbschema ? std::string() : ReadFile(log().string());
        EXPECT_EQ(testsupport::IsqlExtract(live), reference) << text;
        EXPECT_EQ(Checksums(live), checksums) << text;
        EXPECT_FALSE(fs::exists(Note())) << text;
        EXPECT_EQ(Gfix("-sweep", live).exitCode, 0);
        const testsupport::ProcessResult full = RunProcess({testsupport::Engine().Gfix(), "-v", "-full", live}, Login());
        EXPECT_EQ(full.exitCode, 0) << full.out << full.err;
        const std::string validation = full.out + full.err;
        if (validation.find("errors\t:") != std::string::npos) {
            // The engine's own leftover, not the program's: at one of the
            // cuts of a DROP TABLE it erases the table's record format from
            // the index of RDB$FORMATS but not from the table. The record is
            // no table's, and no statement can erase it on 3.0.
            std::string errors;
            std::istringstream lines(validation);
            for (std::string line; std::getline(lines, line);)
                if (line.find("errors\t:") != std::string::npos) errors += line + "\n";
            const std::string stale = Rows(live,
                "SELECT 'stale ' || COUNT(*) FROM RDB$FORMATS F WHERE NOT EXISTS "
                "(SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_ID = F.RDB$RELATION_ID)");
            EXPECT_TRUE(k.wholeRun && errors == "\tNumber of index page errors\t: 1\n" && stale == "stale 1\n")
                << validation << stale;
            ++staleFormats;
        }
        const testsupport::ProcessResult inserts = Inserts(live);
        EXPECT_EQ(inserts.exitCode, 0) << inserts.out << inserts.err << text;
        EXPECT_EQ(inserts.err, "") << text;
        const testsupport::ProcessResult backup =
            RunProcess({testsupport::Engine().Gbak(), "-b", live, (dir.path() / "backup.fbk").string()}, Login());
        EXPECT_EQ(backup.exitCode, 0) << backup.out << backup.err << text;
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(cuts, 0) << "no cut fell inside the run";
    // Else the cuts of the index never met the fault, and the test shows
    // nothing.
    if (!k.wholeRun) {
        EXPECT_GT(crashedWithoutMending, 0);
    }
    std::cout << k.name << ": " << cuts << " cuts, " << crashedWithoutMending
              << " of which stop the engine at a write without the next run, " << staleFormats
              << " leave a table's record format that its index lacks\n";
}

INSTANTIATE_TEST_SUITE_P(StatementCuts, StatementCutTest, testing::ValuesIn(kCuts),
                         [](const testing::TestParamInfo<StatementCut>& info) { return std::string(info.param.name); });
