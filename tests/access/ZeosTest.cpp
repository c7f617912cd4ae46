// The access components against real database files (embedded engine, no server).

#include "platform/zeos/ZConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

using testsupport::TempDir;

namespace {

// Gives back an open connection: a failed attach raises out of here, so callers never test for it.
// The path goes through the engine's Dsn, which lets the same tests run embedded or through a
// server.
std::unique_ptr<zeos::TZConnection> Connect(const std::string& path, bool autoCommit = true, int cachePages = 0) {
    auto c = std::make_unique<zeos::TZConnection>();
    c->Database = testsupport::Engine().Dsn(path);
    c->User = testsupport::kDbUser;
    c->Password = testsupport::kDbPassword;
    c->AutoCommit = autoCommit;
    c->CachePages = cachePages;
    c->Connect();
    return c;
}

// Turns a raised database error into its text so that tests can search it. When nothing is raised
// the marker text comes back, which contains none of the expected messages, so a missing error
// fails the search. Other exception types pass through to the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

// Single-column results as a list, for compact expectations.
std::vector<std::string> Column(zeos::TZQuery& q, const std::string& field) {
    // Open and Close are both done here, so each call runs the statement again and shows the data
    // of that moment. The tests rely on this when they call it before and after a commit.
    std::vector<std::string> values;
    for (q.Open(); !q.Eof(); q.Next()) values.push_back(q.FieldByName(field)->AsString());
    q.Close();
    return values;
}

// TYPES has one row with every column filled and one with only its key, for the null checks. BI
// holds 2^53 + 1, the first whole number a double cannot represent, and MEMO has a semicolon
// inside a literal, where a script must not be split. Master 2 has no detail rows on purpose.
// Several tests count on MASTER keeping exactly these three rows.
const char* kSchema = R"(
CREATE TABLE TYPES (ID INTEGER NOT NULL PRIMARY KEY, C5 CHAR(5), V10 VARCHAR(10), SI SMALLINT,
  I INTEGER, BI BIGINT, N92 NUMERIC(9,2), N184 NUMERIC(18,4), D DOUBLE PRECISION, F FLOAT,
  DT DATE, TM TIME, TS TIMESTAMP, MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE 0,
  W1252 VARCHAR(10) CHARACTER SET WIN1252, MEMO1252 BLOB SUB_TYPE TEXT CHARACTER SET WIN1252);
INSERT INTO TYPES VALUES (1, 'ab', 'xyz', -7, 123456, 9007199254740993, -12.05,
  12345678901234.5678, 2.5, 1.1, '2024-02-29', '13:45:07', '2024-02-29 13:45:07',
  'linha 1; linha 2', x'00FF10', 'Ação', 'Memória');
INSERT INTO TYPES (ID) VALUES (2);

CREATE TABLE MASTER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));
CREATE TABLE DETAIL (MASTER_ID INTEGER, POS INTEGER, TXT VARCHAR(20));
INSERT INTO MASTER VALUES (1, 'one');
INSERT INTO MASTER VALUES (2, 'two');
INSERT INTO MASTER VALUES (3, 'three');
INSERT INTO DETAIL VALUES (1, 1, '1a');
INSERT INTO DETAIL VALUES (1, 2, '1b');
INSERT INTO DETAIL VALUES (3, 1, '3a');

CREATE TABLE "AÇÃO" ("DESCRIÇÃO" VARCHAR(20), "CÓD" CHAR(5));
)";
// BOOLEAN came with Firebird 3.
const char* kBooleanColumn = "ALTER TABLE TYPES ADD FLAG BOOLEAN; UPDATE TYPES SET FLAG = TRUE WHERE ID = 1;";

// One database shared by the tests that only read it or write tables of their own.
class ZeosDb : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so what one test writes is there for the later
    // ones. The BOOLEAN column is added by script only where the engine knows the type, and tests
    // that read FLAG ask the same question first.
    static void SetUpTestSuite() {
        sDir = new TempDir;
        sPath = sDir->file("shared.fdb");
        testsupport::CreateTestDatabase(sPath,
                                        std::string(kSchema) + (testsupport::EngineHas(30) ? kBooleanColumn : ""));
    }
    static void TearDownTestSuite() {
        delete sDir;
        sDir = nullptr;
    }
    // Each test gets a connection of its own to the shared file, so a test may disconnect it
    // without disturbing the next.
    void SetUp() override {
        conn = Connect(sPath);
        q.SetConnection(conn.get());
    }
    static TempDir* sDir;
    static std::string sPath;
    std::unique_ptr<zeos::TZConnection> conn;
    // Declared after conn and therefore destroyed before it: the query goes while its connection
    // still exists.
    zeos::TZQuery q;
};
TempDir* ZeosDb::sDir = nullptr;
std::string ZeosDb::sPath;

}  // namespace

