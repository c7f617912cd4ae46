/*
 * Creates Firebird databases for tests, runs DDL on them and starts helper programs.
 * SplitDdlScript cuts a script into statements and RunStatements executes them over one connection
 * in this process; the isql functions instead hand their work to a child process through
 * RunProcess. Paths pass through Engine().Dsn on the way to a connection or to isql, so the same
 * test can run with or without a server. New databases get forced writes turned off before a
 * script runs on them. RunProcess and RunIsql return a failed exit code to their caller, while the
 * script functions throw.
 */
#include "tests/support/TestDatabase.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <ibase.h>

#include "engine/core/TextHelpers.h"
#include "platform/rtl/StringList.h"
#include "platform/zeos/ZConnection.h"
#include "tests/support/TestEngine.h"

extern char** environ;

namespace testsupport {

// The SET TERM pair is needed because the function and package bodies contain semicolons, which
// would otherwise cut them apart in SplitDdlScript.
const char* const kFirebird3GrantedObjects = R"(
CREATE SEQUENCE G_STOCK;
CREATE EXCEPTION E_STOCK 'no stock';
SET TERM ^;
CREATE FUNCTION F_STOCK RETURNS INTEGER AS BEGIN RETURN 1; END^
CREATE PACKAGE PK_STOCK AS BEGIN FUNCTION QTY RETURNS INTEGER; END^
CREATE PACKAGE BODY PK_STOCK AS BEGIN FUNCTION QTY RETURNS INTEGER AS BEGIN RETURN 1; END END^
SET TERM ;^
)";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first words of a statement, upper-cased, after leading blanks and comments.
std::vector<std::string> LeadingWords(const std::string& s, size_t count) {
    // A word runs up to the next blank, so "ORDERS(ID" counts as one. The result is shorter than
    // count when the text runs out, and empty for a text of blanks and comments, which callers
    // must check before indexing.
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && words.size() < count) {
        if (IsBlank(s[i])) {
            ++i;
        } else if (s.compare(i, 2, "--") == 0) {
            size_t e = s.find('\n', i);
            i = e == std::string::npos ? n : e + 1;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
        } else {
            size_t e = i;
            while (e < n && !IsBlank(s[e])) ++e;
            words.push_back(dbc::UpperCase(s.substr(i, e - i)));
            i = e;
        }
    }
    return words;
}

// Reads errno, so it must hold the failure at the time of the call. posix_spawnp returns its error
// code instead, and its callers copy that into errno first.
void ThrowErrno(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Builds this process's environment with the extra NAME=VALUE entries replacing those of the same
// name. The returned pointers lead into storage and environ, so storage must stay alive and
// unchanged until the spawn is done.
std::vector<char*> Environment(const std::vector<std::string>& extra, std::vector<std::string>& storage) {
    storage.assign(extra.begin(), extra.end());
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        bool overridden = false;
        for (const std::string& x : extra) {
            size_t eq = x.find('=');
            // Comparing eq + 1 characters includes the '=', so an extra "ISC_USER=x" replaces
            // "ISC_USER=y" but leaves "ISC_USER2=y" alone.
            if (std::strncmp(*e, x.c_str(), eq + 1) == 0) overridden = true;
        }
        if (!overridden) env.push_back(*e);
    }
    for (std::string& s : storage) env.push_back(s.data());
    env.push_back(nullptr);
    return env;
}

}  // namespace

