// The extraction run as a whole: its checks, connection handling, steps and
// progress, the kinds to extract, the name masks, and what a failure leaves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/extract/BackgroundExtraction.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "tests/extract/ExtractFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEngine.h"

using namespace dbc;
using extracttest::ExtractRun;

namespace {

// The table names overlap on purpose for the masks: ORD is the start of ORDERS and ORDER_LINES and
// the end of XORD. ORDER_LINES and SALES_LOG each leave a key unnamed, so the server names it.
const char* kSchema = R"(
CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0;
CREATE TABLE ORD (ID INTEGER NOT NULL, CONSTRAINT PK_ORD PRIMARY KEY (ID));
CREATE TABLE ORDERS (ID INTEGER NOT NULL, PRICE D_MONEY, TAX D_MONEY, CREATED DATE,
  CONSTRAINT PK_ORDERS PRIMARY KEY (ID), CONSTRAINT CHK_ORDERS CHECK (PRICE >= 0));
CREATE TABLE ORDER_LINES (ORDER_ID INTEGER NOT NULL, LINE_NO INTEGER NOT NULL,
  PRIMARY KEY (ORDER_ID, LINE_NO),
  CONSTRAINT FK_LINES_ORDERS FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID));
CREATE TABLE XORD (ID INTEGER);
CREATE TABLE SALES_LOG (ID INTEGER, ORD_ID INTEGER REFERENCES ORD (ID));
CREATE TABLE IBE$LOG (ID INTEGER);
CREATE INDEX IX_ORDERS_CREATED ON ORDERS (CREATED);
CREATE INDEX IX_XORD ON XORD (ID);
)";

// Only the database is shared here. The tests change options and handlers, so each builds its own
// ExtractRun over the same file.
class ExtractRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir();
        path = dir->file("run.fdb");
        testsupport::CreateTestDatabase(path, kSchema);
    }
    static void TearDownTestSuite() { delete dir; }
    static testsupport::TempDir* dir;
    static std::string path;
};

testsupport::TempDir* ExtractRunTest::dir = nullptr;
std::string ExtractRunTest::path;

// Every link of every object of the structure points at an object the
// structure holds: nothing refers to an object that was rejected and freed.
void ExpectLinksStayInside(TCustomObjs& objs) {
    // Works in two passes, because a link may point at an object that comes later in the lists.
    // First every held object is collected, then the links are compared with that set.
    std::set<const TDbObj*> held;
    std::vector<const TDbObj*> all;
    for (TObjList* list : objs.KindLists())
        for (auto& e : *list) {
            held.insert(e.Obj.get());
            all.push_back(e.Obj.get());
            // Links may also end at a table's column, and columns are not in the kind lists
            // themselves, so they are added here.
            if (auto* t = dynamic_cast<TTblData*>(e.Obj.get()))
                for (auto& f : t->Flds) {
                    held.insert(f.Obj.get());
                    all.push_back(f.Obj.get());
                }
        }
    for (const TDbObj* o : all)
        for (const TDependList* side : {&o->UseIn(), &o->UseOf()})
            for (const auto& l : *side)
                EXPECT_TRUE(held.count(l.Obj->Obj)) << o->ObjName << " links to a freed " << l.Obj->ObjName;
}

TEST_F(ExtractRunTest, ReportsWhatIsMissingAndTouchesNothing) {
    enum Missing { noConnection, noConnectionType, noStructure };
    struct Case {
        Missing missing;
        const char* error;
    } cases[] = {
        {noConnection, "TIBDBExtract.ExtractDatabase(): Connection property not assigned."},
        {noConnectionType, "TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified."},
        {noStructure, "TIBDBExtract.ExtractDatabase(): DBStructure not assigned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ExtractRun r(path);
        // The connection is opened beforehand to show that a run refused at its checks does not
        // close it. For the same reason the structure gets an object that has to survive.
        r.zconn.Connect();
        auto kept = std::make_unique<TTblData>(&r.Objs());
        kept->ObjName = "KEPT";
        r.Objs().AddObj(std::move(kept));
        // A plain base connection has no connection type, which leads to the second message. It is
        // declared outside the condition so that it still exists during Run().
        TDBCCustomConnection untyped;
        if (c.missing == noConnection) r.ex.SetDBCConnection(nullptr);
        if (c.missing == noConnectionType) r.ex.SetDBCConnection(&untyped);
        if (c.missing == noStructure) r.ex.SetDBStructure(nullptr);

        EXPECT_FALSE(r.Run());
        EXPECT_EQ(r.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(r.ex.MsgManager()->ErrCount(), 1);
        // The start is reported before the checks, and nothing follows it.
        EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{0, 18}}));
        EXPECT_TRUE(r.zconn.Connected());
        EXPECT_NE(r.Table("KEPT"), nullptr);
    }
}

