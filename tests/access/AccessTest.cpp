// The engine's connection interface and its adapter over the access components.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/access/DBCConnection.h"
#include "engine/access/DBCConnectionZEOS.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

using namespace dbc;
using testsupport::TempDir;

// Walks a table of connection options through one base connection per row. For dbInterBase, ptTCP
// and ptLocal put "host/port:" before the path, port 0 drops the "/port" part, ptNamedPipe gives
// "\\host\" and ptSPX "host@". An empty host, or a database type of dbMSSQL, leaves the bare path
// even though a port is set.
TEST(AccessConnectionString, InterBaseHostsQualifyTheDatabaseByProtocol) {
    struct Case {
        TDatabaseType db;
        const char* host;
        TDBCProtocol protocol;
        int port;
        const char* expected;
    } cases[] = {
        {dbInterBase, "srv", ptTCP, 3050, "srv/3050:C:\\DB\\X.FDB"},
        {dbInterBase, "srv", ptLocal, 3051, "srv/3051:C:\\DB\\X.FDB"},
        {dbInterBase, "srv", ptTCP, 0, "srv:C:\\DB\\X.FDB"},
        {dbInterBase, "srv", ptNamedPipe, 3050, "\\\\srv\\C:\\DB\\X.FDB"},
        {dbInterBase, "srv", ptSPX, 0, "srv@C:\\DB\\X.FDB"},
        {dbInterBase, "", ptTCP, 3050, "C:\\DB\\X.FDB"},
        {dbMSSQL, "srv", ptTCP, 3050, "C:\\DB\\X.FDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TDBCCustomConnection conn;
        conn.SetDatabaseType(c.db);
        conn.ConnectionOptions().DatabaseName = "C:\\DB\\X.FDB";
        conn.ConnectionOptions().HostName = c.host;
        conn.ConnectionOptions().Protocol = c.protocol;
        conn.ConnectionOptions().Port = c.port;
        EXPECT_EQ(conn.DBConnectionString(), c.expected);
    }
}

// The base class can be created on its own. Its CreateDatabase returns false and reports through
// OnErrorMessage with the connection as sender, CreateQuery returns null, and SetConnected(true)
// raises nothing but leaves Connected false. Callers therefore have to check results instead of
// waiting for an exception.
TEST(AccessBase, DefaultsReportWhatIsNotImplemented) {
    TDBCCustomConnection conn;
    std::vector<std::string> errors;
    conn.OnErrorMessage = [&](TObject* sender, const std::string& text) {
        EXPECT_EQ(sender, &conn);
        errors.push_back(text);
    };
    EXPECT_FALSE(conn.CreateDatabase());
    // The class name in parentheses is part of the expected text, so renaming the class or
    // rewording the message breaks this line.
    EXPECT_EQ(errors, std::vector<std::string>{"CREATE DATABASE not implemented (TDBCCustomConnection)."});
    EXPECT_EQ(conn.CreateQuery(), nullptr);
    conn.SetConnected(true);
    EXPECT_FALSE(conn.Connected());

    // Without a handler the text still reaches the user.
    conn.OnErrorMessage = nullptr;
    // Capturing has to start before DoErrorMessage runs; GetCapturedStderr then ends it and
    // returns the text.
    testing::internal::CaptureStderr();
    conn.DoErrorMessage("boom");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
}

// Copies through AssignTo, called on the source with the destination as argument. It covers both
// type settings, the connection options and the nested database options inside the server options.
TEST(AccessBase, AssignCopiesTypesAndOptions) {
    TDBCCustomConnection src, dst;
    src.SetDatabaseType(dbInterBase);
    src.SetConnectionType(cnZEOS);
    src.ConnectionOptions().DatabaseName = "X.FDB";
    src.ConnectionOptions().Port = 3050;
    src.IBServerOptions().SetDBCharSet("win1252");
    src.IBServerOptions().IBDatabaseOptions.PageSize = 8192;
    src.AssignTo(dst);
    EXPECT_EQ(dst.DatabaseType(), dbInterBase);
    EXPECT_EQ(dst.ConnectionType(), cnZEOS);
    EXPECT_EQ(dst.ConnectionOptions().DatabaseName, "X.FDB");
    EXPECT_EQ(dst.ConnectionOptions().Port, 3050);
    // The name was given as "win1252" and reads back in upper case, so code comparing character
    // set names should expect capitals.
    EXPECT_EQ(dst.IBServerOptions().DBCharSet(), "WIN1252");
    EXPECT_EQ(dst.IBServerOptions().IBDatabaseOptions.PageSize, 8192);
    // Owned copies, not shared objects.
    src.ConnectionOptions().DatabaseName = "Y.FDB";
    EXPECT_EQ(dst.ConnectionOptions().DatabaseName, "X.FDB");
}

namespace {

// Fixture with one database file for the whole suite, but a new access connection, adapter and log
// for each test. The handlers append to the log in the order they fire, which lets a test compare
// a whole sequence of events at once.
class AccessAdapter : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The two rows are shared, so a test that
    // changed them would affect those running after it.
    static void SetUpTestSuite() {
        sDir = new TempDir;
        sPath = sDir->file("adapter.fdb");
        testsupport::CreateTestDatabase(sPath,
                                        "CREATE TABLE T (ID INTEGER, NAME VARCHAR(10));"
                                        "INSERT INTO T VALUES (1, 'um');"
                                        "INSERT INTO T VALUES (2, 'dois');");
    }
    static void TearDownTestSuite() {
        delete sDir;
        sDir = nullptr;
    }
    void SetUp() override {
        zconn = std::make_unique<zeos::TZConnection>();
        zconn->Database = testsupport::Engine().Dsn(sPath);
        zconn->User = testsupport::kDbUser;
        zconn->Password = testsupport::kDbPassword;
        // The component name shows up in the adapter's own error texts, as in
        // "TDBCConnectionZEOS(TargetConn): ...".
        adapter.Name = "TargetConn";
        adapter.SetConnection(zconn.get());
        adapter.OnBeforeConnect = [this](TObject*) { log.push_back("before connect"); };
        adapter.OnAfterConnect = [this](TObject*) { log.push_back("after connect"); };
        adapter.OnBeforeDisconnect = [this](TObject*) { log.push_back("before disconnect"); };
        adapter.OnAfterDisconnect = [this](TObject*) { log.push_back("after disconnect"); };
        adapter.OnErrorMessage = [this](TObject*, const std::string& text) { log.push_back("error: " + text); };
    }
    static TempDir* sDir;
    static std::string sPath;
    std::unique_ptr<zeos::TZConnection> zconn;
    TDBCConnectionZEOS adapter;
    std::vector<std::string> log;
};
// Static members need a definition outside the class. The pointer stays null until SetUpTestSuite
// creates the directory.
TempDir* AccessAdapter::sDir = nullptr;
std::string AccessAdapter::sPath;

}  // namespace