// Each case fails first and then opens the good database with the same connection object, which
// shows that a failed attempt leaves no state that blocks a later one.
TEST(ZeosConnect, FailuresRaiseTheServersMessageAndLeaveTheConnectionUsable) {
    TempDir dir;
    const std::string good = dir.file("good.fdb");
    const std::string junk = dir.file("junk.fdb");
    testsupport::CreateTestDatabase(good);
    // The file exists and can be read, so the error must come from its content and differs from
    // that of the missing file.
    testsupport::WriteFile(junk, std::string(20000, 'x'));

    struct Case {
        const char* what;
        std::string path;
        const char* message;
        bool hold;
    } cases[] = {
        {"missing file", dir.file("missing.fdb"), "No such file or directory", false},
        {"not a database", junk, "is not a valid database", false},
        {"held by another process", good, "Database already opened", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A server shares its files among its users.
        if (c.hold && testsupport::Engine().ThroughServer()) continue;
        // Lives outside the if so that the other attachment lasts through the failing Connect and
        // can be let go before the second one. It stays null in the cases that hold nothing.
        std::unique_ptr<testsupport::ForeignAttachment> holder;
        if (c.hold) holder = std::make_unique<testsupport::ForeignAttachment>(c.path);
        zeos::TZConnection conn;
        conn.Database = testsupport::Engine().Dsn(c.path);
        conn.User = testsupport::kDbUser;
        conn.Password = testsupport::kDbPassword;
        std::string msg = ErrorOf([&] { conn.Connect(); });
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        // The path has to be in the message in every case, so that a user can tell which file was
        // meant.
        EXPECT_NE(msg.find(c.path), std::string::npos) << msg;
        // The text must come as a single line, even where the server reports an error in several
        // parts.
        EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
        EXPECT_FALSE(conn.Connected());
        // Must come before the retry: in the last case the good database is the very file being
        // held, and connecting again would fail the same way. On a null pointer this does nothing.
        holder.reset();
        conn.Database = testsupport::Engine().Dsn(good);
        ASSERT_NO_THROW(conn.Connect());
        EXPECT_TRUE(conn.Connected());
    }
}

// The engine of this process gives a database the cache its first connection
// asks for; a server's cache serves others too and stays as it is.
TEST(ZeosConnect, TheCacheAskedIsTheEmbeddedEnginesOnly) {
    TempDir dir;
    const std::string path = dir.file("cache.fdb");
    testsupport::CreateTestDatabase(path, "");
    // The temporary connection ends with this statement and closes the database again. Were it
    // kept open, it would be the first to open the file and the 256 asked for below would have no
    // effect on an embedded engine.
    const int ownDefault = Connect(path)->DatabaseInfo().NumBuffers;
    // Has to stay open while the second connects, since only the first to open the database sets
    // its cache.
    auto first = Connect(path, true, 256);
    auto second = Connect(path, true, 512);
    const bool embedded = testsupport::Engine().Host().empty();
    // Embedded, both connections report 256 and the 512 is ignored; through a server both report
    // what the plain connection read.
    EXPECT_EQ(first->DatabaseInfo().NumBuffers, embedded ? 256 : ownDefault);
    EXPECT_EQ(second->DatabaseInfo().NumBuffers, first->DatabaseInfo().NumBuffers) << "set by the first only";
}

TEST_F(ZeosDb, DatabaseInfoIsReadOnConnectAndClearedOnDisconnect) {
    const zeos::TZDatabaseInfo& i = conn->DatabaseInfo();
    EXPECT_GE(i.ODSMajor, 11);
    EXPECT_EQ(i.PageSize, 16384);
    EXPECT_EQ(i.SQLDialect, 3);
    EXPECT_EQ(i.ReadOnly, 0);
    EXPECT_GT(i.NumBuffers, 0);
    EXPECT_NE(i.ServerVersion.find("Firebird"), std::string::npos) << i.ServerVersion;
    conn->Disconnect();
    // Asked for again after the disconnect: the connection hands out zeroed facts then, not those
    // of the database it has left.
    EXPECT_EQ(conn->DatabaseInfo().ODSMajor, 0);
    EXPECT_EQ(conn->DatabaseInfo().ServerVersion, "");
}

TEST_F(ZeosDb, EveryColumnTypeReadsBack) {
    q.SetSQLText("SELECT * FROM TYPES WHERE ID = 1");
    q.Open();
    ASSERT_FALSE(q.Eof());
    struct Case {
        const char* field;
        std::string text;
        db::TFieldKind kind;
    };
    // CHAR(5) keeps its blanks, so 'ab' reads with three behind it. NUMERIC columns report the
    // Integer kind because they are stored as scaled whole numbers, yet their text has the
    // decimals. The two WIN1252 columns arrive converted to UTF8. BIN is built with an explicit
    // length, as its first byte is zero and would end a C string at once.
    std::vector<Case> cases = {
        {"C5", "ab   ", db::TFieldKind::Text},
        {"V10", "xyz", db::TFieldKind::Text},
        {"SI", "-7", db::TFieldKind::Integer},
        {"I", "123456", db::TFieldKind::Integer},
        {"BI", "9007199254740993", db::TFieldKind::Integer},
        {"N92", "-12.05", db::TFieldKind::Integer},
        {"N184", "12345678901234.5678", db::TFieldKind::Integer},
        {"D", "2.5", db::TFieldKind::Float},
        {"F", "1.1", db::TFieldKind::Float},
        {"DT", "2024-02-29", db::TFieldKind::Date},
        {"TM", "13:45:07", db::TFieldKind::Time},
        {"TS", "2024-02-29 13:45:07", db::TFieldKind::DateTime},
        {"MEMO", "linha 1; linha 2", db::TFieldKind::Text},
        {"BIN", std::string("\0\xFF\x10", 3), db::TFieldKind::Blob},
        {"W1252", "Ação", db::TFieldKind::Text},
        {"MEMO1252", "Memória", db::TFieldKind::Text},
    };
    if (testsupport::EngineHas(30)) cases.push_back({"FLAG", "1", db::TFieldKind::Boolean});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        db::TField* f = q.FieldByName(c.field);
        EXPECT_FALSE(f->IsNull());
        EXPECT_EQ(f->AsString(), c.text);
        EXPECT_EQ(f->Kind(), c.kind);
    }
    // The scale is applied on the way to a float: NUMERIC(9,2) stores -1205 for this value.
    EXPECT_DOUBLE_EQ(q.FieldByName("N92")->AsFloat(), -12.05);
    // A detour through a double would round this to 9007199254740992, so the equality shows that
    // the value stays a 64-bit integer all the way.
    EXPECT_EQ(q.FieldByName("BI")->AsInt64(), 9007199254740993LL);
    if (testsupport::EngineHas(30)) {
        EXPECT_TRUE(q.FieldByName("FLAG")->AsBoolean());
    }
    q.Next();
    EXPECT_TRUE(q.Eof());

    q.SetSQLText("SELECT * FROM TYPES WHERE ID = 2");
    q.Open();
    // Starts at 1 because field 0 is ID, the one column this row fills. FLAG is covered too where
    // it exists, since the schema script sets it for row 1 only.
    for (int k = 1; k < q.Fields().Count(); ++k) {
        SCOPED_TRACE(q.Fields().Items(k)->FieldName());
        EXPECT_TRUE(q.Fields().Items(k)->IsNull());
        EXPECT_EQ(q.Fields().Items(k)->AsString(), "");
    }
}

