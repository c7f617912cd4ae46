// What surrounds a run at a store: other copies of the program started at
// the same time, a folder the program cannot write to, a support person's
// command line, a log that many starts write at once. The store's databases
// are changed by one run at a time, or not at all, and the log keeps every
// line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/InstanceLock.h"
#include "platform/rtl/StringList.h"
#include "platform/zeos/ZConnection.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

namespace fs = std::filesystem;
using testsupport::Count;
using testsupport::FirebirdServer;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::Rows;
using testsupport::WaitForText;

namespace {

const char* const kShop = R"(
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));
INSERT INTO CLIENTES VALUES (1, 'Ana');
INSERT INTO CLIENTES VALUES (2, 'Bia');
)";

// A release long enough that a run is still executing it while another
// program starts: every table brings its key and an index.
std::string ShopWithTables(int count) {
    std::string s = kShop;
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "T_%03d", i);
        s += std::string("CREATE TABLE ") + name + " (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));\n" +
             "CREATE INDEX IX_" + name + " ON " + name + " (NOME);\n";
    }
    return s;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A shell command run in the background; waited for when the object goes.
class Background {
public:
    explicit Background(const std::string& command) {
        fPid = ::fork();
        if (fPid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Background() { Wait(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool Running() {
        int raw = 0;
        if (fPid <= 0 || ::waitpid(fPid, &raw, WNOHANG) == 0) return fPid > 0;
        fPid = -1;
        fStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return false;
    }
    int Wait() {
        if (fPid <= 0) return fStatus;
        int raw = 0;
        ::waitpid(fPid, &raw, 0);
        fPid = -1;
        return fStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    pid_t fPid = -1;
    int fStatus = -1;
};

class RunSafety : public testsupport::UpdaterRun {
protected:
    // The shell command that runs another copy of the updater, in a folder
    // of its own, over the same installation root.
    std::string CommandIn(const fs::path& folder, const std::vector<std::string>& args) const {
        std::string cmd = Command(args);
        const std::string here = "cd '" + dir.path().string() + "'";
        EXPECT_EQ(cmd.rfind(here, 0), 0u) << cmd;
        return "cd '" + folder.string() + "'" + cmd.substr(here.size());
    }
    fs::path SecondCopy() {
        const fs::path folder = dir.path() / "segunda";
        fs::create_directory(folder);
        fs::copy_file(exe(), folder / "atualiza-banco");
        return folder;
    }
    // The safety copies beside the live database.
    int Copies() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(pdvLive().parent_path()))
            if (Has(e.path().filename().string(), ".before-update-")) ++n;
        return n;
    }
    // The second copy is started while the first executes its script; it
    // waits for the database and then finds nothing left to do.
    void TwoFoldersOneDatabase() {
        const std::string reference = ShopWithTables(200);
        MakePdv(kShop, reference);
        const fs::path second = SecondCopy();
        env += " ATUALIZA_LOCK_WAIT=300";
        Background first(Command({"-s"}) + " >out1.txt 2>err1.txt </dev/null");
        // The first holds the database from before it reads it: the second
        // starts then, while the whole update of 200 tables is still to come.
        ASSERT_TRUE(WaitForText(log(), "Extracting", 120)) << ReadFile(log().string());
        Background other(CommandIn(second, {"-s"}) + " >out2.txt 2>err2.txt </dev/null");
        EXPECT_EQ(first.Wait(), 0);
        EXPECT_EQ(other.Wait(), 0) << ReadFile((second / "err2.txt").string());

        const std::string text1 = ReadFile(log().string());
        const std::string text2 = ReadFile((second / "logUpdate.txt").string());
        EXPECT_TRUE(Has(text1, "Atualização PDV concluída sem erros.")) << text1;
        EXPECT_TRUE(Has(text2, "Outra atualização do banco " + pdvLive().string() +
                                   " está em andamento; aguardando que termine..."))
            << text2;
        EXPECT_TRUE(Has(text2, "Atualização PDV concluída sem erros.")) << text2;
        EXPECT_EQ(Count(text2, "< Exec SQL >"), 0) << text2;
        EXPECT_EQ(Copies(), 1) << text1 << text2;
        EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string()));
        EXPECT_EQ(Rows(pdvLive().string(), "SELECT 'n=' || COUNT(*) FROM CLIENTES"), "n=2\n");
    }
    // The settings of runs that go through a private server.
    void ThroughServer(const FirebirdServer& server) {
        env = std::string("ISC_PASSWORD=") + server.Password() + " ATUALIZA_HOST=127.0.0.1/" +
              std::to_string(server.Port());
    }
};

}  // namespace

TEST_F(RunSafety, TwoCopiesInTwoFoldersUpdateOneDatabaseOnce) { TwoFoldersOneDatabase(); }

