// Text helpers, option objects and the message manager.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/MsgManager.h"
#include "engine/core/Options.h"
#include "engine/core/ServerGeneration.h"
#include "engine/core/SharedText.h"
#include "engine/core/SparseText.h"
#include "engine/core/SystemNameMap.h"
#include "engine/core/TextHelpers.h"

using namespace dbc;

// A sparse text holds no block while empty, and reads as an empty string:
// every way of making it empty must leave it so, and copies must not share.
TEST(SparseText, EmptyHoldsNothingAndCopiesStandAlone) {
    // A new object holds no text, yet str() and index 0 must both be readable: they give an empty
    // string and the terminating NUL, as a std::string would.
    TSparseText t;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.str(), "");
    EXPECT_EQ(t[0], '\0');
    t = std::string();
    EXPECT_TRUE(t.empty());
    t += "";
    EXPECT_TRUE(t.empty());
    t = "CHECK (X > 0)";
    // The copy is taken before the edit. Replacing the first 5 characters of t turns "CHECK (X >
    // 0)" into "NOT (X > 0)", and the copy must still read the old text.
    TSparseText copy = t;
    t.replace(0, 5, "NOT");
    EXPECT_EQ(t, "NOT (X > 0)");
    EXPECT_EQ(copy, "CHECK (X > 0)");
    // Assigning through a second name for the same object is a self-assignment; an operator that
    // dropped its old text before reading the source would lose it here.
    const TSparseText& same = t;
    t = same;
    EXPECT_EQ(t, "NOT (X > 0)");
    // Cutting out the whole text is one more way to become empty, besides assigning or appending
    // an empty string.
    t.replace(0, t.size(), "");
    EXPECT_TRUE(t.empty());
    EXPECT_EQ("CHECK" + copy.substr(5), "CHECK (X > 0)");
    EXPECT_EQ(copy.back(), ')');
    EXPECT_EQ(copy.find("X"), 7u);
}

// Shared texts compare by their copies: equal values made anywhere, also on
// the two threads that read two databases at once, must be the same copy, and
// a value read before the text changes stays readable.
TEST(SharedText, EqualValuesAreOneCopyAcrossThreads) {
    const int kNames = 2000;
    auto name = [](int i) { return "COLUMN_WITH_A_LONG_NAME_" + std::to_string(i); };
    // Both vectors get their full size before the thread starts, so neither is reallocated while
    // in use. Each thread writes only its own vector, and b is read only after the join.
    std::vector<TSharedText> a(kNames), b(kNames);
    std::thread other([&] {
        for (int i = 0; i < kNames; ++i) b[static_cast<size_t>(i)] = name(i);
    });
    for (int i = 0; i < kNames; ++i) a[static_cast<size_t>(i)] = name(i);
    other.join();
    for (int i = 0; i < kNames; ++i) {
        const size_t k = static_cast<size_t>(i);
        // The addresses are compared, not the characters: two equal strings stored separately
        // would fail here.
        ASSERT_EQ(&a[k].str(), &b[k].str()) << name(i);
        ASSERT_EQ(a[k], b[k]);
    }
    EXPECT_FALSE(a[0] == a[1]);
    EXPECT_TRUE(a[1] < a[2]);

    TSharedText t;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t, TSharedText(""));
    t = "ORDERS";
    // The reference points at the stored copy of "ORDERS", not at t. Assigning "ITEMS" must move t
    // to another copy and neither overwrite nor free the one it leaves.
    const std::string& before = t;
    t = std::string("ITEMS");
    EXPECT_EQ(before, "ORDERS");
    EXPECT_EQ("T." + t + ".ID", "T.ITEMS.ID");
    t.clear();
    EXPECT_TRUE(t.empty());
}