TEST_F(ExtractRunTest, AMissingDatabaseEndsWithOneErrorAndAClosedConnection) {
    ExtractRun r(dir->file("missing.fdb"));
    auto stale = std::make_unique<TTblData>(&r.Objs());
    stale->ObjName = "STALE";
    r.Objs().AddObj(std::move(stale));

    EXPECT_FALSE(r.Run());
    EXPECT_EQ(r.errors.size(), 1u) << testing::PrintToString(r.errors);
    EXPECT_EQ(r.ex.MsgManager()->ErrCount(), 1);
    EXPECT_EQ(r.connErrors.size(), 1u);  // the server's reason, on the connection's own event
    EXPECT_FALSE(r.conn.Connected());
    // Unlike a run refused at its checks, this one had already emptied the structure before the
    // connection failed.
    EXPECT_EQ(r.Table("STALE"), nullptr);
    EXPECT_NE(r.progress.back(), (std::pair<int, int>{16, 16}));

    // The same extractor works once the database is there.
    r.zconn.Database = testsupport::Engine().Dsn(path);
    EXPECT_TRUE(r.Run()) << testing::PrintToString(r.errors) << testing::PrintToString(r.connErrors);
    // The error count starts again with each run, so the earlier failure does not show.
    EXPECT_EQ(r.ex.MsgManager()->ErrCount(), 0);
    EXPECT_NE(r.Table("ORDERS"), nullptr);
}

TEST_F(ExtractRunTest, OnlyTablesStillRunsEveryStep) {
    ExtractRun r(path);
    std::vector<std::string> steps;
    r.ex.OnProgressUpdateEx = [&](TObject*, bool detailed, const std::string& text, int, int) {
        if (!detailed) steps.push_back(text);
    };
    r.ex.ExtractObjects = TCmpObjSetType{coTable};

    EXPECT_TRUE(r.Run());
    // The order is by character code: S comes before the underscore, so ORDERS precedes
    // ORDER_LINES. IBE$LOG is missing because such tables are ignored by default.
    EXPECT_EQ(r.Names(r.Objs().Tbl), (std::vector<std::string>{"ORD", "ORDERS", "ORDER_LINES", "SALES_LOG", "XORD"}));
    EXPECT_TRUE(r.Objs().Dmn.Empty());
    EXPECT_TRUE(r.Objs().Idx.Empty());
    EXPECT_TRUE(r.Objs().Ctr.Empty());
    // Without its domain, left out of the run, a column still comes, typed
    // by the domain's name, and no run warns of it.
    EXPECT_THAT(r.errors, testing::IsEmpty());
    EXPECT_EQ(r.ex.MsgManager()->ErrCount(), 0);
    EXPECT_EQ(r.Field("ORDERS", "PRICE")->FieldType, iftDomain);
    EXPECT_EQ(r.Field("ORDERS", "PRICE")->DomainName, "D_MONEY");

    // Progress counts from 0 to 18, and the finish reports 18 of 18 once more. That makes 20
    // entries, one for each of the 20 step names below.
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i <= 18; ++i) expected.emplace_back(i, 18);
    expected.emplace_back(18, 18);
    EXPECT_EQ(r.progress, expected);
    EXPECT_EQ(steps, (std::vector<std::string>{"Starting", "Collations", "Functions", "Domains", "Tables", "Views",
                                               "Generators", "Procedures", "Packages", "Triggers", "Indexes", "Exceptions", "Unique's",
                                               "Primary keys", "Foreign keys", "Checks", "Roles", "Grants",
                                               "Parsing bodies", "Finished"}));
    // A kind that was not asked for still has its progress step but leaves no line in the log.
    EXPECT_EQ(r.logs, (std::vector<std::string>{"Extracting tables...", "Parsing bodies...",
                                                "Linking dependencies..."}));
}

