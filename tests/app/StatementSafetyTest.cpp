// What a store does to the statements of an update while they run: its server
// restarts, its programs hold a table, its values do not all fit a new type.
// The run goes on where it can, waits where waiting helps, and the log says
// what each statement met.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/zeos/ZConnection.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestEngine.h"
#include "tests/support/UpdaterRun.h"

using testsupport::Count;
using testsupport::FirebirdServer;
using testsupport::ReadFile;
using testsupport::RunResult;
using ::testing::HasSubstr;

namespace {

const char* const kShop = R"(
CREATE TABLE CLIENTES (ID INTEGER NOT NULL, NOME VARCHAR(40));
INSERT INTO CLIENTES VALUES (1, 'Ana');
INSERT INTO CLIENTES VALUES (2, 'Bia');
)";

class StatementSafety : public testsupport::UpdaterRun {
protected:
    // The settings of a run through the test's server: the store's server
    // holds the database, and the copy is not what is tried here.
    std::string Through(const FirebirdServer& server) const {
        return std::string("ISC_PASSWORD=") + server.Password() + " ATUALIZA_HOST=127.0.0.1/" +
               std::to_string(server.Port()) + " ATUALIZA_SAFETY_COPY=0";
    }
    // Runs the updater with -s while during() watches it from here; the run's
    // result once both are done.
    RunResult RunWhile(const std::function<void()>& during) {
        RunResult r;
        std::thread run([&] { r = Run({"-s"}); });
        during();
        run.join();
        return r;
    }
    // The run ended with no failed statement, and the live database reads
    // like the reference.
    void ExpectConverged(const FirebirdServer& server, const std::string& text) {
        EXPECT_THAT(text, HasSubstr("Atualização PDV concluída sem erros.")) << text;
        EXPECT_EQ(testsupport::IsqlExtract(server.Url(pdvLive().string())),
                  testsupport::IsqlExtract(server.Url(pdvReference().string())));
    }
    // Waits until the log holds needle times times or the run ends (a line of
    // its end is there); whether it came.
    bool AwaitLog(const std::string& needle, int times = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (std::chrono::steady_clock::now() < end) {
            const std::string text = ReadFile(log().string());
            if (Count(text, needle) >= times) return true;
            if (Count(text, "Atualização PDV ") > 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// A reference with many tables the live database lacks: a script long
// enough for a restart to fall in its middle.
std::string WithNewTables(int count) {
    std::string s = kShop;
    for (int i = 0; i < count; ++i) s += "CREATE TABLE NOVA_" + std::to_string(i) + " (ID INTEGER, NOME VARCHAR(20));\n";
    return s;
}

}  // namespace

// The store's server restarts while the script runs: the statement that meets
// the lost connection opens it again and runs on it, and so does the rest,
// instead of failing one after the other until a RECONNECT of the script.
TEST_F(StatementSafety, AServerRestartInTheMiddleOfTheScriptNeedsServer) {
    FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    MakePdv(kShop, WithNewTables(120));
    env = Through(server);
    bool restarted = false;
    const RunResult r = RunWhile([&] {
        if (!AwaitLog("< Exec SQL >: NOVA_", 15)) return;
        server.Restart();
        restarted = true;
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    ASSERT_TRUE(restarted) << text;
    EXPECT_THAT(text, HasSubstr("Connection lost: "));
    EXPECT_THAT(text, HasSubstr("ReConnect..."));
    ExpectConverged(server, text);
}

// One of the store's programs reads a table the update drops: the drop waits
// for it, longer each time, says each try, and goes through once the program
// lets go.
TEST_F(StatementSafety, AStatementWaitsForAnObjectInUseNeedsServer) {
    FirebirdServer server;
    SKIP_WITHOUT_SERVER(server);
    MakePdv(std::string(kShop) + "CREATE TABLE VELHA (X INTEGER); INSERT INTO VELHA VALUES (1);", kShop);
    zeos::TZConnection program;
    program.Database = server.Url(pdvLive().string());
    program.User = "SYSDBA";
    program.Password = server.Password();
    program.Connect();
    zeos::TZQuery reading;
    reading.SetConnection(&program);
    reading.SetSQLText("SELECT X FROM VELHA");
    reading.Open();
    env = Through(server) + " ATUALIZA_IN_USE_WAIT=60";
    const RunResult r = RunWhile([&] {
        AwaitLog("Object in use, trying again in ", 2);
        reading.Close();
        program.Disconnect();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_THAT(text, HasSubstr("Object in use, trying again in 1 s: "));
    EXPECT_THAT(text, HasSubstr("Object in use, trying again in 2 s: "));
    ExpectConverged(server, text);
}

// A change of type that alters values the rows hold is said before it runs,
// with the rows it alters, in the log and in the script.
TEST_F(StatementSafety, LossyConversionsAreCountedBeforeTheyRun) {
    struct Case {
        const char* table;
        const char* from;
        const char* to;
        const char* rows;  // values, those that change first
        int changing;
        const char* what;
    };
    const Case cases[] = {
        {"T_DATE", "TIMESTAMP", "DATE", "'2024-05-02 13:45:00', '2024-05-02 00:00:00', NULL", 1,
         "the time of day is lost"},
        {"T_CENTS", "NUMERIC(15,4)", "NUMERIC(15,2)", "1.2345, 3.0001, 1.25, 2", 2, "values are rounded to 2 decimals"},
        {"T_WHOLE", "DOUBLE PRECISION", "INTEGER", "3.5, -2.25, 3", 2, "values are rounded to whole numbers"},
        {"T_TENTHS", "NUMERIC(18,4)", "NUMERIC(18,1)", "10.15, 10.1, 7", 1, "values are rounded to 1 decimal"},
    };
    std::string live, reference;
    for (const Case& c : cases) {
        live += std::string("CREATE TABLE ") + c.table + " (ID INTEGER NOT NULL, V " + c.from + ");\n";
        reference += std::string("CREATE TABLE ") + c.table + " (ID INTEGER NOT NULL, V " + c.to + ");\n";
        std::string values = c.rows;
        for (int id = 1; !values.empty(); ++id) {
            const size_t comma = values.find(", ");
            live += std::string("INSERT INTO ") + c.table + " VALUES (" + std::to_string(id) + ", " +
                    values.substr(0, comma) + ");\n";
            values = comma == std::string::npos ? "" : values.substr(comma + 2);
        }
    }
    MakePdv(live, reference);
    std::vector<std::string> programEnv = {std::string("ASAN_OPTIONS=") + testsupport::kSanitizerOptions};
    for (const std::string& e : testsupport::Engine().ProgramEnv()) programEnv.push_back(e);
    const auto diff = testsupport::RunProcess({ATUALIZA_BIN_DIR "/fbschema", "diff",
                                               testsupport::Engine().Dsn(pdvReference().string()),
                                               testsupport::Engine().Dsn(pdvLive().string())},
                                              programEnv);
    ASSERT_EQ(diff.exitCode, 0) << diff.err;

    const RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string warning =
            std::string("column ") + c.table + ".V " + c.from + " -> " + c.to + ": " + c.what;
        const std::string rows =
            c.changing == 1 ? "1 row holds" : std::to_string(c.changing) + " rows hold";
        EXPECT_THAT(diff.out, HasSubstr("/* Warning: " + warning + "; " + rows + " a value that changes */\n"))
            << diff.out;
        EXPECT_THAT(text, HasSubstr("] : Warning: " + warning + "; " + rows + " a value that changes"));
        EXPECT_EQ(testsupport::Rows(pdvLive().string(), std::string("SELECT 'n=' || COUNT(*) FROM ") + c.table),
                  "n=" + std::to_string(Count(c.rows, ", ") + 1) + "\n")
            << "every row stays";
    }
}

// A key without a name is logged by its table and columns.
TEST_F(StatementSafety, AnUnnamedKeyIsLoggedByItsTableAndColumns) {
    MakePdv(kShop, "CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));");
    env = "ATUALIZA_SAFETY_COPY=0";
    const RunResult r = Run({"-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(log().string());
    EXPECT_THAT(text, HasSubstr("< Exec SQL >: CLIENTES PRIMARY KEY (ID): create")) << text;
    EXPECT_THAT(text, ::testing::Not(HasSubstr("< Exec SQL >: : ")));
}