std::vector<std::string> SplitDdlScript(const std::string& script) {
    std::vector<std::string> result;
    std::string term = ";";
    // Takes the raw text between two terminators and either records it, drops it or changes the
    // terminator. Statement kinds are recognised by their upper-cased leading words, but the text
    // is kept as written, comments included.
    auto emit = [&](const std::string& raw) {
        std::string stmt = dbc::Trim(raw);
        std::vector<std::string> w = LeadingWords(stmt, 3);
        // Nothing but blanks and comments, as after the last terminator of a script.
        if (w.empty()) return;
        if (w[0] == "SET") {
            // For "SET TERM ^;" the piece cut at ";" is "SET TERM ^", so the third word is the new
            // terminator. "SET TERM ;^" is cut at "^" and brings ";" back the same way.
            if (w.size() >= 3 && w[1] == "TERM") term = w[2];
            // "SET GENERATOR G TO 5" goes on to be recorded, while "SET SQL DIALECT 3" or "SET
            // NAMES UTF8" ends here, being a command to isql or about the session.
            if (w.size() < 2 || (w[1] != "GENERATOR" && w[1] != "STATISTICS")) return;
        }
        // RunStatements works on a connection that is already open and commits by itself, so these
        // would have nothing to do there.
        if (w[0] == "COMMIT" || w[0] == "ROLLBACK" || w[0] == "CONNECT") return;
        if (w[0] == "CREATE" && w.size() >= 2 && (w[1] == "DATABASE" || w[1] == "SCHEMA")) return;
        result.push_back(stmt);
    };
    const size_t n = script.size();
    size_t i = 0, start = 0;
    while (i < n) {
        char c = script[i];
        // Literals and comments are tested before the terminator, so a ";" inside them does not
        // end a statement. A doubled quote needs no case of its own: 'it''s' is passed over as two
        // literals side by side. One left unclosed runs to the end of the script.
        if (c == '\'' || c == '"') {
            size_t e = script.find(c, i + 1);
            i = e == std::string::npos ? n : e + 1;
        } else if (script.compare(i, 2, "--") == 0) {
            size_t e = script.find('\n', i);
            i = e == std::string::npos ? n : e + 1;
        } else if (script.compare(i, 2, "/*") == 0) {
            size_t e = script.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
        } else if (script.compare(i, term.size(), term) == 0) {
            emit(script.substr(start, i - start));
            i += term.size();
            start = i;
        } else {
            ++i;
        }
    }
    // The last statement may lack its terminator; it is still recorded.
    if (start < n) emit(script.substr(start));
    return result;
}

namespace {

// Runs each statement as it stands, each committed on its own.
void RunStatements(const std::string& path, const std::vector<std::string>& statements) {
    // With nothing to run, no connection is opened, so CreateTestDatabase with its default script
    // only creates the file.
    if (statements.empty()) return;
    zeos::TZConnection conn;
    conn.Database = Engine().Dsn(path);
    conn.User = kDbUser;
    conn.Password = kDbPassword;
    // Each statement is committed before the next one runs. When one fails, those before it stay
    // in the database and those after it are not tried.
    conn.AutoCommit = true;
    conn.Connect();
    zeos::TZQuery q;
    q.SetConnection(&conn);
    // With parameter checking on, the component would take the colons of PSQL bodies, as in ":ID",
    // for query parameters.
    q.ParamCheck = false;
    for (const std::string& stmt : statements) {
        q.SetSQLText(stmt);
        try {
            q.ExecSQL();
        } catch (const std::exception& e) {
            throw std::runtime_error("DDL statement failed:\n" + stmt + "\n" + e.what());
        }
    }
}

}  // namespace

void RunScript(const std::string& path, const std::string& script) { RunStatements(path, SplitDdlScript(script)); }

void RunStatement(const std::string& path, const std::string& statement) { RunStatements(path, {statement}); }

namespace {

// A test database does not wait for the disk at each commit: what a test
// checks is what reaches the database, not what a power cut leaves of it, and
// those waits were most of the time of the suites.
void WriteWithoutWaitingForTheDisk(const std::string& dsn) {
    // The parameter block is a version byte followed by items of tag, length and value. The length
    // is a single byte, so a value may have at most 255 bytes; "masterkey" is stored as its tag, a
    // 9 and nine characters.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&dpb](int tag, const std::string& value) {
        dpb += static_cast<char>(tag);
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, kDbUser);
    add(isc_dpb_password, kDbPassword);
    // One byte of value 0 means off. The string is built by count because a plain "\0" would
    // convert to an empty string. Firebird keeps this setting in the database header, so it holds
    // for later connections too.
    add(isc_dpb_force_write, std::string(1, '\0'));
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, dsn.c_str(), &db, static_cast<short>(dpb.size()), dpb.data())) {
        char why[512] = "";
        // fb_interpret moves the pointer along the status vector at each call; one call takes the
        // first message, which is what the error shows.
        const ISC_STATUS* at = status;
        fb_interpret(why, sizeof why, &at);
        throw std::runtime_error("cannot open " + dsn + " to turn forced writes off: " + why);
    }
    isc_detach_database(status, &db);
}

}  // namespace

void CreateEmptyDatabase(const std::string& path, const std::string& charset, int pageSize) {
    zeos::TZConnection::CreateDatabase(Engine().Dsn(path), kDbUser, kDbPassword, pageSize, charset);
    WriteWithoutWaitingForTheDisk(Engine().Dsn(path));
}