TEST_F(AccessAdapter, IdentifiesItselfAsTheZeosAdapter) {
    EXPECT_EQ(adapter.ConnectionType(), cnZEOS);
    // The adapter starts as dbMySQL whatever engine the connection talks to, so a test that needs
    // InterBase behaviour sets the type itself.
    EXPECT_EQ(adapter.DatabaseType(), dbMySQL);
    EXPECT_EQ(adapter.SupportedDatabases(), (TDatabaseSetType{dbInterBase, dbSybaseASA, dbMySQL, dbOracle, dbMSSQL}));
    EXPECT_FALSE(adapter.InTransaction());
}

// Connecting copies what the access connection read from the database into the adapter's
// IBServerOptions. TestConnectInfo then formats those values as text lines ending in CR LF.
TEST_F(AccessAdapter, ConnectFillsTheServerOptionsAndDisconnectNotifies) {
    adapter.SetConnected(true);
    ASSERT_TRUE(adapter.Connected());
    adapter.SetConnected(true);  // already connected: nothing happens
    const TIBDatabaseOptions& d = adapter.IBServerOptions().IBDatabaseOptions;
    EXPECT_GE(d.ODSMajorVersion, 11);
    EXPECT_EQ(d.PageSize, 16384);
    EXPECT_EQ(d.DBSQLDialect, 3);
    EXPECT_EQ(adapter.IBServerOptions().SQLDialect, 3);
    EXPECT_NE(d.ServerVersion.find("Firebird"), std::string::npos);

    adapter.SetDatabaseType(dbInterBase);
    // The report prints this option, not the Database string of the access connection, which is
    // why a short name can be expected below.
    adapter.ConnectionOptions().DatabaseName = "adapter.fdb";
    std::string info = adapter.TestConnectInfo();
    // Through a server the first line adds how the client reached it.
    EXPECT_EQ(info.rfind(d.ServerVersion, 0), 0u) << info;
    EXPECT_NE(info.find("\r\nDatabase name : adapter.fdb\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\r\nSQL Dialect   : 3\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\r\nPage size     : 16384\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\r\nRead-only     : False\r\n"), std::string::npos) << info;
    // The size is pages times 16 because a page of 16384 bytes is 16 Kb; 100 buffers would print
    // as "100 pages (1600 Kb)". The comparison with the tail of the report also requires this line
    // to come last, with its line break.
    const std::string buffers = "Buffers       : " + std::to_string(d.NumBuffers) + " pages (" +
                                std::to_string(d.NumBuffers * 16) + " Kb)\r\n";
    EXPECT_EQ(info.substr(info.size() - buffers.size()), buffers) << info;

    adapter.SetConnected(false);
    EXPECT_FALSE(adapter.Connected());
    EXPECT_EQ(adapter.TestConnectInfo(), "");
    // Four entries in all: the second SetConnected(true) fired no events.
    EXPECT_EQ(log, (std::vector<std::string>{"before connect", "after connect", "before disconnect",
                                             "after disconnect"}));
}