// BLOB values are read when asked for; a value asked for late must still be
// the value of its own row, and a singleton's transaction ends before anyone
// asks.
TEST_F(ZeosDb, BlobsReadOnDemandKeepTheirRowsValue) {
    q.SetSQLText("SELECT MEMO FROM TYPES WHERE ID = 1");
    q.Open();
    // The field is kept past Next and Close, and its value is first asked for when the query is
    // closed.
    db::TField* memo = q.FieldByName("MEMO");
    q.Next();
    ASSERT_TRUE(q.Eof());
    q.Close();
    EXPECT_EQ(memo->AsString(), "linha 1; linha 2");  // after the cursor and its transaction are gone

    q.SetSQLText("SELECT ID, MEMO FROM TYPES ORDER BY ID");
    q.Open();
    EXPECT_EQ(q.FieldByName("MEMO")->AsString(), "linha 1; linha 2");
    q.Next();
    EXPECT_TRUE(q.FieldByName("MEMO")->IsNull());  // the next row's value, not the last one read
    EXPECT_EQ(q.FieldByName("MEMO")->AsString(), "");
    q.Close();

    zeos::TZQuery ddl;
    ddl.SetConnection(conn.get());
    // The colons in the procedure body mark its own variables K and M; with the check on they
    // would be taken for parameters of the statement.
    ddl.ParamCheck = false;
    ddl.SetSQLText("CREATE OR ALTER PROCEDURE MEMO_OF (K INTEGER) RETURNS (M BLOB SUB_TYPE TEXT) AS "
                   "BEGIN SELECT MEMO FROM TYPES WHERE ID = :K INTO :M; END");
    ddl.ExecSQL();
    q.SetSQLText("EXECUTE PROCEDURE MEMO_OF(1)");
    q.Open();
    EXPECT_EQ(q.FieldByName("M")->AsString(), "linha 1; linha 2");
    q.Close();
}

