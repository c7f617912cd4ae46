// fbschema diff and apply on embedded databases: diff shows and changes
// nothing, apply reaches the reference, and every way of failing has its own
// exit status and a message that names the database.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/fbschema/FbSchemaTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

using fbschematest::ChangedPages;
using fbschematest::Fbschema;
using testsupport::ReadFile;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FbSchemaRun : public testing::Test {
protected:
    void Make(const std::string& liveScript = fbschematest::kLiveScript,
              const std::string& referenceScript = fbschematest::ReferenceWithDescription()) {
        testsupport::CreateTestDatabase(live, liveScript);
        testsupport::CreateTestDatabase(reference, referenceScript);
    }
    testsupport::TempDir dir;
    std::string live = dir.file("live.fdb");
    std::string reference = dir.file("reference.fdb");
};

TEST_F(FbSchemaRun, DiffChangesNothingAndApplyReachesTheReference) {
    Make();
    // Read once before the snapshot: a reader may clear record versions the
    // creation left behind (the engine's own garbage collection), a write
    // that is not the diff's.
    const std::string isqlBefore = testsupport::IsqlExtract(live);
    const std::string before = ReadFile(live);

    const std::string file = dir.file("update.sql");
    const auto toFile = Fbschema({"diff", reference, live, "-o", file});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    const std::string script = ReadFile(file);
    for (const char* part : {"CREATE TABLE VENDA", "EMAIL", "VARCHAR(60)", "CREATE VIEW V_CLIENTE", "G_VENDA",
                             "CREATE PROCEDURE P_TOTAL", "FK_VENDA_CLIENTE"})
        EXPECT_TRUE(Has(script, part)) << part << "\n" << script;
    EXPECT_TRUE(Has(toFile.out, "statements that bring")) << toFile.out;
    const auto toOut = Fbschema({"diff", reference, live});
    ASSERT_EQ(toOut.exitCode, 0) << toOut.err;
    EXPECT_EQ(toOut.out, script);

    EXPECT_EQ(ChangedPages(before, ReadFile(live)), std::vector<long>{});
    EXPECT_EQ(testsupport::IsqlExtract(live), isqlBefore);

    const auto apply = Fbschema({"apply", reference, live});
    ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_TRUE(Has(apply.out, ", failed: 0")) << apply.out;
    EXPECT_FALSE(Has(apply.out, "Statements run: 0,")) << apply.out;
    EXPECT_EQ(testsupport::IsqlExtract(live), testsupport::IsqlExtract(reference));
    EXPECT_EQ(testsupport::IsqlExtract(fbschematest::IsqlCopyOf(live)), testsupport::IsqlExtract(live))
        << "isql and apply leave different structures";

    const auto again = Fbschema({"diff", reference, live, "-o", file});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Has(again.out, "already has the structure")) << again.out << ReadFile(file);
    EXPECT_FALSE(Has(ReadFile(file), "CREATE ")) << ReadFile(file);
}

// Kind selection and name masks reach the extraction and the comparison: what
// they leave out is neither created nor dropped.
TEST_F(FbSchemaRun, SelectionsLimitTheScript) {
    Make();
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {{"--only", "table"}, {"CREATE TABLE VENDA", "EMAIL"}, {"V_CLIENTE", "P_TOTAL", "G_VENDA"}},
        {{"--skip", "procedure,view"}, {"CREATE TABLE VENDA", "G_VENDA"}, {"V_CLIENTE", "P_TOTAL"}},
        {{"--include", "CLI*"}, {"EMAIL"}, {"VENDA", "V_CLIENTE"}},
        {{"--exclude", "V*,P_*"}, {"CLIENTE", "G_VENDA"}, {"CREATE TABLE VENDA", "V_CLIENTE", "P_TOTAL"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"diff", reference, live};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = Fbschema(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const std::string& p : c.present) EXPECT_TRUE(Has(r.out, p)) << p << " with " << c.options[1] << "\n" << r.out;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(r.out, a)) << a << " with " << c.options[1] << "\n" << r.out;
    }
}