// SetConnected turns the exception of the access connection into one OnErrorMessage call and
// leaves the adapter closed, whereas ReConnect lets it through to the caller.
TEST_F(AccessAdapter, FailedConnectReportsOnceAndDoesNotRaise) {
    zconn->Database = testsupport::Engine().Dsn(sDir->file("missing.fdb"));
    EXPECT_NO_THROW(adapter.SetConnected(true));
    EXPECT_FALSE(adapter.Connected());
    // An ASSERT, because the lines below index the log and must not run on a shorter one. Two
    // entries also mean that "after connect" did not fire.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "before connect");
    EXPECT_EQ(log[1].rfind("error: ", 0), 0u);
    EXPECT_NE(log[1].find("missing.fdb"), std::string::npos) << log[1];
}

// The access connection is destroyed while the adapter and one of its queries still exist. The
// adapter must drop its pointer at that moment, or the calls below would reach a freed object.
TEST_F(AccessAdapter, FreeingTheAccessConnectionClearsTheReference) {
    adapter.SetConnected(true);
    auto q = adapter.CreateQuery();
    zconn.reset();
    EXPECT_EQ(adapter.Connection(), nullptr);
    EXPECT_FALSE(adapter.Connected());
    // Drops the entries of the first connect and anything logged during the release, so that only
    // the next attempt is compared.
    log.clear();
    adapter.SetConnected(true);
    // The before-connect event fires ahead of the check for an assigned connection, so it is
    // logged even though the attempt cannot succeed.
    EXPECT_EQ(log, (std::vector<std::string>{"before connect",
                                             "error: TDBCConnectionZEOS(TargetConn): Connection not assigned."}));
    EXPECT_FALSE(adapter.CreateDatabase());
    EXPECT_THROW(adapter.ReConnect(), db::EDatabaseError);
    // A query that outlives its access connection still accepts text; the failure comes as an
    // exception from Open.
    q->SetSQLText("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(q->Open(), db::EDatabaseError);
}

// CreateDatabase returns true whether the connection was open or already closed, and leaves it
// closed both times.
TEST_F(AccessAdapter, CreateDatabaseOnlyClosesTheConnection) {
    adapter.SetConnected(true);
    EXPECT_TRUE(adapter.CreateDatabase());
    EXPECT_FALSE(adapter.Connected());
    EXPECT_TRUE(adapter.CreateDatabase());
    EXPECT_FALSE(adapter.Connected());
}

// ReConnect works from the closed and from the open state, with or without an argument. When the
// database cannot be opened it raises, and the adapter stays closed.
TEST_F(AccessAdapter, ReConnectOpensAClosedConnectionAndRaisesOnFailure) {
    adapter.ReConnect("WIN1252");
    EXPECT_TRUE(adapter.Connected());
    adapter.ReConnect();
    EXPECT_TRUE(adapter.Connected());
    adapter.SetConnected(false);
    zconn->Database = testsupport::Engine().Dsn(sDir->file("missing.fdb"));
    EXPECT_THROW(adapter.ReConnect(), db::EDatabaseError);
    EXPECT_FALSE(adapter.Connected());
}

TEST_F(AccessAdapter, QueriesForwardToTheAccessQuery) {
    adapter.SetConnected(true);
    std::unique_ptr<TDBCQuery> q = adapter.CreateQuery(&adapter);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Connection(), &adapter);
    EXPECT_EQ(q->Owner(), &adapter);

    // The line break splits the text into two SQL entries, and :FROM_ID becomes a parameter as
    // soon as the text is set, before anything is prepared or opened.
    q->SetSQLText("SELECT ID, NAME\nFROM T WHERE ID >= :FROM_ID ORDER BY ID");
    EXPECT_EQ(q->SQL().size(), 2u);
    EXPECT_TRUE(q->ParamCheck());
    EXPECT_EQ(q->Params().Count(), 1);
    q->ParamByName("FROM_ID")->SetAsInteger(1);
    q->Open();
    EXPECT_TRUE(q->Active());
    std::vector<std::string> names;
    // Open has already read the first row, so the loop tests Eof first and calls Next only after
    // using the row.
    for (; !q->Eof(); q->Next()) names.push_back(q->FieldByName("NAME")->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"um", "dois"}));
    EXPECT_EQ(q->Fields().Count(), 2);
    EXPECT_THROW(q->FieldByName("NOPE"), db::EDatabaseError);
    q->Close();
    EXPECT_FALSE(q->Active());

    q->SetParamCheck(false);
    // No row has ID 99, so the update runs without touching the rows shared with the other tests.
    q->SetSQLText("UPDATE T SET NAME = ':NAME' WHERE ID = 99");
    EXPECT_EQ(q->Params().Count(), 0);
    q->ExecSQL();
    q->SetSQLText("SELEC");
    try {
        q->ExecSQL();
        FAIL() << "no error";
    } catch (const db::EDatabaseError& e) {
        // "Token unknown" is the engine's own wording for a syntax error, so the server message
        // must come through the adapter's query unchanged enough to contain it.
        EXPECT_NE(std::string(e.what()).find("Token unknown"), std::string::npos) << e.what();
    }
}
