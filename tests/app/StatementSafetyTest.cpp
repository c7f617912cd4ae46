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
