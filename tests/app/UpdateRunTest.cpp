// The updater as the store runs it: the built executable, copied into a
// temporary folder so that its log lands there, over a temporary installation
// root.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

const char* const kFinalMessage = "Bancos comparados! Qualquer eventualidade, consultar o arquivo de LOG.";

struct RunResult {
    int status = -1;
    std::string out, err;
    double seconds = 0;
};

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Updater : public testing::Test {
protected:
    Updater() {
        fs::create_directory(root());
        fs::copy_file(ATUALIZA_BIN_DIR "/atualiza-banco", exe());
    }
    fs::path root() const { return dir.path() / "raiz"; }
    fs::path exe() const { return dir.path() / "atualiza-banco"; }
    fs::path log() const { return dir.path() / "logUpdate.txt"; }

    RunResult Run(const std::vector<std::string>& args) {
        std::string cmd = "cd " + Quoted(dir.path().string()) + " && ATUALIZA_ROOT=" + Quoted(root().string()) +
                          " ASAN_OPTIONS=detect_leaks=0 ./atualiza-banco";
        for (const std::string& a : args) cmd += " " + Quoted(a);
        cmd += " >out.txt 2>err.txt </dev/null";
        auto start = std::chrono::steady_clock::now();
        int raw = std::system(cmd.c_str());
        RunResult r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile((dir.path() / "out.txt").string());
        r.err = ReadFile((dir.path() / "err.txt").string());
        return r;
    }

    TempDir dir;
};

}  // namespace

// Only an exact "-s" as the first argument keeps the final message away. With
// no database anywhere both runs fail at their connection without a word, each
// after its one-second wait, and the program still ends normally.
TEST_F(Updater, NoDatabasesAndTheQuietSwitch) {
    struct Case {
        std::vector<std::string> args;
        bool message;
    } cases[] = {
        {{}, true},
        {{"-s"}, false},
        {{"-S"}, true},
        {{"x", "-s"}, true},
        {{"-s", "x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.message ? "atualiza-banco: " + std::string(kFinalMessage) + "\n" : "");
        EXPECT_EQ(r.err, "");
        EXPECT_GE(r.seconds, 2.0);
        EXPECT_FALSE(fs::exists(log()));
    }
}

// Something already holds the log's name: the runs and the message go on.
TEST_F(Updater, LogPathTakenByAFolder) {
    fs::create_directory(log());
    RunResult r = Run({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "atualiza-banco: " + std::string(kFinalMessage) + "\n");
}

// The PDV databases are missing and the SERVER pair is present: the PDV run
// stops at its connection and the SERVER run still happens.
TEST_F(Updater, MissingPdvDatabaseLeavesTheServerRunIntact) {
    fs::create_directories(root() / "Vantriso/Server/bd/Update");
    const fs::path live = root() / "Vantriso/Server/bd/base.fdb";
    const fs::path reference = root() / "Vantriso/Server/bd/Update/basenovo.fdb";
    for (const fs::path& p : {live, reference})
        testsupport::CreateTestDatabase(p.string());

    RunResult r = Run({"-s"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(root() / "Vantriso/PDV"));

}