// The masks apply to names of every kind, so "ORD*" alone finds no index. Adding "IX*" brings
// IX_ORDERS_CREATED but not IX_XORD, whose table XORD is not selected. Excluding "ORDERS*" also
// drops IX_ORDERS_CREATED: its own name does not match, but its table is gone.
TEST_F(ExtractRunTest, NameMasksChooseTheTablesAndWhatBelongsToThem) {
    struct Case {
        std::vector<std::string> include, exclude;
        std::vector<std::string> tables, indices;
    } cases[] = {
        {{"ORD*"}, {}, {"ORD", "ORDERS", "ORDER_LINES"}, {}},
        {{"*_LOG"}, {}, {"SALES_LOG"}, {}},
        {{"ORDERS"}, {}, {}, {}},  // a mask without a wildcard matches nothing
        {{"ORD*", "IX*"}, {}, {"ORD", "ORDERS", "ORDER_LINES"}, {"IX_ORDERS_CREATED"}},
        {{}, {"ORDERS*"}, {"ORD", "ORDER_LINES", "SALES_LOG", "XORD"}, {"IX_XORD"}},
        {{}, {"*ORD"}, {"ORDERS", "ORDER_LINES", "SALES_LOG"}, {"IX_ORDERS_CREATED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.include) + " - " + testing::PrintToString(c.exclude));
        ExtractRun r(path);
        r.ex.SetIncludeObjsNames(c.include);
        r.ex.SetExcludeObjsNames(c.exclude);
        EXPECT_TRUE(r.Run());
        EXPECT_EQ(r.Names(r.Objs().Tbl), c.tables);
        EXPECT_EQ(r.Names(r.Objs().Idx), c.indices);
        // D_MONEY, outside every selection here, is no missing domain.
        EXPECT_THAT(r.errors, testing::IsEmpty());
        // A constraint may only remain together with the table it belongs to.
        for (auto& e : r.Objs().Ctr) {
            auto* k = static_cast<TCtrData*>(e.Obj.get());
            EXPECT_NE(std::find(c.tables.begin(), c.tables.end(), k->TblName), c.tables.end()) << k->Caption();
        }
        if (c.tables.empty()) {
            EXPECT_TRUE(r.Objs().Dmn.Empty());
        }
        // With "*_LOG", SALES_LOG stays while ORD, the target of its foreign key, is rejected. No
        // link to ORD may be left behind.
        ExpectLinksStayInside(r.Objs());
    }
}

TEST_F(ExtractRunTest, ObjectsOfInterBaseExpertAreReadWhenAsked) {
    ExtractRun r(path);
    EXPECT_TRUE(r.Run());
    EXPECT_EQ(r.Table("IBE$LOG"), nullptr);
    // The option lives in the structure's server options, outlasts a run and is read again by the
    // next one, so the same extractor now finds the table.
    r.Objs().IBServerOptions().IBCompareOptions.IgnoreIBEObjects = false;
    EXPECT_TRUE(r.Run());
    EXPECT_NE(r.Table("IBE$LOG"), nullptr);
}

TEST_F(ExtractRunTest, DetailedProgressCountsTablesAndKeys) {
    ExtractRun r(path);
    std::vector<std::string> detail;
    r.ex.OnProgressUpdateEx = [&](TObject*, bool detailed, const std::string& text, int value, int max) {
        if (detailed) detail.push_back(text + " " + std::to_string(value) + "/" + std::to_string(max));
    };
    // This switch is for the log lines checked further down. The detailed progress arrives through
    // the handler set above.
    r.ex.ShowFullLog = true;
    EXPECT_TRUE(r.Run());

    // The server-named keys of ORDER_LINES and SALES_LOG show their system names.
    std::vector<std::string> expected = {"Tables 0/5",       "ORD 1/5",          "ORDERS 2/5",
                                         "ORDER_LINES 3/5",  "SALES_LOG 4/5",    "XORD 5/5",
                                         "Generators 0/0",   "Triggers 0/0",     "Primary keys 0/3",
                                         "PK_ORD 1/3",       "PK_ORDERS 2/3",    "INTEG_ 3/3",
                                         "Foreign keys 0/2", "FK_LINES_ORDERS 1/2", "INTEG_ 2/2"};
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(detail.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The server chooses the number in a system name, so only its start and the last four
        // characters are compared, such as " 3/3".
        if (expected[i].rfind("INTEG_ ", 0) == 0) {
            EXPECT_EQ(detail[i].rfind("INTEG_", 0), 0u) << detail[i];
            EXPECT_EQ(detail[i].substr(detail[i].size() - 4), expected[i].substr(expected[i].size() - 4));
        } else {
            EXPECT_EQ(detail[i], expected[i]);
        }
    }

    // One line per object with the full log, in the order of the steps.
    auto at = [&](const std::string& line) {
        // Gives the position of the first matching line, or the size of the log if there is none.
        // That is why each position is checked against the size before two of them are compared.
        return std::find(r.logs.begin(), r.logs.end(), line) - r.logs.begin();
    };
    // Other lines may stand between these; only their relative order counts. The line of the check
    // constraint carries no leading dashes, unlike that of the primary key.
    std::vector<std::string> order = {"Extracting domains...",  "---D_MONEY",
                                      "Extracting tables...",   "---ORDERS",
                                      "Extracting indices...",  "---IX_ORDERS_CREATED",
                                      "Extracting unique constraints...",
                                      "Extracting primary keys...",
                                      "---ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID)",
                                      "Extracting foreign keys...",
                                      "Extracting check constraints...",
                                      "ALTER TABLE ORDERS ADD CONSTRAINT CHK_ORDERS CHECK(PRICE >= 0)",
                                      "Parsing bodies...",      "Linking dependencies..."};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        ASSERT_LT(at(order[i]), static_cast<long>(r.logs.size()));
        if (i > 0) {
            EXPECT_LT(at(order[i - 1]), at(order[i]));
        }
    }
}

TEST_F(ExtractRunTest, ASecondRunReplacesTheFirst) {
    testsupport::TempDir other;
    const std::string otherPath = other.file("other.fdb");
    testsupport::CreateTestDatabase(otherPath, "CREATE TABLE ONLY_HERE (ID INTEGER);");
    ExtractRun r(path);
    EXPECT_TRUE(r.Run());
    EXPECT_NE(r.Table("ORDERS"), nullptr);
    // The same extractor and structure are pointed at another file, so anything left over from the
    // first database would show up below.
    r.zconn.Database = testsupport::Engine().Dsn(otherPath);
    EXPECT_TRUE(r.Run());
    EXPECT_EQ(r.Names(r.Objs().Tbl), std::vector<std::string>{"ONLY_HERE"});
    EXPECT_TRUE(r.Objs().Ctr.Empty());
    EXPECT_TRUE(r.Objs().Dmn.Empty());
}

// A view's columns come from the column reading of the tables when the tables
// are read, and from a reading of their own when they are not: the same
// columns either way, in the same order, with their descriptions, and linked
// to the table columns they show once those are there. The column reading
// sees every relation's columns, the server's own too: one typed by a field
// source of the server that is no domain (the users' table of Firebird 3) is
// no missing domain.
TEST_F(ExtractRunTest, ViewColumnsReadTheSameWithAndWithoutTheTables) {
    const std::string views = dir->file("views.fdb");
    // V_T lists its columns in a different order than the table does, so a reader that fell back
    // on the table's order would fail. TOTAL is computed and has no single table column behind it.
    std::string schema = R"(
CREATE DOMAIN D_MONEY AS NUMERIC(15,2);
CREATE TABLE T (ID INTEGER NOT NULL, PRICE D_MONEY, NAME VARCHAR(20));
CREATE VIEW V_T (NAME, ID, TOTAL) AS SELECT NAME, ID, PRICE * 2 FROM T;
COMMENT ON COLUMN V_T.TOTAL IS 'twice';
CREATE VIEW V_V AS SELECT PRICE, ID FROM V_T JOIN T USING (ID);
CREATE TABLE U (ID INTEGER);
)";
    const bool users = testsupport::EngineHas(30);
    // The server's own users table exists only from Firebird 3 on, so this view can only be
    // created there.
    if (users) schema += "CREATE VIEW V_USERS AS SELECT SEC$FIRST_NAME FROM SEC$USERS;\n";
    testsupport::CreateTestDatabase(views, schema);
    struct Shown {
        std::string name, description, shows;
        // Lets EXPECT_EQ compare whole vectors of columns, including their order.
        bool operator==(const Shown&) const = default;
    };
    // Lists the view's columns in their order, then goes through the view's links to columns and
    // enters the owner's name at the column of the same name. A column without such a link keeps
    // an empty "shows", and a missing view gives an empty list.
    auto columns = [](ExtractRun& r, const std::string& view) {
        std::vector<Shown> shown;
        TViwData* v = r.Objs().GetView(view);
        if (!v) return shown;
        for (auto& f : v->Flds) shown.push_back({f.Key, f.Obj->Description, ""});
        for (auto& l : v->UseOf())
            if (l.Obj->Obj->IsField())
                for (Shown& s : shown)
                    if (s.name == l.Obj->Obj->ObjName.str()) s.shows = l.Obj->Obj->OwnerName();
        return shown;
    };
    for (const TCmpObjSetType& kinds : {TCmpObjSetType{coView}, TCmpObjSetType{coView, coTable, coDomain}}) {
        const bool tables = kinds.Contains(coTable);
        SCOPED_TRACE(tables ? "with the tables" : "views alone");
        ExtractRun r(views);
        r.ex.ExtractObjects = kinds;
        ASSERT_TRUE(r.Run()) << testing::PrintToString(r.errors);
        EXPECT_THAT(r.errors, testing::IsEmpty());
        // Without the tables there is nothing to link to, so the same columns are expected with an
        // empty owner.
        const std::string t = tables ? "T" : "";
        EXPECT_EQ(columns(r, "V_T"), (std::vector<Shown>{{"NAME", "", t}, {"ID", "", t}, {"TOTAL", "twice", ""}}));
        EXPECT_EQ(columns(r, "V_V").size(), 2u);
        std::vector<std::string> names{"V_T", "V_V"};
        if (users) {
            // V_USERS sorts between V_T and V_V.
            names.insert(names.begin() + 1, "V_USERS");
            // Its source is a table of the server, which the structure does not hold, so no owner
            // is expected even when the tables are read.
            EXPECT_EQ(columns(r, "V_USERS"), (std::vector<Shown>{{"SEC$FIRST_NAME", "", ""}}));
        }
        EXPECT_EQ(r.Names(r.Objs().Viw), names);
        // Only T and U count, although the column reading also passes over the server's own
        // tables.
        EXPECT_EQ(r.Objs().Tbl.Count(), tables ? 2 : 0);
    }
}