// What a selection leaves out takes its grants along: a grant on a table
// not created, or to a role not created, would fail or go to a user of the
// role's name. A column keeps a domain left out, with no warning.
TEST_F(FbSchemaRun, SelectionsTakeGrantsAndDomainsAlong) {
    const std::string live = "CREATE DOMAIN D_QTY AS INTEGER;\nCREATE TABLE ITEMS (ID INTEGER, QTY D_QTY);\n";
    const std::string reference = live +
                                  "CREATE TABLE TMP_LOG (X INTEGER);\nCREATE ROLE CASHIER;\n"
                                  "GRANT SELECT ON ITEMS TO ROLE CASHIER;\nGRANT SELECT ON TMP_LOG TO ANA;\n"
                                  "GRANT SELECT ON ITEMS TO BIA;\n";
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> present, absent;
        bool cashier;  // whether the live database names CASHIER afterwards
    };
    const std::vector<Case> cases = {
        {{"--exclude", "TMP*,D_*"}, {"GRANT SELECT ON ITEMS TO BIA", "TO ROLE CASHIER"}, {"TMP_LOG"}, true},
        {{"--skip", "role"}, {"GRANT SELECT ON ITEMS TO BIA", "GRANT SELECT ON TMP_LOG TO ANA"}, {"CASHIER"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        testsupport::TempDir at;
        const std::string l = at.file("live.fdb"), r = at.file("reference.fdb");
        testsupport::CreateTestDatabase(l, live);
        testsupport::CreateTestDatabase(r, reference);
        std::vector<std::string> args = {"diff", r, l};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto diff = Fbschema(args);
        ASSERT_EQ(diff.exitCode, 0) << diff.err;
        EXPECT_FALSE(Has(diff.err, "not found")) << diff.err;
        for (const std::string& p : c.present) EXPECT_TRUE(Has(diff.out, p)) << p << "\n" << diff.out;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(diff.out, a)) << a << "\n" << diff.out;
        args[0] = "apply";
        const auto apply = Fbschema(args);
        EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
        EXPECT_EQ(Has(testsupport::IsqlExtract(l), "CASHIER"), c.cashier);
        EXPECT_EQ(testsupport::IsqlExtract(fbschematest::IsqlCopyOf(l)), testsupport::IsqlExtract(l));
    }
}

