// Reading a large schema: the full extraction run of a database of 1,000
// tables of 20 columns with 2,000 indices and 2,000 keys, against isql-fb -x
// of the same database. Peak memory is reported as the process's (and for
// isql the child's) maximum resident set size; the database is built by an
// isql child so that this process holds nothing but the extraction.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
             "CONSTRAINT PK_" + t + " PRIMARY KEY (ID), "
             "CONSTRAINT FK_" + t + " FOREIGN KEY (REF_ID) REFERENCES " + ref + " (ID) ON DELETE SET NULL);\n";
        s += "CREATE INDEX IX_" + t + "_NAME ON " + t + " (NAME, CODE);\n";
        s += "CREATE DESC INDEX IX_" + t + "_CREATED ON " + t + " (CREATED);\n";
    }
    return s;
}

long MaxRssKb(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

// Runs isql-fb with the arguments, its output read and counted. A spawned
// child inherits this process's peak in its own resource usage, so isql's
// peak (in KB) comes from GNU time when it is installed; 0 when it is not.
long RunIsql(const std::vector<std::string>& args, size_t& outputBytes, const std::string& peakFile = "") {
    int out[2];
    if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    const bool measure = !peakFile.empty() && access("/usr/bin/time", X_OK) == 0;
    std::vector<std::string> argv;
    if (measure) argv = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    argv.emplace_back("isql-fb");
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
        throw std::runtime_error("cannot run isql-fb");
    }
    char buf[65536];
    outputBytes = 0;
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) outputBytes += static_cast<size_t>(got);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("isql-fb failed");
    return measure ? std::atol(testsupport::ReadFile(peakFile).c_str()) : 0;
}

void BM_ExtractDatabase(benchmark::State& state) {
    zeos::TZConnection zconn;
    zconn.Database = gPath;
    zconn.User = testsupport::kDbUser;
    zconn.Password = testsupport::kDbPassword;
    dbc::TDBCConnectionZEOS conn;
    conn.SetConnection(&zconn);
    dbc::TDBStructure structure;
    dbc::TIBDBExtract ex;
    ex.SetDBCConnection(&conn);
    ex.SetDBStructure(&structure);
    ex.ShowFullLog = false;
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
    state.counters["maxrss_before_MB"] = static_cast<double>(before) / 1024.0;
    state.counters["maxrss_MB"] = static_cast<double>(MaxRssKb(RUSAGE_SELF)) / 1024.0;
    // What the extracted structure holds on the heap once the run is over
    // (the connection is closed by then).
    state.counters["heap_kept_MB"] = static_cast<double>(mallinfo2().uordblks - heapBefore) / 1048576.0;
}

void BM_IsqlExtract(benchmark::State& state) {
    size_t bytes = 0;
    long peak = 0;
    const std::string peakFile = gPath + ".peak";
    for (auto _ : state) peak = std::max(peak, RunIsql({"-x", "-ch", "UTF8", gPath}, bytes, peakFile));
    state.counters["script_KB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["maxrss_MB"] = static_cast<double>(peak) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("ISC_USER", testsupport::kDbUser, 1);
    setenv("ISC_PASSWORD", testsupport::kDbPassword, 1);
    testsupport::TempDir dir;
    gPath = dir.file("bench.fdb");
    const std::string script = dir.file("bench.sql");
    testsupport::WriteFile(script, "CREATE DATABASE '" + gPath + "' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;\n" +
                                       Schema() + "COMMIT;\n");
    std::fprintf(stderr, "Building a database of %d tables...\n", kTables);
    size_t ignored = 0;
    RunIsql({"-b", "-q", "-ch", "UTF8", "-i", script}, ignored);

    benchmark::RegisterBenchmark("ExtractDatabase", BM_ExtractDatabase)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("isql-fb -x", BM_IsqlExtract)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