ProcessResult RunIsql(const std::vector<std::string>& args, const std::string& input) {
    // -b makes isql stop at the first error, which then shows in the exit code. The login comes
    // from ISC_USER and ISC_PASSWORD in ProgramEnv, so args need not carry it.
    std::vector<std::string> argv = {Engine().Isql(), "-q", "-b"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, Engine().ProgramEnv(), input);
}

void CreateTestDatabase(const std::string& path, const std::string& script) {
    zeos::TZConnection::CreateDatabase(Engine().Dsn(path), kDbUser, kDbPassword);
    // Done before the script, so that its many commits already profit from it.
    WriteWithoutWaitingForTheDisk(Engine().Dsn(path));
    RunScript(path, script);
}

bool BuildEmployee(const std::string& path) {
    if (Engine().Version() >= 40) {
        const std::filesystem::path shipped = std::filesystem::path(Engine().Home()) / "examples/empbuild/employee.fdb";
        if (!std::filesystem::exists(shipped)) return false;
        std::filesystem::copy_file(shipped, path, std::filesystem::copy_options::overwrite_existing);
        return true;
    }
    const char* const script = "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz";
    if (!std::filesystem::exists(script)) return false;
    std::string sql = RunProcess({"zcat", script}).out;
    // The example creates its database in the current folder.
    const std::string create = "create database 'employee.fdb'";
    // The match is exact, including case. A script worded differently throws here instead of
    // creating a database in the current folder.
    const size_t at = sql.find(create);
    if (at == std::string::npos) throw std::runtime_error(std::string(script) + " creates no employee.fdb");
    sql.replace(at, create.size(), "create database '" + Engine().Dsn(path) + "'");
    // No database is passed, because the script creates and connects to its own.
    const ProcessResult r = RunIsql({}, sql);
    if (r.exitCode != 0) throw std::runtime_error("the EMPLOYEE example did not build: " + r.err);
    return true;
}

std::string GeneratedSchemaGenerator() {
    // The variable wins even when set to an empty string; GeneratedSchemaScript then finds no such
    // file and returns an empty script.
    const char* fromEnv = std::getenv("ATUALIZA_GEN_SCHEMA");
    return fromEnv ? fromEnv : ATUALIZA_SOURCE_DIR "/../shared/tools/gen_schema.py";
}

