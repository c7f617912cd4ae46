#pragma once
// A private Firebird server for one test: its own configuration, port,
// security database and SYSDBA password in a temporary folder, stopped when
// the object goes. A store whose server is running holds its databases; only
// connections through that server reach them.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

class FirebirdServer {
public:
    // Starts the server and returns once it listens. When the server package
    // is not installed, Why() says so and nothing runs; a server that is
    // installed but does not start raises std::runtime_error with its log.
    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    bool Running() const { return fPid > 0; }
    const std::string& Why() const { return fWhy; }
    int Port() const { return fPort; }
    // The connection string of a database file through this server.
    std::string Url(const std::string& path) const;
    // Where the test's databases go.
    std::filesystem::path Folder() const { return fDir.path() / "db"; }
    // SYSDBA's password on this server (the test databases' own).
    static const char* Password();

private:
    void Stop();
    TempDir fDir;
    pid_t fPid = -1;
    int fPort = 0;
    std::string fWhy;
};

// Skips the test, with the reason, when the server package cannot run here.
#define SKIP_WITHOUT_SERVER(server) \
    if (!(server).Running()) GTEST_SKIP() << (server).Why()

}  // namespace testsupport
