#include "tests/support/FirebirdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/TestDatabase.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

const char* const kServer = "/usr/sbin/firebird";
const char* const kLibrary = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

// A port nobody listens on now; a server that finds it taken later retries
// for a long time, which the wait below turns into a clear failure.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len)) {
        if (s >= 0) ::close(s);
        throw std::runtime_error("no free port for a Firebird server");
    }
    ::close(s);
    return ntohs(a.sin_port);
}

bool Exited(pid_t pid, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    do {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace

const char* FirebirdServer::Password() { return kDbPassword; }

FirebirdServer::FirebirdServer() {
    if (::access(kServer, X_OK) != 0) {
        fWhy = std::string("needs the Firebird server (") + kServer +
               ", package firebird3.0-server, installed by scripts/setup.sh), which is not installed here";
        return;
    }
    const fs::path dir = fDir.path();
    fs::create_directories(dir / "lock");
    fs::create_directories(Folder());
    // Without the messages and the character sets the server cannot name its
    // errors or open a UTF8 connection.
    fs::create_symlink(fs::path(kLibrary) / "firebird.msg", dir / "firebird.msg");
    fs::create_symlink(fs::path(kLibrary) / "intl", dir / "intl");
    fPort = FreePort();
    WriteFile((dir / "firebird.conf").string(), "RemoteServicePort = " + std::to_string(fPort) +
                                                    "\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = " +
                                                    (dir / "security3.fdb").string() + "\n");
    const std::vector<std::string> env = {"FIREBIRD=" + dir.string(), "FIREBIRD_LOCK=" + (dir / "lock").string()};
    // The SYSDBA of this server lives in its own security database, made
    // through the embedded engine under the same configuration.
    const ProcessResult made = RunProcess(
        {"isql-fb", "-q", "-user", "SYSDBA"}, env,
        "create database '" + (dir / "security3.fdb").string() + "';\ncreate user SYSDBA password '" + Password() +
            "' using plugin Srp;\ncommit;\n");
    if (made.exitCode != 0 || !made.err.empty())
        throw std::runtime_error("cannot make the server's security database: " + made.err + made.out);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("FIREBIRD=", 0) != 0 && s.rfind("FIREBIRD_LOCK=", 0) != 0) envStrings.push_back(s);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string log = (dir / "server.log").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    char* argv[] = {const_cast<char*>(kServer), nullptr};
    // The server stays in the foreground: its PID is the one to stop.
    const int rc = ::posix_spawn(&fPid, kServer, &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        fPid = -1;
        throw std::runtime_error("cannot start " + std::string(kServer) + ": " + std::strerror(rc));
    }
    // Listening is seen on the port with this PID; another process on the
    // port would answer a plain connection probe as well.
    const std::string mine = "pid=" + std::to_string(fPid) + ",";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (RunProcess({"ss", "-Hltnp", "sport = :" + std::to_string(fPort)}).out.find(mine) != std::string::npos)
            return;
        int status;
        if (::waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
            throw std::runtime_error("the Firebird server ended at its start: " + ReadFile(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    throw std::runtime_error("the Firebird server does not listen on port " + std::to_string(fPort) + ": " +
                             ReadFile(log));
}

FirebirdServer::~FirebirdServer() { Stop(); }

void FirebirdServer::Stop() {
    if (fPid <= 0) return;
    // Now and then the server lets a SIGTERM pass.
    ::kill(fPid, SIGTERM);
    if (!Exited(fPid, std::chrono::seconds(5))) {
        ::kill(fPid, SIGKILL);
        ::waitpid(fPid, nullptr, 0);
    }
    fPid = -1;
}

std::string FirebirdServer::Url(const std::string& path) const {
    return "127.0.0.1/" + std::to_string(fPort) + ":" + path;
}

}  // namespace testsupport