std::string GeneratedSchemaScript(int tables) {
    const std::string generator = GeneratedSchemaGenerator();
    if (!std::filesystem::exists(generator)) return "";
    ProcessResult r = RunProcess({"python3", generator, std::to_string(tables)});
    if (r.exitCode != 0) throw std::runtime_error(generator + ": " + r.err);
    // The added statements refer to T0, T0.ID, SP_T0 and SP_T1, so the generator's output must
    // define these for the number of tables asked for.
    return r.out +
           "CREATE ROLE R_SALES;\nGRANT SELECT ON T0 TO R_SALES;\nGRANT R_SALES TO USER1;\n"
           "COMMENT ON TABLE T0 IS 'first';\nCOMMENT ON COLUMN T0.ID IS 'key';\n"
           "GRANT EXECUTE ON PROCEDURE SP_T1 TO PROCEDURE SP_T0;\n"
           "DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE "
           "ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf';\n"
           "CREATE TABLE EXTRA (A INTEGER CHECK (A > 0), B COMPUTED BY (A * 2));\n"
           "SET TERM ^ ;\nCREATE TRIGGER T_ON_CONNECT ACTIVE ON CONNECT AS BEGIN END ^\nSET TERM ; ^\n";
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         const std::string& input) {
    int outPipe[2], errPipe[2], inPipe[2];
    // O_CLOEXEC keeps the child from inheriting the original pipe ends; the copies dup2 makes on
    // 0, 1 and 2 do not carry the flag. If the child held the write end of its own input, it would
    // never see that input end.
    if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC) || pipe2(inPipe, O_CLOEXEC)) ThrowErrno("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStorage;
    std::vector<char*> env = Environment(extraEnv, envStorage);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its copies of the child's ends. While it held a write end itself, the
    // reads below would never reach the end of the output.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        errno = rc;
        ThrowErrno("cannot run " + argv[0]);
    }
    // Input is small: the child reads it before it writes much.
    if (!input.empty()) {
        // A child that ends without reading its input would otherwise kill the test process by
        // SIGPIPE; now the write just fails. The setting stays for the rest of the process.
        signal(SIGPIPE, SIG_IGN);
        ssize_t ignored = write(inPipe[1], input.data(), input.size());
        (void)ignored;
    }
    // Closed even when there is no input, so a program that reads standard input gets its end at
    // once instead of waiting.
    close(inPipe[1]);

    ProcessResult r;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        // Both pipes are watched together: reading one to its end first could hang both sides once
        // the child fills the other. There is no time limit, so a program that keeps its output
        // open holds the test.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // poll skips a negative descriptor, which is how a finished pipe leaves the loop.
            // POLLHUP counts as ready because buffered data may remain; read returns 0 once that
            // is used up.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[k].fd, buf, sizeof buf);
            if (got > 0) {
                (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(got));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // Waiting comes after the output is drained, since a child blocked on a full pipe would not
    // end. The call is repeated when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

void RunIsqlScript(const std::string& path, const std::string& script) {
    ProcessResult r =
        RunProcess({Engine().Isql(), "-q", "-b", Engine().Dsn(path)}, Engine().ProgramEnv(), script + "\nCOMMIT;\n");
    // Any text on the error output counts as failure, even with exit code 0.
    if (r.exitCode != 0 || !r.err.empty()) throw std::runtime_error("isql " + path + " failed: " + r.err + r.out);
}

std::string IsqlExtract(const std::string& path) {
    ProcessResult r = RunProcess({Engine().Isql(), "-x", "-ch", "UTF8", Engine().Dsn(path)}, Engine().ProgramEnv());
    if (r.exitCode != 0 || !r.err.empty()) throw std::runtime_error("isql -x " + path + " failed: " + r.err + r.out);
    std::string out;
    for (const std::string& line : rtl::SplitLines(r.out)) {
        // That line names the database file, so extracts of two equal databases would differ by
        // it.
        if (line.find("CREATE DATABASE") != std::string::npos) continue;
        out += line;
        out += '\n';
    }
    return out;
}

// Starts isql with an input that stays open and empty, so it attaches and then waits. A destructor
// does not run for a constructor that throws, so the failure paths end the child and close the
// pipe themselves.
ForeignAttachment::ForeignAttachment(const std::string& path) {
    int inPipe[2];
    if (pipe2(inPipe, O_CLOEXEC)) ThrowErrno("pipe");
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    // Output goes to /dev/null, as nobody reads it and a full pipe would block isql.
    posix_spawn_file_actions_adddup2(&fa, devnull, 1);
    posix_spawn_file_actions_adddup2(&fa, devnull, 2);
    std::vector<std::string> argv = {Engine().Isql(), "-q",        "-user",           kDbUser,
                                     "-password",     kDbPassword, Engine().Dsn(path)};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int rc = posix_spawnp(&fPid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(inPipe[0]);
    close(devnull);
    if (rc != 0) {
        close(inPipe[1]);
        errno = rc;
        ThrowErrno("cannot run " + argv[0]);
    }
    fStdin = inPipe[1];

    // Ready once the other process has the database file open.
    const std::filesystem::path target = std::filesystem::canonical(path);
    const std::string fdDir = "/proc/" + std::to_string(fPid) + "/fd";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // The error codes keep a race from throwing: a folder that cannot be opened gives an empty
        // loop, and a descriptor closed meanwhile gives an empty path that does not match.
        for (const auto& e : std::filesystem::directory_iterator(fdDir, ec)) {
            std::error_code ec2;
            if (std::filesystem::read_symlink(e.path(), ec2) == target) return;
        }
        int status;
        // Notices an isql that could not attach right away instead of after the 20 seconds. This
        // also reaps it, so fPid is cleared.
        if (waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
            close(fStdin);
            throw std::runtime_error("isql-fb ended before it opened " + path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    throw std::runtime_error("isql-fb did not open " + path + " in time");
}

ForeignAttachment::~ForeignAttachment() { Stop(); }

// Both members are reset to -1 once dealt with, so a second call does nothing.
void ForeignAttachment::Stop() {
    if (fStdin >= 0) close(fStdin);  // isql ends at the end of its input
    fStdin = -1;
    if (fPid > 0) {
        int status;
        // 500 waits of 10 ms give isql about 5 seconds to detach in an orderly way before it is
        // killed.
        for (int k = 0; k < 500; ++k) {
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(fPid, SIGKILL);
        // SIGKILL cannot be ignored, so this wait may block; it reaps the child so that no zombie
        // is left.
        waitpid(fPid, &status, 0);
        fPid = -1;
    }
}

}  // namespace testsupport
