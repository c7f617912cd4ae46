#pragma once
// The updater as the store runs it, for end-to-end tests: the built executable
// copied into a temporary folder (so that its log lands there) and run over a
// temporary installation root that stands for drive C:.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

struct RunResult {
    int status = -1;
    std::string out, err;
    double seconds = 0;
};

// How often needle occurs in text.
int Count(const std::string& text, const std::string& needle);
// Waits until the file holds the text; false after that many seconds.
bool WaitForText(const std::filesystem::path& file, const std::string& text, int seconds);

// The rows a query returns as text, one line each, independent of the column
// widths isql would use.
std::string Rows(const std::string& path, const std::string& select);

class UpdaterRun : public testing::Test {
protected:
    UpdaterRun();
    std::filesystem::path root() const { return dir.path() / "raiz"; }
    std::filesystem::path exe() const { return dir.path() / "atualiza-banco"; }
    std::filesystem::path log() const { return dir.path() / "logUpdate.txt"; }
    // The PDV run's databases under the root.
    std::filesystem::path pdvLive() const { return root() / "Vantriso/PDV/BD/DATPDV.fdb"; }
    std::filesystem::path pdvReference() const { return root() / "Vantriso/PDV/BD/Update/datpdvnovo.fdb"; }
    // Creates the PDV pair from two scripts.
    void MakePdv(const std::string& liveScript, const std::string& referenceScript);

    // Runs the updater with these arguments and waits for it.
    RunResult Run(const std::vector<std::string>& args);
    // Runs the updater twice with -s: the first run must end cleanly with the
    // live structure reading as the reference's, the second must execute
    // nothing. The first run's log.
    std::string RunTwiceConverging();
    // The shell command that runs it (for tests that start it themselves).
    std::string Command(const std::vector<std::string>& args) const;
    // Starts the updater with -s in a process group of its own and kills the
    // group (SIGKILL, as a power cut stops it) as soon as moment() holds;
    // false when the run ended first.
    bool RunAndKillWhen(const std::function<bool()>& moment);

    TempDir dir;
    std::string env;  // further settings of the runs, "NAME=value ..."
};

}  // namespace testsupport
