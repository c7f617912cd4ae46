// Reading a large schema: the full extraction run of a database of 1,000
// tables of 20 columns with 2,000 indices and 2,000 keys, 1,000 procedures,
// 1,000 triggers and 300 views with bodies of 20 to 60 lines, against isql-fb
// -x of the same database; and a whole updater run over two copies of it,
// which finds nothing to change but holds both structures. Peak memory is
// reported as the process's (for isql and the updater the child's) maximum
// resident set size; the database is built by an isql child so that this
// process holds nothing but the extraction.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/DBCConnectionZEOS.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/model/DBStructure.h"
#include "platform/zeos/ZConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

extern char** environ;

namespace {

constexpr int kTables = 1000;

std::string gPath;

std::string Num(int i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", i);
    return buf;
}

// Each table has a primary key and a foreign key to the one before it (the
// first to itself), and two indices of its own.
std::string Schema() {
    std::string s = "CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0 CHECK (VALUE >= 0);\n";
    for (int i = 1; i <= kTables; ++i) {
        const std::string t = "T" + Num(i);
        const std::string ref = "T" + Num(i == 1 ? 1 : i - 1);
        s += "CREATE TABLE " + t +
             " (ID INTEGER NOT NULL, REF_ID INTEGER, NAME VARCHAR(60) NOT NULL, CODE CHAR(10), "
             "PRICE D_MONEY, COST NUMERIC(18,4), QTY NUMERIC(9,3), RATE DECIMAL(5,2), "
             "CREATED TIMESTAMP DEFAULT CURRENT_TIMESTAMP, DUE DATE, NOTE VARCHAR(200) DEFAULT '', "
             "FLAGS SMALLINT DEFAULT 0, TOTAL DOUBLE PRECISION, BIG BIGINT, MEMO BLOB SUB_TYPE TEXT, "
             "CITY VARCHAR(40) COLLATE UNICODE_CI, STATE CHAR(2), ACTIVE CHAR(1) DEFAULT 'S', "
             "SEQ INTEGER, DOUBLED COMPUTED BY (QTY * 2), "
             "CONSTRAINT PK_" +
             t +
             " PRIMARY KEY (ID), "
             "CONSTRAINT FK_" +
             t + " FOREIGN KEY (REF_ID) REFERENCES " + ref + " (ID) ON DELETE SET NULL);\n";
        s += "CREATE INDEX IX_" + t + "_NAME ON " + t + " (NAME, CODE);\n";
        s += "CREATE DESC INDEX IX_" + t + "_CREATED ON " + t + " (CREATED);\n";
    }
    return s;
}

constexpr int kProcedures = 1000;
constexpr int kViews = 300;

// Between 20 and 60 lines, spread over the objects.
int BodyLines(int i) { return 20 + (i * 17) % 41; }

std::string Table(int i) { return "T" + Num(1 + (i % kTables)); }

// A procedure as stores write them: a lookup, loops over related tables,
// conditions and updates, grown block by block to its size.
std::string Procedure(int i) {
    const std::string t = Table(i);
    std::string s = "CREATE PROCEDURE P_" + Num(i) + " (P_ID INTEGER, P_QTY NUMERIC(9,3))\n" +
                    "RETURNS (R_NAME VARCHAR(60), R_TOTAL NUMERIC(18,4), R_COUNT INTEGER)\nAS\n" +
                    "DECLARE VARIABLE V_REF INTEGER;\nDECLARE VARIABLE V_COST NUMERIC(18,4);\n" +
                    "DECLARE VARIABLE V_ID INTEGER;\nBEGIN\n  R_COUNT = 0;\n  R_TOTAL = 0;\n" +
                    "  SELECT NAME, REF_ID FROM " + t + " WHERE ID = :P_ID INTO :R_NAME, :V_REF;\n";
    int lines = 9;
    for (int k = 1; lines + 10 <= BodyLines(i); ++k, lines += 9) {
        const std::string u = Table(i + k);
        s += "  FOR SELECT ID, COST FROM " + u + " WHERE REF_ID = :P_ID ORDER BY ID\n" +
             "    INTO :V_ID, :V_COST DO\n  BEGIN\n" +
             "    R_TOTAL = R_TOTAL + COALESCE(V_COST, 0) * :P_QTY;\n    R_COUNT = R_COUNT + 1;\n  END\n" +
             "  IF (R_COUNT > " + std::to_string(k * 10) + ") THEN\n" + "    UPDATE " + u +
             " SET SEQ = COALESCE(SEQ, 0) + 1 WHERE ID = :V_REF;\n" + "  R_NAME = COALESCE(R_NAME, '') || '" +
             std::to_string(k) + "';\n";
    }
    return s + "  SUSPEND;\nEND^\n";
}

// A trigger that keeps codes and flags in step with other tables.
std::string Trigger(int i) {
    const std::string t = Table(i);
    std::string s = "CREATE TRIGGER TR_" + t + "_BU FOR " + t + " ACTIVE BEFORE UPDATE POSITION 0 AS\n" +
                    "DECLARE VARIABLE V_N INTEGER;\nBEGIN\n  IF (NEW.NAME IS DISTINCT FROM OLD.NAME) THEN\n" +
                    "    NEW.CODE = UPPER(SUBSTRING(NEW.NAME FROM 1 FOR 10));\n";
    int lines = 6;
    for (int k = 1; lines + 7 <= BodyLines(i); ++k, lines += 6) {
        const std::string u = Table(i + k);
        s += "  SELECT COUNT(*) FROM " + u + " WHERE REF_ID = NEW.ID INTO :V_N;\n" + "  IF (V_N > " +
             std::to_string(k) + " AND NEW.ACTIVE = 'N') THEN\n  BEGIN\n" +
             "    NEW.FLAGS = BIN_OR(COALESCE(NEW.FLAGS, 0), " + std::to_string(1 << (k % 8)) + ");\n" +
             "    NEW.NOTE = COALESCE(NEW.NOTE, '') || ' " + u + "';\n  END\n";
    }
    return s + "END^\n";
}

// A report view: one output column per line over a join of two tables.
std::string View(int i) {
    const std::string a = Table(i), b = Table(i + 1);
    std::string s = "CREATE VIEW V_" + Num(i) + " AS\nSELECT\n  A.ID,\n  A.NAME,\n  B.NAME AS REF_NAME";
    for (int k = 1; k <= BodyLines(i) - 8; ++k)
        s += ",\n  CASE WHEN A.QTY > " + std::to_string(k) + " THEN A.PRICE * " + std::to_string(k) +
             " ELSE B.COST END AS X" + std::to_string(k);
    return s + "\nFROM " + a + " A\nLEFT JOIN " + b + " B ON B.ID = A.REF_ID\nWHERE A.ACTIVE = 'S'\n" +
           "  AND A.DUE >= CURRENT_DATE - 30;\n";
}

std::string Bodies() {
    std::string s;
    for (int i = 0; i < kViews; ++i) s += View(i);
    s += "SET TERM ^;\n";
    for (int i = 0; i < kProcedures; ++i) s += Procedure(i);
    for (int i = 0; i < kTables; ++i) s += Trigger(i);
    return s + "SET TERM ;^\n";
}

long MaxRssKb(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

// Runs a program with the arguments, its output read and counted. A spawned
// child inherits this process's peak in its own resource usage, so the
// child's peak (in KB) comes from GNU time when it is installed; 0 when it is
// not.
long RunChild(const std::string& program, const std::vector<std::string>& args, size_t& outputBytes,
              const std::string& peakFile = "") {
    int out[2];
    if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    const bool measure = !peakFile.empty() && access("/usr/bin/time", X_OK) == 0;
    std::vector<std::string> argv;
    if (measure) argv = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, cargs[0], &fa, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot run " + program);
    }
    char buf[65536];
    outputBytes = 0;
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) outputBytes += static_cast<size_t>(got);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(program + " failed");
    return measure ? std::atol(testsupport::ReadFile(peakFile).c_str()) : 0;
}