TEST_F(RunSafety, TwoCopiesInTwoFoldersUpdateOneDatabaseOnceNeedsServer) {
    FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    ThroughServer(server);
    TwoFoldersOneDatabase();
}

namespace {

// A program called atualiza-banco that stays attached to a database through
// a server, as another copy of the updater would from another computer (or
// by another path to the same file), where the lock file beside the database
// is not the one it takes: isql under that name.
class AttachedUpdater {
public:
    AttachedUpdater(const fs::path& folder, const std::string& url) {
        const std::string isql = Program(testsupport::Engine().Isql());
        // An engine's own isql finds its libraries beside its folder.
        fs::create_directories(folder / "bin");
        const fs::path home = fs::path(isql).parent_path().parent_path();
        if (!testsupport::Engine().Home().empty())
            for (const char* sub : {"lib", "intl"}) fs::create_directory_symlink(home / sub, folder / sub);
        fExe = folder / "bin" / "atualiza-banco";
        fs::copy_file(isql, fExe);
        // Other programs the test starts must not keep its input open.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        fPid = ::fork();
        if (fPid == 0) {
            ::dup2(fds[0], 0);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::execl(fExe.c_str(), "atualiza-banco", "-q", "-user", "SYSDBA", "-password", FirebirdServer::Password(),
                    url.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        fInput = fds[1];
    }
    ~AttachedUpdater() { Detach(); }
    // Ends the program: its input ends, and isql with it.
    void Detach() {
        if (fInput >= 0) ::close(fInput);
        fInput = -1;
        if (fPid > 0) ::waitpid(fPid, nullptr, 0);
        fPid = -1;
    }
    pid_t Pid() const { return fPid; }

private:
    static std::string Program(const std::string& name) {
        if (name.find('/') != std::string::npos) return name;
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
        for (size_t start = 0; start <= path.size();) {
            size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
            if (fs::exists(candidate)) return candidate.string();
            start = end + 1;
        }
        return name;
    }
    fs::path fExe;
    pid_t fPid = -1;
    int fInput = -1;
};

// How many attachments of programs called atualiza-banco the database has.
int UpdaterAttachments(const std::string& url) {
    zeos::TZConnection c;
    c.Database = url;
    c.User = "SYSDBA";
    c.Password = FirebirdServer::Password();
    c.Connect();
    zeos::TZQuery q;
    q.SetConnection(&c);
    q.SetSQLText("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PROCESS CONTAINING 'atualiza-banco'");
    q.Open();
    const int n = q.Fields().Items(0)->AsInteger();
    q.Close();
    return n;
}

}  // namespace

// A copy of the program that reaches the database through the server but
// not by this installation's path (another computer of the store) holds no
// lock file here: the server's list of attachments shows it, and a run waits
// for it or gives up without touching anything.
TEST_F(RunSafety, AnotherUpdaterAttachedThroughTheServerIsWaitedForNeedsServer) {
    FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    const std::string url = server.Url(pdvLive().string());
    const std::string before = testsupport::IsqlExtract(url);
    ThroughServer(server);
    std::optional<AttachedUpdater> other;
    other.emplace(dir.path() / "outro", url);
    const pid_t pid = other->Pid();
    for (int i = 0; i < 200 && UpdaterAttachments(url) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(UpdaterAttachments(url), 1);

    env += " ATUALIZA_LOCK_WAIT=2";
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ReadFile(log().string());
    EXPECT_TRUE(Has(text, "Atualização PDV abandonada, nada foi alterado: banco " + pdvLive().string() +
                              ": outra atualização (processo " + std::to_string(pid)))
        << text;
    EXPECT_EQ(Count(text, "Comparing databases..."), 0) << text;
    EXPECT_EQ(testsupport::IsqlExtract(url), before);
    EXPECT_EQ(Copies(), 0);

    fs::remove(log());
    // Let go once the run says it waits: a fixed moment may come before the
    // run has even started on a busy machine.
    std::thread release([&] {
        WaitForText(log(), "aguardando que termine...", 120);
        other.reset();
    });
    env += " ATUALIZA_LOCK_WAIT=60";
    r = Run({"-s"});
    release.join();
    ASSERT_EQ(r.status, 0) << r.err;
    text = ReadFile(log().string());
    EXPECT_TRUE(Has(text, "está conectada ao banco " + pdvLive().string() + "; aguardando que termine...")) << text;
    EXPECT_TRUE(Has(text, "Atualização PDV concluída sem erros.")) << text;
}

// A folder the program cannot write to holds no lock and, unless the log
// file is there and open to it, no log: the program says so and ends with a
// failure status, instead of passing for "another update is running".
TEST_F(RunSafety, AFolderThatCannotBeWrittenIsSaidSo) {
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    const std::string before = testsupport::IsqlExtract(pdvLive().string());
    // The administrator writes everywhere: the program then runs as nobody,
    // and the folder is the administrator's.
    const bool administrator = ::geteuid() == 0;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        const char* what;
        bool logThere;
    } cases[] = {{"no log file", false}, {"a log file open to the program", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log());
        if (c.logThere) {
            testsupport::WriteFile(log().string(), "");
            fs::permissions(log(), fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                      fs::perms::others_exec));
        }
        if (!administrator) fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
        std::string cmd = Command({"-s"});
        if (administrator) cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c " + ShellQuoted(cmd);
        const fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".err");
        const int raw = std::system((cmd + " >/dev/null 2>'" + out.string() + "' </dev/null").c_str());
        if (!administrator) fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
        const std::string err = ReadFile(out.string());
        fs::remove(out);
        EXPECT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 2) << err;
        EXPECT_TRUE(Has(err, dir.path().string())) << err;
        EXPECT_TRUE(Has(err, "Permission denied")) << err;
        EXPECT_TRUE(Has(err, "nenhum banco foi atualizado")) << err;
        EXPECT_FALSE(Has(err, "Outra atualização")) << err;
        const std::string text = fs::exists(log()) ? ReadFile(log().string()) : std::string();
        EXPECT_EQ(Has(text, "nenhum banco foi atualizado"), c.logThere) << text;
        EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), before);
    }
}

