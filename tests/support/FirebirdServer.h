#pragma once
// A private Firebird server for one test: its own configuration, port,
// security database and SYSDBA password in a temporary folder, stopped when
// the object goes. A store whose server is running holds its databases; only
// connections through that server reach them.
//
// The server is of the engine the test runs on (TestEngine): the machine's
// Firebird 3 package, or the 4.0 or 5.0 installation of the engine matrix. On
// 2.5, whose databases always go through the engine's own server, a test's
// server is that one.

#include <sys/types.h>

#include <filesystem>
#include <memory>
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

    // A server of the Firebird installed at home (2.5, 4.0 or 5.0), started
    // for the life of the object.
    static std::unique_ptr<FirebirdServer> OfInstallation(const std::string& home, int version);

    bool Running() const { return fPid > 0 || fShared; }
    const std::string& Why() const { return fWhy; }
    int Port() const { return fPort; }
    // The connection string of a database file through this server.
    std::string Url(const std::string& path) const;
    // Where the test's databases go.
    std::filesystem::path Folder() const { return fDir.path() / "db"; }
    // SYSDBA's password on this server (the test databases' own).
    static const char* Password();
    // Stops the server at once, as a crash or a power cut does (its
    // attachments are cut), and starts it again on the same port; returns
    // once it listens.
    void Restart();

private:
    struct Installation {};
    FirebirdServer(Installation, const std::string& home, int version);
    void StartPackaged();
    void StartInstalled(const std::string& home, int version);
    // Runs program with FIREBIRD at root and waits until it listens.
    void Launch(const std::string& program, const std::filesystem::path& root);
    void Stop();
    TempDir fDir;
    // What Launch started, for a restart.
    std::string fProgram;
    std::filesystem::path fRoot;
    pid_t fPid = -1;
    int fPort = 0;
    bool fShared = false;
    std::string fWhy;
};

// Skips the test, with the reason, when the server package cannot run here.
#define SKIP_WITHOUT_SERVER(server) \
    if (!(server).Running()) GTEST_SKIP() << (server).Why()

}  // namespace testsupport
