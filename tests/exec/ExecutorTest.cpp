// The Firebird script executor on a real database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/access/DBCConnectionZEOS.h"
#include "engine/exec/SQLExec.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

using namespace dbc;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each test gets a new database with one table T and one row. The executor reaches it through the
// adapter and zconn, and the callbacks collect what both report, so that a test can compare the
// exact lines and their order.
class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("live.fdb");
        testsupport::CreateTestDatabase(path, "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20));"
                                              "INSERT INTO T VALUES (1, 'Ação');");
        zconn.Database = testsupport::Engine().Dsn(path);
        zconn.User = testsupport::kDbUser;
        zconn.Password = testsupport::kDbPassword;
        zconn.ReadOnly = true;  // as the updater configures it: must not stop the update
        adapter.SetConnection(&zconn);
        exec.Name = "SQLExec";
        exec.SetDBCConnection(&adapter);
        exec.OnLogNextLine = [this](TObject*, const std::string& t) { log.push_back(t); };
        exec.OnErrorMessage = [this](TObject*, const std::string& t) { errors.push_back(t); };
        exec.OnProgressUpdate = [this](TObject*, int v, int m) { progress.emplace_back(v, m); };
        // Executor and adapter report into the same list, so a failure announced by both would
        // show up as two entries.
        adapter.OnErrorMessage = [this](TObject*, const std::string& t) { errors.push_back(t); };
    }
    // The defaults describe the creation of a table. Name, kind and operation make up the log
    // line, and the returned statement lets a test set further fields such as OwnName before the
    // run.
    TStatement* Add(const std::string& text, const std::string& name = "X", TStatType typ = stStatement,
                    TDbObject kind = dboTable, TDbOperation op = odbCreate) {
        return exec.Add(text, typ, name, kind, op, "", "");
    }
    // Reads over a connection of its own, so it sees only what the script has committed and leaves
    // the state of zconn alone.
    std::string Query(const std::string& sql) {
        zeos::TZConnection c;
        c.Database = testsupport::Engine().Dsn(path);
        c.User = testsupport::kDbUser;
        c.Password = testsupport::kDbPassword;
        c.Connect();
        zeos::TZQuery q;
        q.SetConnection(&c);
        q.SetSQLText(sql);
        q.Open();
        // The end of the result is tested before the field is touched. No row, a null and an empty
        // string give three different answers, which the test of cleared descriptions relies on.
        std::string r = q.Eof() ? "<none>" : (q.Fields().Items(0)->IsNull() ? "<null>" : q.Fields().Items(0)->AsString());
        q.Close();
        c.Disconnect();
        return r;
    }

    // Members are destroyed in reverse order: the executor goes before the adapter, the adapter
    // before its connection, and the directory with the database file last.
    testsupport::TempDir dir;
    std::string path;
    zeos::TZConnection zconn;
    TDBCConnectionZEOS adapter;
    TIBSQLExec exec;
    std::vector<std::string> log, errors;
    std::vector<std::pair<int, int>> progress;
};

}  // namespace

TEST_F(ExecutorTest, AFailedStatementIsCountedAndTheRestStillRuns) {
    Add("CREATE TABLE A (X INTEGER)", "A");
    Add("CREATE TABLE T (X INTEGER)", "T");  // exists already
    // Creating a field is a change to its table, so with OwnName set the log names the table first
    // and says alter: "T (B): alter".
    Add("ALTER TABLE T ADD B INTEGER", "B", stStatement, dboField, odbCreate)->OwnName = "T";
    EXPECT_FALSE(exec.ExecuteScript());
    EXPECT_THAT(log, ElementsAre("Updating target database...", "< Exec SQL >: A: create",
                                 "< Exec SQL >: T: create", "< Exec SQL >: T (B): alter",
                                 "< Script executed: 1 errors... >"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("T"));
    // The message is also kept at the failed statement itself, which is the second one, index 1.
    EXPECT_EQ(exec.GetStatement(1)->ErrMsg, errors[0]);
    EXPECT_EQ(exec.Errors, 1);
    EXPECT_FALSE(zconn.Connected()) << "closed again, as it was before the script";
    // The column exists only if the statement after the failed one was run and committed.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' AND RDB$FIELD_NAME = 'B'"),
              "1");
    EXPECT_EQ(Query("SELECT NAME FROM T"), "Ação") << "rows stay";
    // Progress counts from zero: three statements give positions 0 to 2 with a maximum of 2.
    EXPECT_EQ(progress.front(), std::make_pair(0, 2));
    EXPECT_EQ(progress.back(), std::make_pair(2, 2));
}