// A database read on a thread beside another says nothing until it is asked
// for its result; then all it said, in order, as a plain run says it; given
// up, it says nothing at all. Either way its handlers are its own again.
TEST_F(ExtractRunTest, ABackgroundRunSpeaksOnlyWhenFinished) {
    // An ordinary run over the same database supplies the progress that the background runs are
    // compared with.
    ExtractRun plain(path);
    ASSERT_TRUE(plain.Run());
    struct Case {
        const char* what;
        // "there" tells whether the database file exists, "finish" whether the result is asked for
        // or the background run is dropped.
        bool there, finish;
    } cases[] = {{"read", true, true}, {"missing", false, true}, {"given up", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractRun r(c.there ? path : dir->file("missing.fdb"));
        ExtractRun beside(path);
        bool ok = false;
        {
            // Takes over the extractor's run for as long as this block lasts. Leaving the block
            // without Finish() gives the run up.
            TBackgroundExtraction background(r.ex);
            EXPECT_TRUE(beside.Run());
            // The background run may already be over by now, but what it reported has to be held
            // back until Finish().
            EXPECT_TRUE(r.progress.empty() && r.errors.empty() && r.connErrors.empty());
            if (c.finish) ok = background.Finish();
        }
        // Finish() passes on the result of the run, so only the first case succeeds. A missing
        // database gives false, and the run that was given up never sets ok.
        EXPECT_EQ(ok, c.there && c.finish);
        if (!c.finish) {
            EXPECT_TRUE(r.progress.empty() && r.errors.empty() && r.connErrors.empty());
        } else if (c.there) {
            EXPECT_EQ(r.progress, plain.progress);
            EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
            EXPECT_NE(r.Table("ORDERS"), nullptr);
        } else {
            EXPECT_EQ(r.errors.size(), 1u) << testing::PrintToString(r.errors);
            EXPECT_EQ(r.connErrors.size(), 1u);
        }
        // Holds for all three endings: read, failed and given up.
        EXPECT_FALSE(r.conn.Connected());
        // A plain run on the same extractor follows. Its events have to reach the recorders
        // directly and once each, which a handler left redirected or doubled would break.
        r.zconn.Database = testsupport::Engine().Dsn(path);
        EXPECT_TRUE(r.Run());
        EXPECT_EQ(r.progress, plain.progress);
    }
}

// The steps count their rows for a detailed progress only when one is
// heard: a background run given none has none while it reads, and one given
// a handler hears it when finished, as a plain run would.
TEST_F(ExtractRunTest, ABackgroundRunCountsOnlyForADetailedProgressGiven) {
    std::vector<std::string> plainDetail;
    {
        ExtractRun plain(path);
        plain.ex.OnProgressUpdateEx = [&](TObject*, bool detailed, const std::string& text, int, int) {
            if (detailed) plainDetail.push_back(text);
        };
        ASSERT_TRUE(plain.Run());
    }
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "given" : "not given");
        ExtractRun r(path);
        std::vector<std::string> detail;
        if (given)
            r.ex.OnProgressUpdateEx = [&](TObject*, bool detailed, const std::string& text, int, int) {
                if (detailed) detail.push_back(text);
            };
        {
            TBackgroundExtraction background(r.ex);
            EXPECT_EQ(static_cast<bool>(r.ex.OnProgressUpdateEx), given);
            ASSERT_TRUE(background.Finish());
        }
        EXPECT_EQ(detail, given ? plainDetail : std::vector<std::string>{});
    }
}

}  // namespace