long RunIsql(const std::vector<std::string>& args, size_t& outputBytes, const std::string& peakFile = "") {
    return RunChild("isql-fb", args, outputBytes, peakFile);
}

// An extractor of the bench database over a connection of type Conn.
template <class Conn>
struct TBenchExtract {
    TBenchExtract() {
        zconn.Database = gPath;
        zconn.User = testsupport::kDbUser;
        zconn.Password = testsupport::kDbPassword;
        conn.SetConnection(&zconn);
        ex.SetDBCConnection(&conn);
        ex.SetDBStructure(&structure);
        ex.ShowFullLog = false;
    }
    zeos::TZConnection zconn;
    Conn conn;
    dbc::TDBStructure structure;
    dbc::TIBDBExtract ex;
};

void BM_ExtractDatabase(benchmark::State& state) {
    TBenchExtract<dbc::TDBCConnectionZEOS> run;
    dbc::TIBDBExtract& ex = run.ex;
    dbc::TDBStructure& structure = run.structure;
    std::string error;
    ex.OnErrorMessage = [&](dbc::TObject*, const std::string& t) { error = t; };
    const long before = MaxRssKb(RUSAGE_SELF);
    const size_t heapBefore = mallinfo2().uordblks;
    for (auto _ : state) {
        if (!ex.ExtractDatabase()) {
            state.SkipWithError(("extraction failed: " + error).c_str());
            break;
        }
    }
    dbc::TCustomObjs& objs = *structure.Objs();
    state.counters["tables"] = objs.Tbl.Count();
    state.counters["indices"] = objs.Idx.Count();
    state.counters["constraints"] = objs.Ctr.Count();
    state.counters["procedures"] = objs.Prc.Count();
    state.counters["triggers"] = objs.Trg.Count();
    state.counters["views"] = objs.Viw.Count();
    state.counters["maxrss_before_MB"] = static_cast<double>(before) / 1024.0;
    state.counters["maxrss_MB"] = static_cast<double>(MaxRssKb(RUSAGE_SELF)) / 1024.0;
    // What the extracted structure holds on the heap once the run is over
    // (the connection is closed by then).
    state.counters["heap_kept_MB"] = static_cast<double>(mallinfo2().uordblks - heapBefore) / 1048576.0;
}