// Only -s, or no argument, runs the update; anything else opens nothing:
// help and version on stdout, a wrong argument the usage on stderr.
TEST_F(RunSafety, OnlyARunArgumentRunsTheUpdate) {
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    const std::string before = testsupport::IsqlExtract(pdvLive().string());
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "--dry-run", ""},
        {{"-s", "--help"}, 0, "Uso: atualiza-banco", ""},
        {{"--version"}, 0, "Firebird", ""},
        {{"-S"}, 3, "", "Uso: atualiza-banco"},
        {{"--dry"}, 3, "", "--dry"},
        {{"-s", "x"}, 3, "", "Uso: atualiza-banco"},
        {{"-s", "-s"}, 3, "", "Uso: atualiza-banco"},
        {{""}, 3, "", "Uso: atualiza-banco"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, c.out)) << r.out;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
        if (!*c.err) {
            EXPECT_EQ(r.err, "");
        }
        if (!*c.out) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_FALSE(fs::exists(log())) << ReadFile(log().string());
        EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), before);
    }
    // The version names the program and the client library it loaded.
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.out.rfind("atualiza-banco ", 0), 0u) << version.out;
}

// A dry run reads and compares both pairs and leaves their scripts beside
// the log, whatever the order of its arguments; the databases stay as they
// were and no copy is taken.
TEST_F(RunSafety, ADryRunWritesTheScriptsAndChangesNothing) {
    MakePdv(kShop, std::string(kShop) + "CREATE TABLE NOVA (X INTEGER);");
    const fs::path server = root() / "Vantriso/Server/bd/base.fdb";
    const fs::path serverReference = root() / "Vantriso/Server/bd/Update/basenovo.fdb";
    fs::create_directories(serverReference.parent_path());
    testsupport::CreateTestDatabase(server.string(), kShop);
    testsupport::CreateTestDatabase(serverReference.string(),
                                    std::string(kShop) + "CREATE TABLE NO_SERVIDOR (Y INTEGER);");
    const std::string before = testsupport::IsqlExtract(pdvLive().string());
    const std::string serverBefore = testsupport::IsqlExtract(server.string());
    for (const auto& args : std::vector<std::vector<std::string>>{{"--dry-run", "-s"}, {"-s", "--dry-run"}, {"--dry-run"}}) {
        SCOPED_TRACE(args[0]);
        fs::remove(dir.path() / "updatePDV.sql");
        fs::remove(dir.path() / "updateSERVER.sql");
        RunResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = ReadFile(log().string());
        const std::string pdvScript = ReadFile((dir.path() / "updatePDV.sql").string());
        const std::string serverScript = ReadFile((dir.path() / "updateSERVER.sql").string());
        EXPECT_TRUE(Has(pdvScript, "CREATE TABLE NOVA")) << pdvScript << text;
        EXPECT_FALSE(Has(pdvScript, "NO_SERVIDOR")) << pdvScript;
        EXPECT_TRUE(Has(serverScript, "CREATE TABLE NO_SERVIDOR")) << serverScript << text;
        EXPECT_TRUE(Has(text, (dir.path() / "updatePDV.sql").string())) << text;
        EXPECT_EQ(Count(text, "< Exec SQL >"), 0) << text;
        EXPECT_EQ(Count(text, "Cópia de segurança"), 0) << text;
        EXPECT_EQ(Copies(), 0);
        EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), before);
        EXPECT_EQ(testsupport::IsqlExtract(server.string()), serverBefore);
        // Without -s the program still ends with its message.
        EXPECT_EQ(Has(r.out, "Bancos comparados!"), args.size() == 1) << r.out;
    }
}