TEST_F(ZeosDb, NonAsciiNamesAndTextsRoundTrip) {
    // Names, a literal and a bound value carry accented letters in one statement, so each of the
    // three ways a text reaches the server is covered.
    q.SetSQLText("INSERT INTO \"AÇÃO\" (\"DESCRIÇÃO\", \"CÓD\") VALUES (:D, 'Ação')");
    q.ParamByName("D")->SetAsString("Ação é útil");
    q.ExecSQL();
    q.SetSQLText("SELECT \"DESCRIÇÃO\", \"CÓD\" FROM \"AÇÃO\"");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("DESCRIÇÃO")->AsString(), "Ação é útil");
    EXPECT_EQ(q.FieldByName("CÓD")->AsString(), "Ação ");  // five characters, seven bytes
    q.Close();

    // System-table names come padded to their declared length in characters:
    // 31, or 63 from Firebird 4 on.
    q.SetSQLText("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'AÇ'");
    std::vector<std::string> names = Column(q, "RDB$RELATION_NAME");
    ASSERT_EQ(names.size(), 1u);
    // The name has four characters but six bytes in UTF8. 4 + 27 gives 31 and 4 + 59 gives 63,
    // while padding counted in bytes would come out two blanks short.
    EXPECT_EQ(names[0], "AÇÃO" + std::string(testsupport::EngineHas(40) ? 59 : 27, ' '));
}

TEST_F(ZeosDb, ParametersBindEveryKindAndOnlyOutsideLiteralsAndComments) {
    q.SetSQLText("CREATE TABLE PARAMS (ID INTEGER, N92 NUMERIC(9,2), DT DATE, D DOUBLE PRECISION,"
                 " V VARCHAR(20), BIN BLOB SUB_TYPE 0, MEMO BLOB SUB_TYPE TEXT, I INTEGER)");
    q.ExecSQL();
    q.SetSQLText("INSERT INTO PARAMS VALUES (:ID, :N, :DT, :D, :V, :BIN, :MEMO, :ID * 10)");
    EXPECT_EQ(q.Params().Count(), 7);  // ID occurs twice
    // The explicit length keeps the zero byte in the middle, and 0xFF can never occur in UTF8, so
    // the value survives only if it is treated as plain bytes.
    const std::string bytes("a\0b\xFF", 4);
    // Longer than the 65,535 bytes one BLOB segment can hold, so it has to be written in several
    // pieces and put together again when read.
    const std::string longText(100000, 'x');
    q.ParamByName("ID")->SetAsInteger(1);
    q.ParamByName("N")->SetAsFloat(3.25);
    q.ParamByName("DT")->SetAsString("2020-01-02");
    q.ParamByName("D")->SetAsFloat(0.5);
    // Clear binds a null, which row 1 must give back as a null and not as an empty text.
    q.ParamByName("V")->Clear();
    q.ParamByName("BIN")->SetAsBlob(bytes);
    q.ParamByName("MEMO")->SetAsString(longText);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
    // The text is unchanged, so DT, D and BIN are not set again and keep the values bound for the
    // first row.
    q.ParamByName("ID")->SetAsInteger(2);
    q.ParamByName("N")->SetAsInteger(5);
    q.ParamByName("V")->SetAsString("it's");
    // An empty text is a value: the last check of this test expects this MEMO to be empty but not
    // null.
    q.ParamByName("MEMO")->SetAsString("");
    q.ExecSQL();

    // The names in the comments and in the literal must not count. The line break ends the second
    // comment, or ORDER BY would be swallowed by it. IS DISTINCT FROM is needed because V is null
    // in row 1: a plain <> would give unknown and drop the row.
    q.SetSQLText("SELECT * FROM PARAMS WHERE ID = :ID /* :NOT_A_PARAM */ AND V IS DISTINCT FROM ':X' -- :NOR_THIS\n"
                 "ORDER BY ID");
    ASSERT_EQ(q.Params().Count(), 1);
    // Looked up in lower case on purpose: parameter names match without regard to case.
    q.ParamByName("id")->SetAsInteger(1);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("N92")->AsString(), "3.25");
    EXPECT_EQ(q.FieldByName("DT")->AsString(), "2020-01-02");
    EXPECT_EQ(q.FieldByName("D")->AsFloat(), 0.5);
    EXPECT_TRUE(q.FieldByName("V")->IsNull());
    EXPECT_EQ(q.FieldByName("BIN")->AsString(), bytes);
    EXPECT_EQ(q.FieldByName("MEMO")->AsString(), longText);
    // Both places of :ID received the one value: 1 went into ID and 1 * 10 into I.
    EXPECT_EQ(q.FieldByName("I")->AsInteger(), 10);
    q.Close();
    q.ParamByName("ID")->SetAsInteger(2);
    q.Open();
    // The whole number 5 was bound, but the text follows the two decimals of the column.
    EXPECT_EQ(q.FieldByName("N92")->AsString(), "5.00");
    EXPECT_EQ(q.FieldByName("V")->AsString(), "it's");
    EXPECT_EQ(q.FieldByName("MEMO")->AsString(), "");
    EXPECT_FALSE(q.FieldByName("MEMO")->IsNull());
}