TEST_F(ExecutorTest, EmptyScriptMissingConnectionAndBreakOnError) {
    // An empty script counts as success and says so in the log, but reports no progress.
    EXPECT_TRUE(exec.ExecuteScript());
    EXPECT_THAT(log, ElementsAre("Update script is empty."));
    EXPECT_TRUE(progress.empty());

    TIBSQLExec lonely;
    lonely.Name = "Lonely";
    std::vector<std::string> e;
    lonely.OnErrorMessage = [&](TObject*, const std::string& t) { e.push_back(t); };
    lonely.Add("CREATE TABLE Z (A INTEGER)", stStatement, "Z", dboTable, odbCreate, "", "");
    EXPECT_FALSE(lonely.ExecuteScript());
    EXPECT_THAT(e, ElementsAre("TIBSQLExec(Lonely): Connection property not assigned."));

    // The first run left its line in the log, and the exact comparison below would fail on it.
    log.clear();
    exec.BreakOnError = true;
    Add("CREATE TABLE T (X INTEGER)", "T");
    Add("CREATE TABLE NEVER (X INTEGER)", "NEVER");
    EXPECT_FALSE(exec.ExecuteScript());
    // The closing summary is written even when the run breaks off, and NEVER does not appear at
    // all.
    EXPECT_THAT(log, ElementsAre("Updating target database...", "< Exec SQL >: T: create", "< Break on Error! >",
                                 "< Script executed: 1 errors... >"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NEVER'"), "0");
}

TEST_F(ExecutorTest, ClientSettingsReconnectAndOneStatementProgress) {
    // SET NAMES and SET AUTODDL are commands of the isql client that the server does not accept as
    // SQL. A run without errors shows that the executor deals with them itself.
    exec.Add("SET NAMES WIN1252", stSetNames, "win1252", dboUnknown, odbUnknown, "", "");
    exec.Add("SET AUTODDL ON", stSet, "", dboUnknown, odbUnknown, "", "");
    exec.AddReConnect();
    Add("CREATE TABLE B (X INTEGER)", "B");
    exec.AddComment("/* done */");
    EXPECT_TRUE(exec.ExecuteScript());
    EXPECT_EQ(exec.IBServerOptions().DBCharSet(), "WIN1252");
    EXPECT_THAT(log, ::testing::Contains("ReConnect..."));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'B'"), "1");

    TIBSQLExec one;
    one.SetDBCConnection(&adapter);
    std::vector<std::pair<int, int>> p;
    one.OnProgressUpdate = [&](TObject*, int v, int m) { p.emplace_back(v, m); };
    one.Add("CREATE TABLE C1 (X INTEGER)", stStatement, "C1", dboTable, odbCreate, "", "");
    EXPECT_TRUE(one.ExecuteScript());
    // With one statement the maximum is its index, 0, so both reports are (0, 0). A listener that
    // divides by the maximum has to expect zero.
    EXPECT_THAT(p, ElementsAre(std::make_pair(0, 0), std::make_pair(0, 0)));
}

// The adapter reports a failed connect and does not raise: a reconnect that
// cannot reopen the database within its time fails, and the statements after
// it are not tried against a database they cannot reach.
TEST_F(ExecutorTest, AFailedReconnectStopsTheScript) {
    Add("CREATE TABLE A (X INTEGER)", "A");
    exec.AddReConnect();
    Add("CREATE TABLE B (X INTEGER)", "B");
    // With no time to wait, the first failed attempt is final.
    exec.ReconnectSeconds = 0;
    // Index 1 is the reconnect. Changing the path just before it lets table A be created in the
    // real database and makes only the reopening fail.
    exec.OnBeforeStatementExecute = [this](TObject*, int i) {
        if (i == 1) zconn.Database = testsupport::Engine().Dsn(dir.file("gone.fdb"));
    };
    EXPECT_FALSE(exec.ExecuteScript());
    EXPECT_THAT(errors, ::testing::Contains("ReConnect failed."));
    // The reconnect is the one error. Statement B is reported as not run and is not counted as
    // failed.
    EXPECT_EQ(exec.Errors, 1);
    EXPECT_THAT(log, ::testing::Contains("< Execution stopped: the database could not be reopened; 1 statements not run >"));
    EXPECT_EQ(log.back(), "< Script executed: 1 errors... >");
}

// Another program that held the database for a moment lets it go again: the
// reconnect tries until it can, and the script goes on.
TEST_F(ExecutorTest, AReconnectWaitsForTheDatabaseToComeBack) {
    exec.AddReConnect();
    Add("CREATE TABLE B (X INTEGER)", "B");
    // This is an upper limit, long enough for at least a second attempt after the first one fails.
    exec.ReconnectSeconds = 10;
    exec.OnBeforeStatementExecute = [this](TObject*, int i) {
        if (i == 0) zconn.Database = testsupport::Engine().Dsn(dir.file("gone.fdb"));
    };
    // Replaces the fixture's handler: the first failed connect puts the right path back, so a
    // later attempt succeeds.
    adapter.OnErrorMessage = [this](TObject*, const std::string&) { zconn.Database = testsupport::Engine().Dsn(path); };
    // Success here means that failed attempts do not count as errors once the database has been
    // reopened.
    EXPECT_TRUE(exec.ExecuteScript());
    EXPECT_THAT(log, ::testing::Contains("ReConnect failed, trying again..."));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'B'"), "1");
}

TEST_F(ExecutorTest, DescriptionsBySystemTableAndByComment) {
    const std::string stored =
        "SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' AND RDB$FIELD_NAME = 'NAME'";
    // The text ends in dots and is not valid SQL. Where the run succeeds, the executor must have
    // stored the Description field by itself, using the column name and its table, and not have
    // sent this text.
    TStatement* st = exec.Add("UPDATE RDB$RELATION_FIELDS ...", stDescription, "NAME", dboField, odbDescription, "T", "");
    st->Description = "it's a name";
    if (testsupport::EngineHas(30)) {
        // Firebird 3 refuses direct updates of system tables: the statement
        // fails, is logged and counted, and the script goes on.
        EXPECT_FALSE(exec.ExecuteScript());
        EXPECT_THAT(log, ::testing::Contains("<Update Description>"));
        EXPECT_EQ(exec.Errors, 1);
    } else {
        EXPECT_TRUE(exec.ExecuteScript());
        EXPECT_EQ(Query(stored), "it's a name");
        // No description is none at all, not an empty one.
        st->Description.clear();
        // Running the script does not disable its statements, so the same one runs again, now with
        // an empty description that has to be stored as null.
        EXPECT_TRUE(exec.ExecuteScript());
        EXPECT_EQ(Query(stored), "<null>");
    }

    // Without this the old statement would run again and fail on Firebird 3. An error counted in
    // the earlier run must not make the next one fail either.
    exec.Clear();
    // COMMENT ON is also accepted by Firebird 3, so this part expects the same result on every
    // engine. The quote is doubled in the SQL text but single in Description.
    exec.IBServerOptions().IBCompareOptions.UpdateDescriptionMode = udComment;
    TStatement* c = exec.Add("COMMENT ON COLUMN T.NAME IS\r\n'it''s a name'", stDescription, "NAME", dboField,
                             odbDescription, "T", "");
    c->Description = "it's a name";
    EXPECT_TRUE(exec.ExecuteScript());
    EXPECT_EQ(Query(stored), "it's a name");
}

TEST_F(ExecutorTest, StatementOnItsOwnIsDisabledAfterwards) {
    TStatement* st = Add("CREATE TABLE SOLO (X INTEGER)", "SOLO");
    // A script opens the connection it needs, but here the single statement runs on one that the
    // test has opened.
    adapter.SetConnected(true);
    exec.ExecuteStatement(st);
    EXPECT_TRUE(st->Disabled);
    adapter.SetConnected(false);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SOLO'"), "1");
    log.clear();
    // The table exists by now, so running the statement again would be an error. The script
    // succeeds because a disabled statement is skipped, and the log says so.
    EXPECT_TRUE(exec.ExecuteScript());
    EXPECT_THAT(log, ::testing::Contains("< Skipping statement >: SOLO: create"));
}

// The script keeps an idle snapshot open while it runs, also after a
// reconnect; each statement still sees what the ones before it committed, and
// a connection open before the script is left without it.
TEST_F(ExecutorTest, TheSnapshotKeptWhileTheScriptRunsEndsWithIt) {
    // Isolation mode 1 is Firebird's snapshot mode, and CURRENT_CONNECTION limits the count to the
    // connection that asks. Transactions of other connections to the same database do not disturb
    // it.
    const std::string heldSnapshots =
        "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION AND MON$ISOLATION_MODE = 1";
    adapter.SetConnected(true);
    Add("CREATE TABLE A (X INTEGER)", "A");
    Add("ALTER TABLE A ADD Y INTEGER", "Y", stStatement, dboField, odbCreate)->OwnName = "A";
    Add("CREATE INDEX IX_A_Y ON A (Y)", "IX_A_Y", stStatement, dboIndex, odbCreate);
    exec.AddReConnect();
    // The count is taken inside the script's own connection and stored in X, since no other
    // connection could ask for it. A result of 1 also means that the statement's own transaction
    // is not a snapshot, or X would be 2.
    exec.Add("INSERT INTO A (X) " + heldSnapshots, stInsert, "A", dboTable, odbInsert, "", "");
    EXPECT_TRUE(exec.ExecuteScript()) << ::testing::PrintToString(errors);
    EXPECT_EQ(Query("SELECT X FROM A"), "1") << "held after the reconnect";
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_A_Y'"), "1");
    // The connection was open before the script, so it must still be open, unlike one that the
    // script opened for itself.
    ASSERT_TRUE(zconn.Connected());
    // Query would use a new connection and could not see a snapshot left behind on this one, so
    // the question is put through zconn.
    zeos::TZQuery q;
    q.SetConnection(&zconn);
    q.SetSQLText(heldSnapshots);
    q.Open();
    EXPECT_EQ(q.Fields().Items(0)->AsString(), "0");
    q.Close();
    adapter.SetConnected(false);
}

TEST(ParseConnect, ValuesByPositionAndNoPasswordInTheLog) {
    struct Case {
        const char* text;
        const char* db;
        const char* user;
        const char* password;
        const char* role;
    } cases[] = {
        {"CONNECT 'C:\\DB\\X.FDB' USER 'SYSDBA' PASSWORD 'secret' ROLE 'R1'", "C:\\DB\\X.FDB", "SYSDBA", "secret", "R1"},
        {"connect '/db/y.fdb'", "/db/y.fdb", "", "", ""},
        {"CONNECT 'x.fdb' USER 'U' ROLE 'R'", "x.fdb", "U", "R", ""},
    };
    // The quoted values are assigned in the order database, user, password, role, whatever keyword
    // stands before them. In the last case 'R' is the third value and so becomes the password,
    // while the role stays empty.
    for (const Case& c : cases) {
        TIBSQLExec exec;
        exec.ParseConnect(c.text);
        EXPECT_EQ(exec.ConnectionOptions().DatabaseName, c.db) << c.text;
        EXPECT_EQ(exec.ConnectionOptions().UserName, c.user) << c.text;
        EXPECT_EQ(exec.ConnectionOptions().Password, c.password) << c.text;
        EXPECT_EQ(exec.ConnectionOptions().RoleName, c.role) << c.text;
    }

    testsupport::TempDir dir;
    zeos::TZConnection z;
    // The file is never created, so connecting fails and the error messages are searched for the
    // password as well.
    z.Database = testsupport::Engine().Dsn(dir.file("missing.fdb"));
    TDBCConnectionZEOS adapter;
    adapter.SetConnection(&z);
    TIBSQLExec exec;
    exec.SetDBCConnection(&adapter);
    std::string all;
    exec.OnLogNextLine = [&](TObject*, const std::string& t) { all += t + "\n"; };
    exec.OnErrorMessage = [&](TObject*, const std::string& t) { all += t + "\n"; };
    // Must follow the assignment above. It brings the adapter's own messages into the searched
    // text.
    adapter.OnErrorMessage = exec.OnErrorMessage;
    exec.Add("CONNECT 'x.fdb' USER 'SYSDBA' PASSWORD 'S3cr3t!'", stConnect, "", dboUnknown, odbUnknown, "", "");
    exec.Add("CREATE TABLE T (A INTEGER)", stStatement, "T", dboTable, odbCreate, "", "");
    // The result is of no interest here, only the text that the run leaves behind.
    exec.ExecuteScript();
    EXPECT_THAT(all, HasSubstr("Connect: \"x.fdb\""));
    EXPECT_THAT(all, HasSubstr("Disconnected from database..."));
    EXPECT_THAT(all, ::testing::Not(HasSubstr("S3cr3t!")));
}

// Before a statement that changes values a column holds, the log says how
// many rows hold one that changes, and so does the script written after the
// run. A value the count cannot convert (too large for the new type) leaves
// the rows uncounted, said as such: the statement still runs, and the count
// is no failure of the run.
TEST_F(ExecutorTest, ValueLossesAreCountedBeforeTheirStatement) {
    Add("CREATE TABLE V (D DOUBLE PRECISION, N NUMERIC(15,4))", "V");
    // Of the N values 1.2345, 2 and 1.5 only the first changes at two decimals, to 1.23, so the
    // count is 1. In D, 3e15 is beyond the INTEGER limit of 2147483647, so the cast in the count
    // fails for the whole query.
    for (const char* row : {"1.5, 1.2345", "2, 2", "3e15, 1.5"})
        exec.Add(std::string("INSERT INTO V VALUES (") + row + ")", stInsert, "V", dboTable, odbInsert, "", "");
    // The statement only sets a comment, so the column keeps its type and values. The warning
    // comes from the loss attached to the statement, whose query casts to the new type and back
    // and counts the rows that differ.
    TStatement* rounded = Add("COMMENT ON COLUMN V.N IS 'rounded'", "N", stStatement, dboField, odbAlter);
    rounded->OwnName = "V";
    exec.AddValueLoss(rounded, {"V.N", "NUMERIC(15,4) -> NUMERIC(15,2)", "values are rounded to 2 decimals",
                                "SELECT COUNT(*) FROM V WHERE N IS DISTINCT FROM CAST(CAST(N AS NUMERIC(15,2)) AS "
                                "NUMERIC(15,4))"});
    TStatement* whole = Add("COMMENT ON COLUMN V.D IS 'whole'", "D", stStatement, dboField, odbAlter);
    whole->OwnName = "V";
    exec.AddValueLoss(whole, {"V.D", "DOUBLE PRECISION -> INTEGER", "values are rounded to whole numbers",
                              "SELECT COUNT(*) FROM V WHERE D IS DISTINCT FROM CAST(CAST(D AS INTEGER) AS DOUBLE "
                              "PRECISION)"});

    EXPECT_TRUE(exec.ExecuteScript()) << ::testing::PrintToString(errors);
    // A line that is not in the log gives log.size(), so a missing warning cannot pass as the line
    // that follows its statement.
    const auto at = [this](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    const std::string counted =
        "Warning: column V.N NUMERIC(15,4) -> NUMERIC(15,2): values are rounded to 2 decimals; 1 row holds a value "
        "that changes";
    EXPECT_EQ(at(counted), at("< Exec SQL >: V (N): alter") + 1) << ::testing::PrintToString(log);
    // Only the start of the line is compared, because the reason after it is the database's own
    // error text.
    const auto uncounted = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("Warning: column V.D DOUBLE PRECISION -> INTEGER: values are rounded to whole numbers; the rows "
                       "could not be counted: ",
                       0) == 0;
    });
    EXPECT_NE(uncounted, log.end()) << ::testing::PrintToString(log);
    EXPECT_EQ(exec.Errors, 0);
    // The description proves that the statement ran although its rows could not be counted.
    EXPECT_EQ(Query("SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'D'"), "whole");

    std::vector<std::string> script;
    // Taken after the run, since the number of rows is not known before it.
    exec.GetScript(script, false);
    EXPECT_THAT(script, ::testing::Contains("/* " + counted + " */"));
}
