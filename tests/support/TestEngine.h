#pragma once
// The Firebird a test process keeps its databases on. Stores run 2.5, 3.0,
// 4.0 and 5.0; the same end-to-end tests run on each, one engine per process,
// named by ATUALIZA_TEST_ENGINE (fb25, fb30, fb40, fb50; fb30 when unset, the
// embedded engine of the machine's packages). ctest sets it with the client
// library and configuration the engine needs (see tests/CMakeLists.txt).
//
// 2.5 has no embedded engine here: the process starts a private 2.5 server of
// its own on first use and reaches every database file through it, as the
// updater does at a store with ATUALIZA_HOST. 4.0 and 5.0 run embedded, with
// their own client library first on LD_LIBRARY_PATH.

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FirebirdServer;

class TestEngine {
public:
    // The engine of this process. A setting that names an engine that is not
    // there raises std::runtime_error saying what is missing.
    static TestEngine& Current();
    ~TestEngine();

    const std::string& Name() const { return fName; }
    // 25, 30, 40 or 50.
    int Version() const { return fVersion; }
    // Where the engine is installed; empty for the machine's Firebird 3.
    const std::string& Home() const { return fHome; }
    // Whether databases are reached through a server of the engine.
    bool ThroughServer() const { return fVersion == 25; }

    // The connection string of a database file of this machine: the path
    // itself for an embedded engine, through the engine's server otherwise.
    // A string that already names a server is left as it is.
    std::string Dsn(const std::string& path);
    // The ATUALIZA_HOST of the updater for this engine; empty when embedded.
    std::string Host();
    // The isql that reads this engine's databases.
    std::string Isql() const;
    // The gfix and gbak of this engine.
    std::string Gfix() const;
    std::string Gbak() const;
    // NAME=VALUE settings of the programs a test runs (the updater, fbschema,
    // isql) on this engine's databases.
    std::vector<std::string> ProgramEnv();
    // Sets them in this process, for components that run here as the
    // updater runs them.
    void ApplyProgramEnv();
    // The engine's private server, when databases go through one.
    FirebirdServer* Server();

private:
    // A tool of this engine's installation (Debian's for 3.0, on the path).
    std::string Tool(const char* name) const;
    TestEngine();
    std::string fName;
    int fVersion = 30;
    std::string fHome;
    std::unique_ptr<FirebirdServer> fServer;
};

inline TestEngine& Engine() { return TestEngine::Current(); }

// A password for a test that shows a password is never printed: this one on
// an embedded engine, which checks none; the server's own on one that does.
std::string PasswordOr(const std::string& embedded);

// Whether the engine in use has what came with this Firebird version (30 for
// packages, functions, BOOLEAN, identity columns, DDL triggers and COMMENT
// ON forms that write no system table).
inline bool EngineHas(int version) { return Engine().Version() >= version; }

}  // namespace testsupport

// Skips a test whose subject came with a later Firebird than the engine in use.
#define SKIP_BEFORE_FIREBIRD(version, what)                                                                            \
    if (!testsupport::EngineHas(version))                                                                              \
    GTEST_SKIP() << (what) << " came with Firebird " << (version) / 10 << "." << (version) % 10 << "; this run is on " \
                 << testsupport::Engine().Name()