TEST_F(ZeosDb, WithoutParamCheckTheTextRunsUnchanged) {
    const std::string body =
        "CREATE PROCEDURE DOUBLE_IT (X INTEGER) RETURNS (Y INTEGER) AS\n"
        "DECLARE VARIABLE T INTEGER;\n"
        "BEGIN\n"
        "  T = :X * 2; -- :X stays a variable\n"
        "  Y = :T;\n"
        "  SUSPEND;\n"
        "END";
    // The body uses :X and :T as variables, and one more :X stands in a comment. All of them must
    // reach the server as written.
    q.ParamCheck = false;
    q.SetSQLText(body);
    EXPECT_EQ(q.Params().Count(), 0);
    q.ExecSQL();

    q.SetSQLText("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'DOUBLE_IT'");
    std::vector<std::string> source = Column(q, "RDB$PROCEDURE_SOURCE");
    ASSERT_EQ(source.size(), 1u);
    // The server stores the source as it received it, so a colon that had been replaced by a
    // parameter mark would show here.
    EXPECT_NE(source[0].find("T = :X * 2;"), std::string::npos) << source[0];

    // EXECUTE PROCEDURE opens as a one-row result.
    q.ParamCheck = true;
    q.SetSQLText("EXECUTE PROCEDURE DOUBLE_IT(:X)");
    // 21 * 2 gives the 42 expected below, which also proves that the procedure created above
    // really runs.
    q.ParamByName("X")->SetAsInteger(21);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("Y")->AsInteger(), 42);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(ZeosDb, DetailQueryReopensPerMasterRowWhileTheMasterReads) {
    q.SetSQLText("SELECT ID FROM MASTER ORDER BY ID");
    zeos::TZQuery detail;
    // Shares the connection with the master query, and so also the transaction in which both read.
    detail.SetConnection(conn.get());
    detail.SetSQLText("SELECT TXT FROM DETAIL WHERE MASTER_ID = :ID ORDER BY POS");
    std::vector<std::string> seen;
    for (q.Open(); !q.Eof(); q.Next()) {
        // Only the value changes from row to row; the text stays, so the detail statement is not
        // prepared anew for each master.
        detail.ParamByName("ID")->SetAsInteger(q.FieldByName("ID")->AsInteger());
        std::string row = q.FieldByName("ID")->AsString() + ":";
        // Closing the detail must not end the reading of the master.
        for (const std::string& t : Column(detail, "TXT")) row += t + ",";
        seen.push_back(row);
    }
    // Master 2 yields an empty list and the loop still goes on to 3, so an empty detail does not
    // end the outer reading either.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:1a,1b,", "2:", "3:3a,"}));
}