namespace {

// A column added and a procedure altered by another program while the
// database is read keep their types: their field sources came after the
// sources were read (from Firebird 3 on, by the functions step, before the
// tables), and are read on their own.
TEST(ExtractLateSources, AColumnAndParametersMadeDuringTheReadingAreTyped) {
    testsupport::TempDir dir;
    const std::string path = dir.file("late.fdb");
    testsupport::CreateTestDatabase(path, "CREATE TABLE T (A INTEGER);\n"
                                          "SET TERM ^;\n"
                                          "CREATE PROCEDURE P (X INTEGER) AS BEGIN END^\n"
                                          "SET TERM ;^\n");
    ExtractRun r(path);
    const auto log = r.ex.OnLogNextLine;
    bool altered = false;
    r.ex.OnLogNextLine = [&](TObject* sender, const std::string& line) {
        if (log) log(sender, line);
        if (line != "Extracting tables..." || std::exchange(altered, true)) return;
        testsupport::RunStatement(path, "ALTER TABLE T ADD B VARCHAR(10)");
        testsupport::RunStatement(path, "ALTER PROCEDURE P (X INTEGER, Y VARCHAR(5)) AS BEGIN END");
    };
    ASSERT_TRUE(r.Run()) << testing::PrintToString(r.errors);
    ASSERT_TRUE(altered);
    TTblData* t = r.Table("T");
    ASSERT_NE(t, nullptr);
    const TFldData* b = t->Flds.Find("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FieldTypeDef(), "VARCHAR(10)");
    TPrcData* p = r.Objs().GetProcedure("P");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Params.Count(), 2);
    ASSERT_NE(p->Params.Find("Y"), nullptr);
    EXPECT_EQ(p->Params.Find("Y")->FieldTypeDef(), "VARCHAR(5)");
}

}  // namespace