// Programs started while an update runs in the same folder give up, and say
// so in the log the running one writes: every line of both stays.
TEST_F(RunSafety, StartsDuringAnUpdateLoseNoLogLine) {
    const int tables = 60;
    MakePdv(kShop, ShopWithTables(tables));
    // The update stays in the installation after its PDV run, waiting for the
    // SERVER database, until every other start has come and gone.
    const fs::path server = root() / "Vantriso/Server/bd/base.fdb";
    fs::create_directories(server.parent_path());
    testsupport::WriteFile(server.string(), "");
    std::optional<TInstanceLock> serverHeld;
    serverHeld.emplace(server.string() + ".lock");
    ASSERT_TRUE(serverHeld->Acquire(0));
    env = "ATUALIZA_LOCK_WAIT=300";
    Background first(Command({"-s"}) + " >out1.txt 2>err1.txt </dev/null");
    ASSERT_TRUE(WaitForText(log(), "< Exec SQL >", 120)) << ReadFile(log().string());
    env = "ATUALIZA_LOCK_WAIT=0";
    int starts = 0;
    for (int round = 0; round < 6; ++round) {
        std::vector<std::unique_ptr<Background>> batch;
        for (int i = 0; i < 4; ++i, ++starts)
            batch.push_back(std::make_unique<Background>(Command({"-s"}) + " >/dev/null 2>&1 </dev/null"));
    }
    EXPECT_TRUE(first.Running());
    serverHeld.reset();
    EXPECT_EQ(first.Wait(), 0);
    const std::string text = ReadFile(log().string());
    EXPECT_TRUE(Has(text, "Atualização PDV concluída sem erros.")) << text;
    EXPECT_EQ(Count(text, "Outra atualização está em andamento; aguardando que termine..."), starts) << text;
    EXPECT_EQ(Count(text, "Outra atualização continua em andamento; esta termina sem alterar nada."), starts)
        << text;
    for (int i = 1; i <= tables; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "T_%03d", i);
        EXPECT_EQ(Count(text, std::string("< Exec SQL >: ") + name + ": create"), 1) << name;
    }
    EXPECT_EQ(testsupport::IsqlExtract(pdvLive().string()), testsupport::IsqlExtract(pdvReference().string()));
}

// The 3000-line cap never empties the log during a run: the line that names
// the safety copy and the run's first lines stay; the log is cut back when
// the next run starts.
TEST_F(RunSafety, TheLineCapKeepsTheRunsLines) {
    const std::string reference = ShopWithTables(10);
    MakePdv(kShop, reference);
    RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> alone = rtl::SplitLines(ReadFile(log().string()));
    size_t copyLine = 0;
    while (copyLine < alone.size() && !Has(alone[copyLine], "Cópia de segurança do banco")) ++copyLine;
    ASSERT_LT(copyLine, alone.size());
    ASSERT_LT(copyLine + 1, alone.size() - 1);

    // The same run again, on a log that reaches the cap just after the copy.
    for (const auto& e : fs::directory_iterator(pdvLive().parent_path()))
        if (Has(e.path().filename().string(), ".before-update-")) fs::remove(e.path());
    fs::remove(pdvLive());
    fs::remove(pdvReference());
    MakePdv(kShop, reference);
    std::string earlier;
    const size_t prefilled = 3000 - (copyLine + 1);
    for (size_t i = 1; i <= prefilled; ++i) earlier += "[01/01/2026 00:00:00] : linha " + std::to_string(i) + "\r\n";
    testsupport::WriteFile(log().string(), earlier);
    r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ReadFile(log().string());
    const std::vector<std::string> lines = rtl::SplitLines(text);
    ASSERT_EQ(lines.size(), prefilled + alone.size()) << text.substr(text.size() / 2);
    EXPECT_EQ(Count(text, "Limite de Linhas Atingido!"), 0);
    EXPECT_TRUE(Has(lines[prefilled - 1], "] : linha " + std::to_string(prefilled)));
    EXPECT_TRUE(Has(text, "Cópia de segurança do banco " + pdvLive().string())) << text.substr(text.size() / 2);
    EXPECT_TRUE(Has(text, "Atualização PDV concluída sem erros.")) << text.substr(text.size() / 2);

    // Past the cap, the next run starts the log anew.
    r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    text = ReadFile(log().string());
    EXPECT_EQ(text.find("] : Limite de Linhas Atingido! Limpando log...\r\n"), 20u) << text.substr(0, 200);
    EXPECT_EQ(Count(text, "linha "), 0);
    EXPECT_TRUE(Has(text, "Atualização PDV concluída sem erros.")) << text;
}