TEST_F(ZeosDb, ChangedTextIsPreparedAgainAndKeepsSameNamedValues) {
    q.SetSQLText("SELECT NAME FROM MASTER WHERE ID = :ID");
    q.ParamByName("ID")->SetAsInteger(2);
    EXPECT_EQ(Column(q, "NAME"), std::vector<std::string>{"two"});
    // Editing the lines in place, as a string list allows.
    q.SQL()[0] = "SELECT NAME FROM MASTER WHERE ID = :ID + 1";
    EXPECT_EQ(Column(q, "NAME"), std::vector<std::string>{"three"});
    // The entries must be joined with something between them, or NAME and FROM would run together
    // into one word.
    q.SQL() = {"SELECT NAME", "FROM MASTER", "WHERE ID < :LIMIT ORDER BY ID"};
    // LIMIT has to be found at once, before any Prepare or Open, so the lookup must go by the
    // current text.
    q.ParamByName("LIMIT")->SetAsInteger(3);
    EXPECT_EQ(Column(q, "NAME"), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ZeosDb, NavigationAndEmptyResults) {
    q.SetSQLText("SELECT ID FROM MASTER ORDER BY ID");
    q.Open();
    q.Next();
    q.Next();
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 3);
    // Two rows have been passed by now, so going back means running the statement again.
    q.First();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 1);
    q.Last();
    EXPECT_TRUE(q.Eof());
    // At the end the fields still hold the last row read; only Eof tells that there is no further
    // one.
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 3);
    q.Close();
    EXPECT_FALSE(q.Active());

    q.SetSQLText("SELECT ID FROM MASTER WHERE ID < 0");
    q.Open();
    // An empty result is open and at its end at the same time, and one more Next changes nothing
    // and raises nothing.
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.Eof());
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// Rows are fetched ahead in runs (and two threads take turns at it once they
// meet on the client's lock): every row comes once and in order with its
// text, a failure comes after the rows before it, and readers in two threads
// each get their own rows whole.
TEST_F(ZeosDb, RowsFetchedAheadComeWholeInOrderAndAFailureAfterTheRowsBeforeIt) {
    // Builds a statement that counts N from 1 to last, with a given expression evaluated for each
    // row and a BLOB text to read per row. Each number is one level of recursion, and Firebird
    // stops at 1024 levels, so last has to stay below that.
    const auto rows = [](const std::string& last, const std::string& value) {
        return "WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < " + last +
               ") SELECT N, " + value + " AS V, CAST('row ' || N AS BLOB SUB_TYPE TEXT) AS T FROM R";
    };
    // Reads to the end and checks that row k has N = k and the text 'row k'. A mismatch and a
    // raised error both land in failure, which is never reset here, so the caller must clear it
    // between runs. Close comes after the catch and so runs after a failure too.
    const auto read = [](zeos::TZQuery& query, int& count, std::string& failure) {
        count = 0;
        try {
            for (query.Open(); !query.Eof(); query.Next()) {
                ++count;
                const std::string n = std::to_string(count);
                if (query.FieldByName("N")->AsString() != n || query.FieldByName("T")->AsString() != "row " + n)
                    failure = "row " + n + " read as " + query.FieldByName("N")->AsString();
            }
        } catch (const db::EDatabaseError& e) {
            failure = e.what();
        }
        query.Close();
    };
    int count = 0;
    std::string failure;
    q.ParamCheck = false;
    q.SetSQLText(rows("700", "N"));
    read(q, count, failure);
    EXPECT_EQ(count, 700);
    EXPECT_EQ(failure, "");

    // The divisor N - 300 is zero at row 300, so 299 good rows must come out first, even though
    // the failing row may be met while fetching ahead. With N - 1 the first row already fails, and
    // the error comes out of Open with no row counted.
    for (const auto& [at, before] : {std::pair{"300", 299}, std::pair{"1", 0}}) {
        q.SetSQLText(rows("700", std::string("1 / (N - ") + at + ")"));
        read(q, count, failure);
        EXPECT_EQ(count, before);
        EXPECT_NE(failure.find("divide"), std::string::npos) << failure;
        failure.clear();
    }

    // One slot per thread, so the readers never write to the same element and need no lock.
    std::vector<int> counts(2);
    std::vector<std::string> failures(2);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < counts.size(); ++i)
        readers.emplace_back([&, i] {
            // Each thread works on its own connection and query; what the two share is the client
            // library and the file.
            auto own = Connect(sPath);
            zeos::TZQuery query;
            query.SetConnection(own.get());
            query.ParamCheck = false;
            query.SetSQLText(rows("1000", "N"));
            // Several rounds give the threads more chances to meet. The loop stops at the first
            // failure, so its text and row count are not overwritten by a later round.
            for (int round = 0; round < 5 && failures[i].empty(); ++round) read(query, counts[i], failures[i]);
        });
    // Both threads must have ended before their results are compared.
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(counts, (std::vector<int>{1000, 1000}));
    EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));
}