// The engine's own names by number, any other by hash: every name one value,
// wherever it is kept, and found again by the same name only.
TEST(SystemNameMap, EachNameIsOneValueWhereverItIsKept) {
    TSystemNameMap<int> map;
    // A number far past the rest comes first: it is kept by hash, and stays
    // there once the numbers around it are taken.
    const std::vector<std::string> names = {"RDB$90000", "RDB$1",  "RDB$10",        "RDB$010",
                                            "RDB$0",     "RDB$",   "RDB$1X",        "rdb$1",
                                            "CLIENTE",   "RDB$-1", "RDB$999999999", "RDB$1000000000"};
    // Addresses of the values are kept across some 90,000 later insertions, so growth of the map
    // must not move a value it has already handed out.
    std::vector<int*> kept;
    for (size_t i = 0; i < names.size(); ++i) {
        kept.push_back(&map[names[i]]);
        *kept.back() = static_cast<int>(i) + 1;
    }
    // Runs from 2 to 90009, which is 90008 names. RDB$10 and RDB$90000 are already in the map, so
    // they get a new value but no new entry: 12 + 90008 - 2 = 90018.
    for (int n = 2; n < 90010; ++n) map["RDB$" + std::to_string(n)] = -n;
    EXPECT_EQ(map.size(), names.size() + 90008 - 2);  // RDB$10 was there
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The first values, unless the numbers after them wrote over them.
        const int expected = names[i] == "RDB$10" ? -10 : names[i] == "RDB$90000" ? -90000 : static_cast<int>(i) + 1;
        ASSERT_NE(map.Find(names[i]), nullptr);
        EXPECT_EQ(map.Find(names[i]), kept[i]);
        EXPECT_EQ(*map.Find(names[i]), expected);
        EXPECT_EQ(&map[names[i]], kept[i]);
    }
    EXPECT_EQ(*map.Find("RDB$4711"), -4711);
    // Near misses of stored names: one past the last number, a second leading zero, a trailing
    // letter and a longer word. Find must return null for them rather than the value of a
    // neighbour.
    for (const char* absent : {"RDB$90010", "RDB$00", "RDB$2X", "CLIENTES", ""})
        EXPECT_EQ(map.Find(absent), nullptr) << absent;
}

TEST(TextHelpers, LiteralsTerminatorsAndNames) {
    EXPECT_EQ(QuoteLiteral("it's"), "'it''s'");
    EXPECT_EQ(QuoteLiteral(""), "''");
    EXPECT_EQ(DefaultStatementTerm(dbInterBase), ";\r\n");
    EXPECT_EQ(DefaultStatementTerm(dbMSSQL), "\r\nGO\r\n");
    EXPECT_EQ(DefaultStatementTerm(dbSybaseASE), "\r\ngo\r\n");
    EXPECT_EQ(QualifiedName("", "T"), "T");
    EXPECT_EQ(QualifiedName("S", "T"), "S.T");
    int v = 0;
    EXPECT_TRUE(TryParseInt("-42", v));
    EXPECT_EQ(v, -42);
    EXPECT_FALSE(TryParseInt("12a", v));
    EXPECT_FALSE(TryParseInt("", v));
    // Well-formed digits, but too large for a 32-bit int: overflow is reported as a failure, like
    // stray letters or an empty text.
    EXPECT_FALSE(TryParseInt("99999999999", v));
    // 16777215 is 2^24 - 1, so the 24 lowest bits are all set and no higher one is.
    EXPECT_TRUE(AllCmpObjTypes().ToNumber() == 16777215ULL);
}

TEST(Options, ServerOptionTextsAndRules) {
    TIBServerOptions o;
    EXPECT_EQ(o.SQLServerVersion, st_FireBird_15);
    o.SetDBCharSet("win1252");
    EXPECT_EQ(o.DBCharSet(), "WIN1252");
    EXPECT_EQ(o.DBCharSetDef(), "SET NAMES WIN1252");
    // NONE gives no SET NAMES statement at all, just as dialects 1 and 2 below give no SET SQL
    // DIALECT.
    o.SetDBCharSet("NONE");
    EXPECT_EQ(o.DBCharSetDef(), "");
    for (int d : {1, 2}) {
        o.SQLDialect = d;
        EXPECT_EQ(o.SQLDialectDef(), "");
    }
    o.SQLDialect = 3;
    EXPECT_EQ(o.SQLDialectDef(), "SET SQL DIALECT 3");

    // With a major version of 0 the server version decides; a known one takes precedence, so 11
    // gives true even with st_InterBase_4x.
    struct { int ods; TIBSQLServerVersionType v; bool want; } ods[] = {
        {0, st_InterBase_5x, false}, {0, st_FireBird_15, true}, {11, st_InterBase_4x, true}};
    for (auto c : ods) {
        o.IBDatabaseOptions.ODSMajorVersion = c.ods;
        o.SQLServerVersion = c.v;
        EXPECT_EQ(o.ODS_GE10(), c.want) << c.ods << "/" << c.v;
    }

    TConnectionOptions co;
    co.DatabaseName = "C:\\DB\\X.FDB";
    co.UserName = "SYSDBA";
    EXPECT_EQ(o.ConnectDatabaseDef(co), "CONNECT 'C:\\DB\\X.FDB' USER 'SYSDBA'");
    // Clear does not restore a new object's state: the protocol becomes ptLocal, while a newly
    // built object starts with ptTCP. Cleared options also yield no CONNECT statement.
    co.Clear();
    EXPECT_EQ(co.Protocol, ptLocal);
    EXPECT_EQ(TConnectionOptions().Protocol, ptTCP);
    EXPECT_EQ(o.ConnectDatabaseDef(co), "");
}

