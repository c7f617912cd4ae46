// What the executor does when a statement fails for a reason that passes: a
// lost connection is opened again and the statement sent again; an object
// another attachment holds is waited for, within the time allowed. A
// connection that fails on cue stands for the server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/access/DBCConnection.h"
#include "engine/exec/SQLExec.h"

using namespace dbc;
using ::testing::HasSubstr;

namespace {

using Cause = db::TErrorCause;

// Fails each text with the causes listed for it, one per try, then runs it.
// A lost connection stays lost until it is opened again; opening fails while
// the server is down.
class CuedConnection : public TDBCCustomConnection {
public:
    std::map<std::string, std::vector<Cause>> failures;
    std::vector<std::string> ran;
    int opened = 0;
    bool serverDown = false;

    bool GetConnected() const override { return fOpen; }
    void SetConnected(bool value) override {
        if (value && serverDown) return DoErrorMessage("server down");
        if (value && !fOpen) ++opened;
        fOpen = value;
        fLost = false;
    }
    std::unique_ptr<TDBCQuery> CreateQuery(TComponent* owner) override;
    void Run(const std::string& text) {
        if (fLost) throw db::EDatabaseError("Error writing data to the connection", -902, 0, Cause::ConnectionLost);
        std::vector<Cause>& left = failures[text];
        if (!left.empty()) {
            const Cause c = left.front();
            left.erase(left.begin());
            fLost = c == Cause::ConnectionLost;
            throw db::EDatabaseError(c == Cause::ConnectionLost ? "Error reading data from the connection"
                                     : c == Cause::ObjectInUse  ? "object TABLE \"T\" is in use"
                                                                : "Table B already exists",
                                     -901, 0, c);
        }
        ran.push_back(text);
    }

private:
    bool fOpen = false;
    bool fLost = false;
};

class CuedQuery : public TDBCQuery {
public:
    CuedQuery(TComponent* owner, CuedConnection& c) : TDBCQuery(owner), fConn(c) {}
    void ExecSQL() override { fConn.Run(JoinLines(SQL(), "\n")); }

private:
    static std::string JoinLines(const std::vector<std::string>& lines, const char* sep) {
        std::string s;
        for (const std::string& l : lines) s += (s.empty() ? "" : sep) + l;
        return s;
    }
    CuedConnection& fConn;
};

std::unique_ptr<TDBCQuery> CuedConnection::CreateQuery(TComponent* owner) {
    return std::make_unique<CuedQuery>(owner, *this);
}

struct RetryCase {
    const char* name;
    std::vector<Cause> failuresOfB;
    int inUseSeconds;
    bool serverStaysDown;
    // What the run shows: the errors counted, the texts that ran, the
    // connections opened, and lines the log holds.
    int errors;
    std::vector<std::string> ran;
    int opened;
    std::vector<std::string> logged;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class StatementRetry : public ::testing::TestWithParam<RetryCase> {};

}  // namespace

TEST_P(StatementRetry, FailuresThatPassAreTriedAgain) {
    const RetryCase& c = GetParam();
    CuedConnection conn;
    conn.failures["CREATE TABLE B (X INTEGER)"] = c.failuresOfB;
    TIBSQLExec exec;
    exec.SetDBCConnection(&conn);
    exec.InUseSeconds = c.inUseSeconds;
    exec.ReconnectSeconds = 0;
    std::string log;
    exec.OnLogNextLine = [&](TObject*, const std::string& t) { log += t + "\n"; };
    exec.OnErrorMessage = [&](TObject*, const std::string& t) { log += "ERROR " + t + "\n"; };
    conn.OnErrorMessage = exec.OnErrorMessage;
    exec.OnBeforeStatementExecute = [&](TObject*, int i) {
        if (i == 1) conn.serverDown = c.serverStaysDown;
    };
    for (const char* name : {"A", "B", "C"})
        exec.Add(std::string("CREATE TABLE ") + name + " (X INTEGER)", stStatement, name, dboTable, odbCreate, "", "");

    EXPECT_EQ(exec.ExecuteScript(), c.errors == 0) << log;
    EXPECT_EQ(exec.Errors, c.errors) << log;
    std::vector<std::string> ran;
    for (const std::string& t : conn.ran) ran.push_back(t.substr(13, 1));
    EXPECT_EQ(ran, c.ran) << log;
    EXPECT_EQ(conn.opened, c.opened) << log;
    for (const std::string& line : c.logged) EXPECT_THAT(log, HasSubstr(line));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementRetry,
    ::testing::Values(
        RetryCase{"LostConnectionIsOpenedAgainAndTheStatementSentAgain",
                  {Cause::ConnectionLost},
                  30,
                  false,
                  0,
                  {"A", "B", "C"},
                  2,
                  {"< Exec SQL >: B: create\nConnection lost: Error reading data from the connection\nReConnect...\n"}},
        // Without the server the rest of the script cannot run: one failure,
        // and the statements left are named as not run.
        RetryCase{"LostConnectionThatCannotBeReopenedStopsTheScript",
                  {Cause::ConnectionLost},
                  30,
                  true,
                  1,
                  {"A"},
                  1,
                  {"ERROR Error reading data from the connection (the database could not be reopened)",
                   "< Execution stopped: the database could not be reopened; 1 statements not run >"}},
        // A statement the server goes down with every time is not sent forever.
        RetryCase{"StatementThatAlwaysLosesTheConnectionFailsAfterAFewTries",
                  std::vector<Cause>(10, Cause::ConnectionLost),
                  30,
                  false,
                  1,
                  {"A", "C"},
                  5,
                  {"ERROR Error reading data from the connection"}},
        RetryCase{"ObjectInUseIsWaitedForWithGrowingWaits",
                  {Cause::ObjectInUse, Cause::ObjectInUse},
                  30,
                  false,
                  0,
                  {"A", "B", "C"},
                  1,
                  {"Object in use, trying again in 1 s: object TABLE \"T\" is in use\n"
                   "Object in use, trying again in 2 s: object TABLE \"T\" is in use\n"}},
        RetryCase{"ObjectStillInUseWhenTheTimeIsUpFails",
                  std::vector<Cause>(10, Cause::ObjectInUse),
                  2,
                  false,
                  1,
                  {"A", "C"},
                  1,
                  {"Object in use, trying again in 1 s", "Object in use, trying again in 1 s",
                   "ERROR object TABLE \"T\" is in use (still in use after 2 s)"}},
        RetryCase{"OtherFailuresAreNotTriedAgain", {Cause::Other}, 30, false, 1, {"A", "C"}, 1,
                  {"ERROR Table B already exists\n< Exec SQL >: C: create"}}),
    [](const ::testing::TestParamInfo<RetryCase>& i) { return std::string(i.param.name); });
