#include "tests/support/FirebirdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/TestDatabase.h"
#include "tests/support/TestEngine.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

const char* const kPackagedServer = "/usr/sbin/firebird";
const char* const kPackagedLibrary = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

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

std::string PortLines(int port) {
    return "RemoteServicePort = " + std::to_string(port) + "\nRemoteBindAddress = 127.0.0.1\n";
}

}  // namespace

const char* FirebirdServer::Password() { return kDbPassword; }

FirebirdServer::FirebirdServer() {
    TestEngine& engine = TestEngine::Current();
    fs::create_directories(Folder());
    if (engine.ThroughServer()) {
        // Every database of the process is open in the engine's own server;
        // a second server could not open them.
        fPort = engine.Server()->Port();
        fShared = true;
    } else if (engine.Home().empty()) {
        StartPackaged();
    } else {
        StartInstalled(engine.Home(), engine.Version());
    }
}

FirebirdServer::FirebirdServer(Installation, const std::string& home, int version) {
    fs::create_directories(Folder());
    StartInstalled(home, version);
}

void FirebirdServer::StartInstalled(const std::string& home, int version) {
    // The installation stays as it is: the server's root is a folder of links
    // to it with a configuration of its own (port) and a copy of the security
    // database, whose SYSDBA has the tests' password.
    const fs::path root = fDir.path() / "root";
    fs::create_directories(root);
    const std::string security = version == 25 ? "security2.fdb" : version == 40 ? "security4.fdb" : "security5.fdb";
    for (const auto& e : fs::directory_iterator(home)) {
        const std::string name = e.path().filename().string();
        if (name == "firebird.conf" || name == security) continue;
        if (name != "plugins") {
            fs::create_symlink(e.path(), root / name);
            continue;
        }
        // Firebird 4 refuses a plugin whose path leads elsewhere through a
        // link: the plugins are hard links (or copies) in a folder of its own.
        fs::create_directory(root / name);
        for (const auto& p : fs::directory_iterator(e.path())) {
            std::error_code linked;
            fs::create_hard_link(p.path(), root / name / p.path().filename(), linked);
            if (linked) fs::copy(p.path(), root / name / p.path().filename(), fs::copy_options::recursive);
        }
    }
    fs::copy_file(fs::path(home) / security, root / security);
    fPort = FreePort();
    WriteFile((root / "firebird.conf").string(), PortLines(fPort));
    Launch((fs::path(home) / "bin" / (version == 25 ? "fbserver" : "firebird")).string(), root);
}

std::unique_ptr<FirebirdServer> FirebirdServer::OfInstallation(const std::string& home, int version) {
    return std::unique_ptr<FirebirdServer>(new FirebirdServer(Installation{}, home, version));
}

void FirebirdServer::StartPackaged() {
    if (::access(kPackagedServer, X_OK) != 0) {
        fWhy = std::string("needs the Firebird server (") + kPackagedServer +
               ", package firebird3.0-server, installed by scripts/setup.sh), which is not installed here";
        return;
    }
    const fs::path dir = fDir.path();
    // Without the messages and the character sets the server cannot name its
    // errors or open a UTF8 connection.
    fs::create_symlink(fs::path(kPackagedLibrary) / "firebird.msg", dir / "firebird.msg");
    fs::create_symlink(fs::path(kPackagedLibrary) / "intl", dir / "intl");
    fPort = FreePort();
    WriteFile((dir / "firebird.conf").string(),
              PortLines(fPort) + "SecurityDatabase = " + (dir / "security3.fdb").string() + "\n");
    // The SYSDBA of this server lives in its own security database, made
    // through the embedded engine under the same configuration.
    const std::vector<std::string> env = {"FIREBIRD=" + dir.string(), "FIREBIRD_LOCK=" + (dir / "lock").string()};
    fs::create_directories(dir / "lock");
    const ProcessResult made = RunProcess(
        {"isql-fb", "-q", "-user", "SYSDBA"}, env,
        "create database '" + (dir / "security3.fdb").string() + "';\ncreate user SYSDBA password '" + Password() +
            "' using plugin Srp;\ncommit;\n");
    if (made.exitCode != 0 || !made.err.empty())
        throw std::runtime_error("cannot make the server's security database: " + made.err + made.out);
    Launch(kPackagedServer, dir);
}

void FirebirdServer::Restart() {
    if (fShared) return TestEngine::Current().Server()->Restart();
    // At once, as a power cut or a crash stops it: a server asked to stop may
    // first let its attachments finish, and a short script would end before
    // the connection is lost.
    if (fPid > 0) {
        ::kill(fPid, SIGKILL);
        ::waitpid(fPid, nullptr, 0);
        fPid = -1;
    }
    Launch(fProgram, fRoot);
}

void FirebirdServer::Launch(const std::string& program, const fs::path& root) {
    fProgram = program;
    fRoot = root;
    const fs::path lock = fDir.path() / "lock", tmp = fDir.path() / "tmp";
    fs::create_directories(lock);
    fs::create_directories(tmp);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("FIREBIRD", 0) != 0) envStrings.push_back(s);
    }
    envStrings.push_back("FIREBIRD=" + root.string());
    envStrings.push_back("FIREBIRD_LOCK=" + lock.string());
    envStrings.push_back("FIREBIRD_TMP=" + tmp.string());
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string log = (fDir.path() / "server.log").string();
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    fPid = ::fork();
    if (fPid == 0) {
        // A test that dies takes its server with it, instead of leaving it
        // holding the port and the files.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
    if (fPid < 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(errno));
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
            throw std::runtime_error(program + " ended at its start: " + ReadFile(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    throw std::runtime_error(program + " does not listen on port " + std::to_string(fPort) + ": " + ReadFile(log));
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