TEST_F(FbSchemaRun, AFailedStatementIsListedAndTheRestRuns) {
    // Duplicate codes make the new unique constraint fail; the new table
    // comes all the same.
    Make("CREATE TABLE PRODUTO (ID INTEGER NOT NULL, CODIGO INTEGER, CONSTRAINT PK_PRODUTO PRIMARY KEY (ID));\n"
         "INSERT INTO PRODUTO VALUES (1, 7);\nINSERT INTO PRODUTO VALUES (2, 7);\n",
         "CREATE TABLE PRODUTO (ID INTEGER NOT NULL, CODIGO INTEGER, CONSTRAINT PK_PRODUTO PRIMARY KEY (ID),\n"
         "  CONSTRAINT UQ_PRODUTO_CODIGO UNIQUE (CODIGO));\n"
         "CREATE TABLE ESTOQUE (ID INTEGER NOT NULL, CONSTRAINT PK_ESTOQUE PRIMARY KEY (ID));\n");
    const auto r = Fbschema({"apply", reference, live, "--quiet"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The summary goes where a successful run's goes, so that a script reads
    // it from one stream; the error also comes as it happens.
    EXPECT_TRUE(Has(r.out, "failed: 1")) << r.out;
    EXPECT_TRUE(Has(r.out, "UQ_PRODUTO_CODIGO")) << r.out;
    EXPECT_TRUE(Has(r.err, "violation of PRIMARY or UNIQUE KEY")) << r.err;
    EXPECT_TRUE(Has(testsupport::IsqlExtract(live), "CREATE TABLE ESTOQUE"));
}

TEST_F(FbSchemaRun, ExitStatusForDatabasesThatCannotBeRead) {
    Make();
    const std::string missing = dir.file("nao-existe.fdb");
    const std::string corrupt = dir.file("corrupt.fdb");
    testsupport::WriteFile(corrupt, std::string(65536, 'x'));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string named;  // the database the message names
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"diff", reference, missing}, 2, missing, "No such file"},
        {{"diff", reference, missing, "--exit-code"}, 2, missing, "No such file"},
        {{"apply", missing, live}, 2, missing, "No such file"},
        {{"diff", corrupt, live}, 2, corrupt, "not a valid database"},
        {{"apply", reference, corrupt}, 2, corrupt, "not a valid database"},
        {{"diff", reference}, 3, "", "two databases"},
        {{"export", missing}, 2, missing, "No such file"},
        {{"export", corrupt, "-o", dir.file("x.sql")}, 2, corrupt, "not a valid database"},
        {{"export", live, live}, 3, "", "one database"},
    };
    for (const Case& c : cases) {
        const auto r = Fbschema(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args[0] << " " << r.err;
        EXPECT_TRUE(Has(r.err, c.named)) << r.err;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A file another process's embedded engine has open: the error says how
    // to share it, through a server. (An engine reached through a server
    // shares the file anyway.)
    if (testsupport::Engine().Dsn(live) == live) {
        const testsupport::ForeignAttachment held(live);
        const auto r = Fbschema({"diff", reference, live});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(Has(r.err, "name it as localhost:" + live)) << r.err;
    }
}

// Neither the command line's password nor the environment's shows in any
// output: script, summary or errors.
TEST_F(FbSchemaRun, ThePasswordIsNeverPrinted) {
    Make();
    const std::string missing = dir.file("nao-existe.fdb");
    const std::string file = dir.file("update.sql");
    const std::string line = testsupport::PasswordOr("Pw-Da-Linha"),
                      environment = testsupport::PasswordOr("Pw-Do-Ambiente");
    const std::vector<testsupport::ProcessResult> runs = {
        Fbschema({"diff", reference, live, "-o", file, "--password", line}),
        Fbschema({"diff", reference, live}, {"ISC_PASSWORD=" + environment}),
        Fbschema({"apply", reference, missing, "--password", line}),
        Fbschema({"apply", reference, live}, {"ISC_PASSWORD=" + environment}),
    };
    for (const auto& r : runs)
        for (const std::string& pw : {line, environment}) {
            EXPECT_FALSE(Has(r.out, pw)) << r.out;
            EXPECT_FALSE(Has(r.err, pw)) << r.err;
        }
    EXPECT_FALSE(Has(ReadFile(file), line));
}

struct TerminalRun {
    std::string shown;  // what the terminal showed
    int status = -1;
};

// Runs fbschema with its standard error on a pseudo-terminal. Once the
// terminal shows `when`, `then` is called with the terminal and the process.
TerminalRun OnTerminal(const std::vector<std::string>& args, const std::string& when = "",
                       const std::function<void(int master, pid_t pid)>& then = {}) {
    int master = -1;
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    testsupport::Engine().ApplyProgramEnv();
    std::vector<std::string> full = fbschematest::FbschemaCommand(args);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : full) argv.push_back(a.data());
        argv.push_back(nullptr);
        setenv("ASAN_OPTIONS", testsupport::kSanitizerOptions, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    TerminalRun run;
    bool done = when.empty();
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) {
        run.shown.append(buf, static_cast<size_t>(n));
        if (!done && Has(run.shown, when)) {
            done = true;
            then(master, pid);
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST_F(FbSchemaRun, ProgressIsDrawnOnlyOnATerminal) {
    Make();
    const std::string file = dir.file("update.sql");
    const std::string shown = OnTerminal({"diff", reference, live, "-o", file}).shown;
    EXPECT_TRUE(Has(shown, "\r\x1b[K[")) << shown;
    EXPECT_TRUE(Has(shown, "100%")) << shown;
    EXPECT_TRUE(Has(shown, "statements that bring")) << shown;

    const std::string quiet = OnTerminal({"diff", reference, live, "-o", file, "--quiet"}).shown;
    EXPECT_FALSE(Has(quiet, "\r")) << quiet;

    const auto piped = Fbschema({"apply", reference, live});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_FALSE(Has(piped.err + piped.out, "\r")) << piped.err;
    EXPECT_FALSE(Has(piped.err + piped.out, "%")) << piped.err;
}

// Ctrl-C on the terminal, then SIGTERM from a service manager, in the middle
// of a long apply: the statement under way ends, the rest is not run, the
// database stays usable and the next apply finishes the work. The client
// library would otherwise close the connection and every statement left
// would fail against it.
TEST_F(FbSchemaRun, ASignalStopsApplyBetweenStatements) {
    // Enough statements that the run is still under way when the stop
    // arrives, however fast the machine commits them.
    std::string tables = fbschematest::kLiveScript;
    for (int i = 0; i < 60; ++i)
        tables += "CREATE TABLE T" + std::to_string(i) + " (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10));\n";
    Make(fbschematest::kLiveScript, tables);
    struct Case {
        const char* name;
        std::function<void(int master, pid_t pid)> stop;
    };
    const std::vector<Case> cases = {
        {"Ctrl-C", [](int master, pid_t) { EXPECT_EQ(write(master, "\x03", 1), 1); }},
        {"SIGTERM", [](int, pid_t pid) { kill(pid, SIGTERM); }},
    };
    int left = 1 << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalRun stopped = OnTerminal({"apply", reference, live}, "< Exec SQL >", c.stop);
        EXPECT_EQ(stopped.status, 130) << stopped.shown;
        EXPECT_FALSE(Has(stopped.shown, "ReConnect")) << stopped.shown;
        int done = -1, total = -1;
        const size_t said = stopped.shown.find("interrupted after ");
        ASSERT_NE(said, std::string::npos) << stopped.shown;
        std::sscanf(stopped.shown.c_str() + said, "interrupted after %d of %d statements", &done, &total);
        EXPECT_TRUE(done >= 0 && done < total) << stopped.shown;
        EXPECT_LT(total, left) << "what ran before was kept";
        left = total;
    }
    const auto rest = Fbschema({"apply", reference, live});
    EXPECT_EQ(rest.exitCode, 0) << rest.out << rest.err;
    EXPECT_FALSE(Has(rest.out, "Statements run: 0,")) << rest.out;
    EXPECT_EQ(testsupport::IsqlExtract(live), testsupport::IsqlExtract(reference));
}

}  // namespace