TEST(ServerGeneration, OnDiskStructureNamesTheGeneration) {
    // The minor number matters: 13.0 and 13.1 give different generations. 14.0 gets the same
    // answer as 13.1.
    struct { int major, minor; TIBSQLServerVersionType want; } cases[] = {
        {10, 1, st_Firebird_25}, {11, 2, st_Firebird_25}, {12, 0, st_Firebird_30}, {13, 0, st_Firebird_40},
        {13, 1, st_Firebird_50}, {14, 0, st_Firebird_50}};
    for (auto c : cases) EXPECT_EQ(ServerVersionOfODS(c.major, c.minor), c.want) << c.major << "." << c.minor;
}

TEST(Options, DatabaseInformationComment) {
    TIBDatabaseOptions d;
    EXPECT_EQ(d.Def(), "");
    d.ServerVersion = "WI-V2.5.9";
    // With only the server version set, the lines for the other values are left out instead of
    // being printed with zeros.
    EXPECT_EQ(d.Def(), "/* Server version: WI-V2.5.9 \r\n*/");
    d.ODSMajorVersion = 11;
    d.ODSMinorVersion = 2;
    d.DBSQLDialect = 3;
    // The cache size in the text is derived from the page size and the buffer count: 4096 bytes *
    // 2048 = 8388608 bytes, or 8192 Kb.
    d.PageSize = 4096;
    d.NumBuffers = 2048;
    d.SweepInterval = 20000;
    d.ForcedWrites = 1;
    EXPECT_EQ(d.Def(),
              "/* Server version: WI-V2.5.9 \r\n   SQLDialect: 3. ODS: 11.2. Forced writes: On. Sweep inteval: "
              "20000.\r\n   Page size: 4096. Cache pages: 2048 (8192 Kb). Read-only: False. */");
}

TEST(Options, CompareOptionsCopyKeepsReconnectSwitch) {
    TIBCompareOptions src, dst;
    // Set to false in the source so that a plain member-by-member copy would show: dst must keep
    // its own true, while AllowDataTypeConversion does come across.
    src.UseRECONNECT = false;
    src.AllowDataTypeConversion = true;
    dst.Assign(src);
    EXPECT_TRUE(dst.UseRECONNECT);
    EXPECT_TRUE(dst.AllowDataTypeConversion);
    dst.UseRECONNECT = false;
    dst.GenerateCOMMIT = true;
    dst.Clear();
    EXPECT_TRUE(dst.UseRECONNECT);
    EXPECT_TRUE(dst.GenerateCOMMIT) << "Clear leaves GenerateCOMMIT as it is";
}

TEST(MsgManager, CountsSummaryAndCopy) {
    TMsgManager m;
    m.AddMsg("first error", mt_Err);
    m.AddScriptMsg("warn", "x.sql", 3, 4, mt_Wrn);
    m.AddObjMsg("note", nullptr, 1, 2, mt_Wrn);
    EXPECT_EQ(m.ErrSummary(), "first error");
    EXPECT_EQ(m.MsgCount(), m.ErrCount() + m.WrnCount() + m.InfCount());
    // Copying a manager into itself appends its three messages once more, giving six. A loop that
    // ran to the end of the growing list would never finish.
    m.CopyFrom(&m);
    EXPECT_EQ(m.MsgCount(), 6);
    m.CopyFrom(nullptr);
    EXPECT_EQ(m.MsgCount(), 6);
    // Only the errors enter the summary, joined by a line break; the four warnings stay out.
    EXPECT_EQ(m.ErrSummary(), "first error\r\nfirst error");
    EXPECT_EQ(m.Messages()[1]->FileName, "x.sql");
}
