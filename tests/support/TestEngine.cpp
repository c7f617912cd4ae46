/*
 * Chooses the Firebird engine the tests run on and answers how to reach it. The first call of
 * TestEngine::Current reads the environment and checks it; the object then lives to the end of the
 * process. When ThroughServer() holds, the first request for a host, a connection string or the
 * program environment also starts the server, which later calls share. Otherwise database paths
 * stay as they are.
 */
#include "tests/support/TestEngine.h"

#include <ibase.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/FirebirdServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

const char* const kPackagedMessages = "/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg";

// An unset variable and an empty one read the same.
std::string Setting(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The Firebird version of the client library this process loaded, as 25, 30,
// 40 or 50 (isc_get_client_major_version answers InterBase's 6 for all).
int ClientVersion() {
    char text[128] = {};
    isc_get_client_version(text);
    const std::string s = text;
    const size_t at = s.find("Firebird ");
    if (at == std::string::npos || at + 11 >= s.size()) return 0;
    // "Firebird " has 9 characters, so for "Firebird 3.0" at + 9 is the '3' and at + 11 the '0',
    // giving 3 * 10 + 0 = 30. It relies on one-digit numbers; a text without them at those places
    // gives 0 above when it is too short.
    return (s[at + 9] - '0') * 10 + (s[at + 11] - '0');
}

// What the Firebird 3 client needs to log in to a 2.5 server: the legacy
// login without wire encryption, which 2.5 does not speak. The 2.5 client
// library passes the two lines by and takes its own messages.
void UseLegacyClientConfiguration(const TempDir& dir, const std::string& home) {
    const fs::path conf = dir.path() / "client25";
    fs::create_directories(conf);
    WriteFile((conf / "firebird.conf").string(), "AuthClient = Legacy_Auth\nWireCrypt = Disabled\n");
    // FIREBIRD will point at this folder, so the message file must be found here too, and it has
    // to suit the loaded client rather than the server.
    const fs::path messages = ClientVersion() < 30 ? fs::path(home) / "firebird.msg" : fs::path(kPackagedMessages);
    fs::create_symlink(messages, conf / "firebird.msg");
    ::setenv("FIREBIRD", conf.c_str(), 1);
}

// FIREBIRD leads into this folder, so it must last as long as the process connects. It is first
// made inside the TestEngine constructor, so it is destroyed after the engine and its server.
TempDir& ProcessFolder() {
    static TempDir dir;
    return dir;
}

}  // namespace

TestEngine& TestEngine::Current() {
    // When the constructor throws, the static stays unmade and the next call tries again, so each
    // test reports the wrong setting.
    static TestEngine engine;
    return engine;
}

TestEngine::TestEngine() {
    fName = Setting("ATUALIZA_TEST_ENGINE");
    if (fName.empty()) fName = "fb30";
    if (fName != "fb25" && fName != "fb30" && fName != "fb40" && fName != "fb50")
        throw std::runtime_error("ATUALIZA_TEST_ENGINE=" + fName + ": the engines are fb25, fb30, fb40 and fb50");
    // "fb25" becomes 25, the same form ClientVersion returns.
    fVersion = std::stoi(fName.substr(2));
    // Firebird 3 comes from the machine's package, so it needs no home and fHome stays empty.
    if (fVersion == 30) return;
    const std::string variable = "FIREBIRD_" + fName.substr(2) + "_HOME";
    fHome = Setting(variable.c_str());
    if (fHome.empty() || !fs::exists(fs::path(fHome) / "bin"))
        throw std::runtime_error(fName + " needs " + variable + " set to the engine's installation (ctest sets it)");
    // The engine is only as good as the client library the process loaded:
    // a 4.0 run that loaded the machine's 3.0 client would test 3.0.
    const int client = ClientVersion();
    // 2.5 is left out because it may run with its own client or the 3.0 one; the configuration
    // below handles both. An unrecognised client counts as 0 and fails here.
    if (fVersion >= 40 && client != fVersion)
        throw std::runtime_error(fName + " runs embedded through its own client library: start the test with " +
                                 "LD_LIBRARY_PATH=" + fHome + "/lib FIREBIRD=" + fHome +
                                 " (ctest sets both); this process loaded the client of Firebird " +
                                 std::to_string(client / 10) + "." + std::to_string(client % 10));
    if (fVersion == 25) UseLegacyClientConfiguration(ProcessFolder(), fHome);
}

// Destroying the server needs the complete type of FirebirdServer, which this file includes.
TestEngine::~TestEngine() = default;

// Through a server the real password is needed; otherwise the caller's value is returned
// unchanged.
std::string PasswordOr(const std::string& embedded) {
    return Engine().ThroughServer() ? std::string(kDbPassword) : embedded;
}

void TestEngine::ApplyProgramEnv() {
    for (const std::string& e : ProgramEnv()) {
        const size_t eq = e.find('=');
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

// Started at the first request and kept by the engine; null when the engine is not used through a
// server.
FirebirdServer* TestEngine::Server() {
    if (!ThroughServer()) return nullptr;
    if (!fServer) fServer = FirebirdServer::OfInstallation(fHome, fVersion);
    return fServer.get();
}

std::string TestEngine::Host() {
    if (!ThroughServer()) return "";
    return "127.0.0.1/" + std::to_string(Server()->Port());
}

std::string TestEngine::Dsn(const std::string& path) {
    if (!ThroughServer() || path.empty() || path[0] != '/') return path;
    return Host() + ":" + path;
}

std::string TestEngine::Isql() const {
    // The package's isql has a name of its own, so Tool cannot supply it.
    if (fVersion == 30) return "isql-fb";
    return (fs::path(fHome) / "bin" / "isql").string();
}

std::string TestEngine::Gfix() const { return Tool("gfix"); }

std::string TestEngine::Gbak() const { return Tool("gbak"); }

std::string TestEngine::Tool(const char* name) const {
    // The bare name is left to the search along PATH.
    if (fVersion == 30) return name;
    return (fs::path(fHome) / "bin" / name).string();
}

std::vector<std::string> TestEngine::ProgramEnv() {
    // Firebird's programs take their login from these two variables when the command line gives
    // none.
    std::vector<std::string> env = {std::string("ISC_USER=") + kDbUser, std::string("ISC_PASSWORD=") + kDbPassword};
    if (ThroughServer()) env.push_back("ATUALIZA_HOST=" + Host());
    return env;
}

}  // namespace testsupport