namespace {

std::string Repeat(const std::string& s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
}

// Names as long as the server takes them, in the characters of the most
// bytes it keeps (from Firebird 4, 63 characters of four bytes: 252 bytes;
// before it 31 bytes, in characters of three), read whole wherever the
// reading takes a name: tables, columns, their field sources, keys, index
// segments, routines, parameters, triggers.
TEST(ExtractLongNames, NamesOfTheLongestLengthInCharactersOfSeveralBytesReadWhole) {
    const bool wide = testsupport::EngineHas(40);
    // Each name ends in a character of its own.
    const auto name = [&](int last) {
        static const char* const kWide[] = {"😀", "😁", "😂", "😃", "😄", "😅", "😆", "😇", "😈"};
        return wide ? Repeat("🙂", 62) + kWide[last] : Repeat("€", 10) + "TCHKFIPRG"[last];
    };
    enum { kTable, kColumn, kChild, kKey, kForeignKey, kIndex, kParameter, kProcedure, kTrigger };
    const auto quoted = [&](int last) { return "\"" + name(last) + "\""; };
    const std::string table = quoted(kTable), child = quoted(kChild), column = quoted(kColumn);
    testsupport::TempDir dir;
    const std::string path = dir.file("long.fdb");
    testsupport::CreateTestDatabase(
        path, "CREATE TABLE " + table + " (" + column + " VARCHAR(5) NOT NULL, CONSTRAINT " + quoted(kKey) +
                  " PRIMARY KEY (" + column + "));\n" + "CREATE TABLE " + child + " (" + column +
                  " VARCHAR(5), CONSTRAINT " + quoted(kForeignKey) + " FOREIGN KEY (" + column + ") REFERENCES " +
                  table + ");\n" + "CREATE INDEX " + quoted(kIndex) + " ON " + child + " (" + column + ");\n" +
                  "SET TERM ^;\n" + "CREATE PROCEDURE " + quoted(kProcedure) + " (" + quoted(kParameter) +
                  " VARCHAR(7)) AS BEGIN END^\n" + "CREATE TRIGGER " + quoted(kTrigger) + " FOR " + child +
                  " BEFORE INSERT AS BEGIN END^\n" + "SET TERM ;^\n");
    ExtractRun r(path);
    ASSERT_TRUE(r.Run()) << testing::PrintToString(r.errors);
    const TFldData* f = r.Field(name(kTable), name(kColumn));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FieldTypeDef(), "VARCHAR(5)");
    ASSERT_NE(r.Field(name(kChild), name(kColumn)), nullptr);
    const TCtrData* pk = r.Constraint(name(kKey));
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Flds, std::vector<std::string>{name(kColumn)});
    const TCtrData* fk = r.Constraint(name(kForeignKey));
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->TblName, name(kChild));
    EXPECT_EQ(fk->RefTblName, name(kTable));
    EXPECT_EQ(fk->RefFlds, std::vector<std::string>{name(kColumn)});
    const TIdxData* ix = r.Index(name(kIndex));
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->TblName, name(kChild));
    EXPECT_NE(ix->Flds.Find(name(kColumn)), nullptr);
    const TPrcData* p = r.Objs().GetProcedure(name(kProcedure));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Params.Count(), 1);
    ASSERT_NE(p->Params.Find(name(kParameter)), nullptr);
    EXPECT_EQ(p->Params.Find(name(kParameter))->FieldTypeDef(), "VARCHAR(7)");
    const TTrgData* t = r.Objs().GetTrigger(name(kTrigger));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->OwnName(), name(kChild));
}

// A name read as its bytes that is no UTF-8 (a database of Firebird 2.0 may
// keep one) stops the reading, as the connection's UTF8 stopped it: taken as
// it is, it would match no name of the reference.
TEST(ExtractLongNames, ANameThatIsNoUtf8IsRefused) {
    db::TField f("RDB$FIELD_NAME", db::TFieldKind::Text);
    f.AssignText("A\xC3\x87  ", 5);
    EXPECT_EQ(StoredNameOf(&f), "A\xC3\x87");
    f.AssignText("A\xC7  ", 4);
    EXPECT_THROW(StoredNameOf(&f), std::runtime_error);
}

}  // namespace