TEST_F(ZeosDb, FailingStatementsRaiseTheServersText) {
    // The open flag picks the call: statements expected to return rows go through Open, the others
    // through ExecSQL. Both paths must report the server's error.
    struct Case {
        const char* sql;
        const char* message;
        bool open;
    } cases[] = {
        {"SELECT * FROM NO_SUCH_TABLE", "Table unknown NO_SUCH_TABLE", true},
        {"SELEC 1 FROM RDB$DATABASE", "Token unknown", true},
        {"INSERT INTO MASTER VALUES (1, 'again')", "violation of PRIMARY or UNIQUE KEY constraint", false},
        {"CREATE TABLE MASTER (X INTEGER)", "MASTER", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        q.SetSQLText(c.sql);
        std::string msg = ErrorOf([&] { c.open ? q.Open() : q.ExecSQL(); });
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        EXPECT_FALSE(q.Active());
    }
    // The connection goes on working.
    q.SetSQLText("SELECT COUNT(*) AS N FROM MASTER");
    // Still three rows: the insert with the duplicate key left nothing behind.
    EXPECT_EQ(Column(q, "N"), std::vector<std::string>{"3"});
}

TEST_F(ZeosDb, DdlSucceedsWhileAnotherQueryKeepsAStatementOnTheTablePrepared) {
    q.SetSQLText("CREATE TABLE SCRATCH (X INTEGER)");
    q.ExecSQL();
    zeos::TZQuery insert;
    insert.SetConnection(conn.get());
    insert.SetSQLText("INSERT INTO SCRATCH VALUES (1)");
    // After this the statement stays prepared, which counts as a use of SCRATCH and would make the
    // server refuse to drop the table unless the connection lets go of it first.
    insert.ExecSQL();
    q.SetSQLText("DROP TABLE SCRATCH");
    EXPECT_NO_THROW(q.ExecSQL());
    // The insert has to be prepared again, and the error names the missing table instead of a lost
    // statement handle.
    EXPECT_NE(ErrorOf([&] { insert.ExecSQL(); }).find("SCRATCH"), std::string::npos);
}

TEST(ZeosTransactions, AutoCommitCommitsEachStatementAndDiscardsAFailedOne) {
    TempDir dir;
    const std::string path = dir.file("tx.fdb");
    testsupport::CreateTestDatabase(path, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);");
    auto writer = Connect(path);
    writer->ReadOnly = true;  // as the live connection is configured: must not stop the writes
    // A second connection sees only what has been committed, so it shows the real state of the
    // table and not the writer's own view.
    auto reader = Connect(path);
    zeos::TZQuery w, r;
    w.SetConnection(writer.get());
    r.SetConnection(reader.get());
    r.SetSQLText("SELECT ID FROM T ORDER BY ID");

    w.SetSQLText("INSERT INTO T VALUES (1)");
    w.ExecSQL();
    EXPECT_EQ(Column(r, "ID"), std::vector<std::string>{"1"});

    // The second row breaks the key: the first must not stay behind.
    w.SetSQLText("EXECUTE BLOCK AS BEGIN INSERT INTO T VALUES (2); INSERT INTO T VALUES (1); END");
    EXPECT_NE(ErrorOf([&] { w.ExecSQL(); }).find("PRIMARY"), std::string::npos);
    EXPECT_EQ(Column(r, "ID"), std::vector<std::string>{"1"});
    // The failed statement's transaction must be gone as well, not left pending for the next one.
    EXPECT_FALSE(writer->InTransaction());
}

TEST(ZeosTransactions, WithoutAutoCommitChangesWaitForCommitAndDisconnectDiscardsThem) {
    TempDir dir;
    const std::string path = dir.file("tx.fdb");
    testsupport::CreateTestDatabase(path, "CREATE TABLE T (ID INTEGER);");
    auto writer = Connect(path, false);
    auto reader = Connect(path);
    zeos::TZQuery w, r;
    w.SetConnection(writer.get());
    r.SetConnection(reader.get());
    r.SetSQLText("SELECT ID FROM T ORDER BY ID");

    w.SetSQLText("INSERT INTO T VALUES (1)");
    w.ExecSQL();
    EXPECT_TRUE(writer->InTransaction());
    // The row exists only in the writer's pending transaction, so another connection gets an empty
    // result.
    EXPECT_TRUE(Column(r, "ID").empty());
    w.SetSQLText("SELECT ID FROM T");
    // With a transaction pending, SELECTs of the same connection read inside it; a separate read
    // transaction would not show the new row.
    EXPECT_EQ(Column(w, "ID"), std::vector<std::string>{"1"});  // sees its own change
    writer->Commit();
    EXPECT_EQ(Column(r, "ID"), std::vector<std::string>{"1"});

    w.SetSQLText("INSERT INTO T VALUES (2)");
    w.ExecSQL();
    writer->Disconnect();
    // Row 2 was never committed. Had Disconnect committed the pending work, this list would hold 1
    // and 2.
    EXPECT_EQ(Column(r, "ID"), std::vector<std::string>{"1"});
}

TEST(ZeosLifecycle, QueriesOutliveDisconnectAndTheConnectionItself) {
    TempDir dir;
    const std::string path = dir.file("life.fdb");
    testsupport::CreateTestDatabase(path, "CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (7);");
    auto conn = Connect(path);
    zeos::TZQuery q;
    q.SetConnection(conn.get());
    q.SetSQLText("SELECT ID FROM T");
    q.Open();

    // The query is open at this point, so the disconnect has to close it and not leave it with a
    // dead cursor.
    conn->Disconnect();
    EXPECT_FALSE(q.Active());
    // The two errors differ: Open complains about the connection, while Next finds the query
    // itself closed.
    EXPECT_NE(ErrorOf([&] { q.Open(); }).find("not open"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { q.Next(); }).find("closed"), std::string::npos);

    conn->Connect();
    // The query kept its text and its link to the connection, so after reconnecting it prepares
    // and runs without being set up again.
    EXPECT_EQ(Column(q, "ID"), std::vector<std::string>{"7"});

    // Left open on purpose, so that the connection is destroyed under an active query.
    q.Open();
    conn.reset();
    // The query's link is cleared rather than left pointing at the destroyed object, which is why
    // the calls below raise an error instead of touching freed memory.
    EXPECT_EQ(q.Connection(), nullptr);
    EXPECT_FALSE(q.Active());
    EXPECT_NE(ErrorOf([&] { q.Open(); }).find("no database connection"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { q.ExecSQL(); }).find("no database connection"), std::string::npos);
}

TEST(ZeosCreate, CreatesAnEmptyDialect3DatabaseOrRaises) {
    TempDir dir;
    const std::string path = dir.file("new.fdb");
    // The page size differs from the default of 16384, so the check below shows that the argument
    // reached the server.
    zeos::TZConnection::CreateDatabase(testsupport::Engine().Dsn(path), testsupport::kDbUser, testsupport::kDbPassword,
                                       8192);
    auto conn = Connect(path);
    EXPECT_EQ(conn->DatabaseInfo().SQLDialect, 3);
    EXPECT_EQ(conn->DatabaseInfo().PageSize, 8192);
    zeos::TZQuery q;
    q.SetConnection(conn.get());
    q.SetSQLText("SELECT RDB$CHARACTER_SET_NAME AS CS FROM RDB$DATABASE");
    q.Open();
    // System-table names come padded with blanks, so only the first four characters are compared.
    EXPECT_EQ(q.FieldByName("CS")->AsString().substr(0, 4), "UTF8");
    q.Close();
    // Closed before the second attempt, so that the failure comes from the file being there and
    // not from its being in use.
    conn.reset();

    // The file is there already.
    std::string msg = ErrorOf([&] {
        zeos::TZConnection::CreateDatabase(testsupport::Engine().Dsn(path), testsupport::kDbUser,
                                           testsupport::kDbPassword);
    });
    // An existing database must make the call fail, with its path in the message, and not be
    // replaced by an empty one.
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
}
