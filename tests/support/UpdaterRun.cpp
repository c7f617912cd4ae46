/*
 * Builds the shell command that starts the copied updater in the fixture's temporary folder, and
 * runs it in two ways. A run to the end goes through `std::system` and brings back exit code, time
 * and captured output; a run to be cut short is spawned in its own process group and polled. Both
 * take their settings from Command(), so they differ in how they are started and ended, not in
 * what the updater sees. The databases must exist before a run, and the log stays in the folder
 * between runs unless it is removed.
 */
#include "tests/support/UpdaterRun.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "engine/core/TextHelpers.h"
#include "platform/rtl/StringList.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestEngine.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Makes one shell word of any text. A quote inside closes the word, is added escaped and opens it
// again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    // The search goes on one character after each match, so overlapping ones count: "aa" occurs
    // twice in "aaa".
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

bool WaitForText(const fs::path& file, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A missing file counts as text not there yet. With zero seconds the file is never looked at.
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(file) && ReadFile(file.string()).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Rows(const std::string& path, const std::string& select) {
    // The select comes without its closing semicolon, which is added here.
    std::string out = RunProcess({Engine().Isql(), "-q", Engine().Dsn(path)}, Engine().ProgramEnv(),
                                 "SET HEADING OFF;\n" + select + ";\n")
                          .out;
    std::string rows;
    for (const std::string& line : rtl::SplitLines(out))
        if (!dbc::Trim(line).empty()) rows += dbc::TrimRight(line) + "\n";
    return rows;
}

UpdaterRun::UpdaterRun() {
    fs::create_directory(root());
    fs::copy_file(ATUALIZA_BIN_DIR "/atualiza-banco", exe());
}

void UpdaterRun::MakePdv(const std::string& liveScript, const std::string& referenceScript) {
    // Creating the reference's folder also creates its parent, where the live database goes, so
    // this comes before both.
    fs::create_directories(pdvReference().parent_path());
    CreateTestDatabase(pdvLive().string(), liveScript);
    CreateTestDatabase(pdvReference().string(), referenceScript);
}

std::string UpdaterRun::Command(const std::vector<std::string>& args) const {
    // The engine's settings come first: a test's own (a wrong password, say)
    // take their place.
    std::string settings;
    for (const std::string& e : Engine().ProgramEnv()) {
        const size_t eq = e.find('=');
        // Splits at the first equals sign, so a value may hold more of them. The name stays
        // unquoted, or the shell would not take the word as an assignment.
        settings += e.substr(0, eq + 1) + Quoted(e.substr(eq + 1)) + " ";
    }
    // env goes in unquoted because it may hold several assignments; a test must quote its own
    // values.
    std::string cmd = "cd " + Quoted(dir.path().string()) + " && " + settings +
                      "ATUALIZA_ROOT=" + Quoted(root().string()) +
                      // Nobody looks at the window: the start-up wait only adds time.
                      " ATUALIZA_SLEEP_CAP_MS=0 " + env +
                      " ASAN_OPTIONS=" + std::string(kSanitizerOptions) + " ./atualiza-banco";
    // Appended a piece at a time: g++ 12 at -O3 warns falsely of a literal
    // put before a temporary string.
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += Quoted(a);
    }
    return cmd;
}

bool UpdaterRun::RunAndKillWhen(const std::function<bool()>& moment) {
    const std::string cmd = Command({"-s"});
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // With group 0 the child leads a new group numbered as its pid, so a signal to -pid reaches
    // shell and updater but not the test process.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start the updater");
    for (;;) {
        int status = 0;
        // Asked before moment(), so a run that has already ended gives false, whatever its exit
        // status.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        if (moment()) {
            kill(-pid, SIGKILL);
            // Reaps the shell first: as a zombie it would keep the group in existence and the wait
            // below would last its full ten seconds.
            waitpid(pid, &status, 0);
            // The updater is the shell's child: until it is gone too, it holds
            // the engine's lock files, and the next run would meet a lock table
            // it was killed while making.
            // A parent that never reaps its orphans keeps them as zombies,
            // which hold nothing: the wait is bounded.
            const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Signal 0 sends nothing and fails once the group has no process left.
            while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RunResult UpdaterRun::Run(const std::vector<std::string>& args) {
    // The redirections belong to the command after cd, so both files land in the temporary folder,
    // and each run overwrites them.
    const std::string cmd = Command(args) + " >out.txt 2>err.txt </dev/null";
    auto start = std::chrono::steady_clock::now();
    int raw = std::system(cmd.c_str());
    RunResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // std::system gives a wait status, not the exit code: on Linux, exit code 3 arrives as 768.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile((dir.path() / "out.txt").string());
    r.err = ReadFile((dir.path() / "err.txt").string());
    return r;
}

std::string UpdaterRun::RunTwiceConverging() {
    RunResult first = Run({"-s"});
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string log1 = ReadFile(log().string());
    EXPECT_NE(log1.find("< Script executed succesfully! >"), std::string::npos) << log1;
    EXPECT_EQ(IsqlExtract(pdvLive().string()), IsqlExtract(pdvReference().string())) << log1;
    // Without this, statements logged by the first run could be counted as the second's.
    std::filesystem::remove(log());
    RunResult second = Run({"-s"});
    EXPECT_EQ(second.status, 0) << second.err;
    const std::string log2 = ReadFile(log().string());
    EXPECT_EQ(Count(log2, "< Exec SQL >"), 0) << log2;
    return log1;
}

}  // namespace testsupport