// What the extraction asks the server: each query it opens, as text, with the
// values of its parameters.
struct TOpened {
    std::string sql;
    std::vector<std::pair<std::string, std::string>> params;
};

class TNotingQuery : public dbc::TDBCZEOSQuery {
public:
    explicit TNotingQuery(std::vector<TOpened>& opened) : fOpened(opened) {}
    void Open() override {
        TOpened o{Query().SQLText(), {}};
        for (int i = 0; i < Params().Count(); ++i)
            o.params.emplace_back(Params().Items(i)->Name(), Params().Items(i)->Text());
        fOpened.push_back(std::move(o));
        dbc::TDBCZEOSQuery::Open();
    }

private:
    std::vector<TOpened>& fOpened;
};

class TNotingConnection : public dbc::TDBCConnectionZEOS {
public:
    std::unique_ptr<dbc::TDBCQuery> CreateQuery(dbc::TComponent* = nullptr) override {
        auto q = std::make_unique<TNotingQuery>(Opened);
        q->SetConnection(this);
        q->Query().SetConnection(Connection());
        return q;
    }
    std::vector<TOpened> Opened;
};

struct TQueryCost {
    double seconds = 0;
    size_t opened = 0;
    size_t rows = 0;
};

void PrintCostliest(const std::map<std::string, TQueryCost>& costs, double iterations) {
    std::vector<std::pair<std::string, TQueryCost>> sorted(costs.begin(), costs.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
    double total = 0;
    for (const auto& [sql, c] : sorted) total += c.seconds;
    std::fprintf(stderr, "FetchFloor: %zu distinct queries, %.0f ms a round; the costliest:\n", sorted.size(),
                 1000 * total / iterations);
    for (size_t i = 0; i < sorted.size() && i < 12; ++i) {
        const auto& [sql, c] = sorted[i];
        std::string head = sql.substr(0, 150);
        std::replace(head.begin(), head.end(), '\n', ' ');
        std::replace(head.begin(), head.end(), '\r', ' ');
        std::fprintf(stderr, "  %6.1f ms %5.1f%%  opened %zu, rows %zu: %s\n", 1000 * c.seconds / iterations,
                     100 * c.seconds / total, static_cast<size_t>(c.opened / iterations),
                     static_cast<size_t>(c.rows / iterations), head.c_str());
    }
}

// The floor under an extraction: the same queries with the same parameters,
// every row fetched and every field read as text through the access layer,
// and nothing built of them. The difference to ExtractDatabase is what the
// structure costs.
void BM_FetchFloor(benchmark::State& state) {
    TBenchExtract<TNotingConnection> run;
    zeos::TZConnection& zconn = run.zconn;
    TNotingConnection& conn = run.conn;
    if (!run.ex.ExtractDatabase()) {
        state.SkipWithError("extraction failed");
        return;
    }
    size_t rows = 0, bytes = 0;
    // Where the floor's time goes: the queries by their text, costliest first.
    std::map<std::string, TQueryCost> costs;
    for (auto _ : state) {
        rows = bytes = 0;
        zconn.Connect();
        zeos::TZQuery q;
        q.SetConnection(&zconn);
        for (const TOpened& o : conn.Opened) {
            const auto start = std::chrono::steady_clock::now();
            q.Close();
            q.SetSQLText(o.sql);
            for (const auto& [name, value] : o.params) q.ParamByName(name)->SetAsString(value);
            q.Open();
            size_t queryRows = 0;
            for (; !q.Eof(); q.Next(), ++queryRows)
                for (int i = 0; i < q.Fields().Count(); ++i) bytes += q.Fields().Items(i)->AsString().size();
            rows += queryRows;
            TQueryCost& c = costs[o.sql];
            c.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++c.opened;
            c.rows += queryRows;
        }
        q.Close();
        zconn.Disconnect();
    }
    state.counters["queries"] = static_cast<double>(conn.Opened.size());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["text_MB"] = static_cast<double>(bytes) / 1048576.0;
    PrintCostliest(costs, static_cast<double>(state.iterations()));
}

void BM_IsqlExtract(benchmark::State& state) {
    size_t bytes = 0;
    long peak = 0;
    const std::string peakFile = gPath + ".peak";
    for (auto _ : state) peak = std::max(peak, RunIsql({"-x", "-ch", "UTF8", gPath}, bytes, peakFile));
    state.counters["script_KB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["maxrss_MB"] = static_cast<double>(peak) / 1024.0;
}

// The updater over a store whose live database and reference are both this
// one: two full extractions, a comparison that finds nothing, no statement.
void BM_NoChangeRun(benchmark::State& state) {
    testsupport::TempDir run;
    const std::filesystem::path root = run.path() / "raiz";
    const std::filesystem::path live = root / "Vantriso/PDV/BD/DATPDV.fdb";
    const std::filesystem::path reference = root / "Vantriso/PDV/BD/Update/datpdvnovo.fdb";
    std::filesystem::create_directories(reference.parent_path());
    std::filesystem::copy_file(gPath, live);
    std::filesystem::copy_file(gPath, reference);
    const std::string exe = (run.path() / "atualiza-banco").string();
    std::filesystem::copy_file(ATUALIZA_BIN_DIR "/atualiza-banco", exe);
    setenv("ATUALIZA_ROOT", root.c_str(), 1);
    size_t bytes = 0;
    long peak = 0;
    for (auto _ : state) peak = std::max(peak, RunChild(exe, {"-s"}, bytes, run.file("peak")));
    const std::string log = testsupport::ReadFile(run.file("logUpdate.txt"));
    if (log.find("< Exec SQL >") != std::string::npos ||
        log.find("Atualização PDV concluída sem erros.") == std::string::npos)
        state.SkipWithError("the run changed something or failed; see its log");
    state.counters["maxrss_MB"] = static_cast<double>(peak) / 1024.0;
}

void RunAll() {
    benchmark::RegisterBenchmark("ExtractDatabase", BM_ExtractDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("FetchFloor", BM_FetchFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("isql-fb -x", BM_IsqlExtract)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("NoChangeRun", BM_NoChangeRun)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("ISC_USER", testsupport::kDbUser, 1);
    setenv("ISC_PASSWORD", testsupport::kDbPassword, 1);
    testsupport::TempDir dir;
    gPath = dir.file("bench.fdb");
    // A database of one's own (a copy of a store's, a generated schema)
    // instead of the built one.
    if (const char* given = std::getenv("ATUALIZA_BENCH_DATABASE"); given && *given) {
        std::filesystem::copy_file(given, gPath);
    } else {
        const std::string script = dir.file("bench.sql");
        testsupport::WriteFile(script, "CREATE DATABASE '" + gPath +
                                           "' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;\n" + Schema() + Bodies() +
                                           "COMMIT;\n");
        std::fprintf(stderr, "Building a database of %d tables, %d procedures, %d triggers and %d views...\n",
                     kTables, kProcedures, kTables, kViews);
        size_t ignored = 0;
        RunIsql({"-b", "-q", "-ch", "UTF8", "-i", script}, ignored);
    }
    RunAll();
    return 0;
}
