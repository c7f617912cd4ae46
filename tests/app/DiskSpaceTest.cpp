// The disk check of a run: what a script writes by the rows of its tables,
// and the stop before the statement that the disk left could not take.

#include "app/DiskSpace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ExecutorOnDatabase.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

constexpr std::uintmax_t kMiB = 1u << 20;

class DiskSpaceTest : public testsupport::ExecutorOnDatabase {
protected:
    void SetUp() override { Open("CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20));"); }
    dbc::TStatement* Add(const std::string& text, const std::string& name, const std::string& table = "",
                         unsigned bytesPerRow = 0) {
        return ExecutorOnDatabase::Add(text, name, dbc::dboIndex, dbc::odbCreate, table, bytesPerRow);
    }
};

}  // namespace

// Each table's rows are counted once however many statements work on it, a
// table the script creates is not counted, and a statement that writes
// nothing by rows needs only the margin.
TEST_F(DiskSpaceTest, TheScriptIsSizedByTheRowsOfItsTables) {
    Add("CREATE INDEX A ON T (ID)", "A", "T", 20);
    Add("CREATE INDEX B ON T (NAME)", "B", "T", 100);
    Add("CREATE INDEX C ON U (X)", "C", "U", 10);
    Add("CREATE TABLE V (X INTEGER)", "V");
    ExecutorOnDatabase::Add("CREATE TABLE W (X INTEGER)", "W", dbc::dboTable, dbc::odbCreate, "", 0);
    Add("CREATE INDEX D ON W (X)", "D", "W", 10);
    std::vector<std::string> counted;
    TDiskSpace disk(path, kMiB, [](const std::filesystem::path&) { return 10 * kMiB; });
    const std::uintmax_t needs = disk.ScriptNeeds(exec, [&](const std::string& t) -> std::uintmax_t {
        counted.push_back(t);
        return t == "T" ? 1000 : 0;
    });
    EXPECT_EQ(needs, 1000u * 120);
    EXPECT_EQ(counted, (std::vector<std::string>{"T", "U"}));
    EXPECT_EQ(disk.StatementNeeds(*exec.GetStatement(1)), 100000u);
    EXPECT_EQ(disk.Refusal(9 * kMiB, "the update"), "");
    EXPECT_EQ(disk.Refusal(9 * kMiB + 1, "the update"),
              "not enough disk space for the update: 10 MiB needed and 1 MiB kept free for the store, 10 MiB free");
}

// Counting a table reads the whole of it. When the disk has room for the
// script even with its heaviest table holding the most rows the database's
// pages can hold (beside what the disk must take first), no table is read;
// when not, each is counted and the counts size the script.
TEST_F(DiskSpaceTest, NoTableIsCountedWhenTheDiskHasRoomForTheBound) {
    Add("CREATE INDEX A ON T (ID)", "A", "T", 20);
    Add("CREATE INDEX B ON T (NAME)", "B", "T", 100);
    Add("CREATE INDEX C ON U (X)", "C", "U", 10);
    ExecutorOnDatabase::Add("CREATE TABLE W (X INTEGER)", "W", dbc::dboTable, dbc::odbCreate, "", 0);
    Add("CREATE INDEX D ON W (X)", "D", "W", 1000);
    struct Case {
        const char* what;
        std::uintmax_t bound, besides;
        std::vector<std::string> counted;
        std::uintmax_t needs, needsOfB;
    } cases[] = {
        // T takes 120 bytes a row, U 10, W none (the script makes it).
        {"the bound fits", 1000, 0, {}, 1000u * 120, 1000u * 100},
        {"it fits only without the copy", 1000, 9 * kMiB, {"T", "U"}, 50u * 120 + 7u * 10, 50u * 100},
        {"no bound", TDiskSpace::kUnbounded, 0, {"T", "U"}, 50u * 120 + 7u * 10, 50u * 100},
        {"a bound past 64 bits of bytes", UINTMAX_MAX / 16, 0, {"T", "U"}, 50u * 120 + 7u * 10, 50u * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> counted;
        TDiskSpace disk(path, kMiB, [](const std::filesystem::path&) { return 10 * kMiB; });
        const auto rows = [&](const std::string& t) -> std::uintmax_t {
            counted.push_back(t);
            return t == "T" ? 50 : 7;
        };
        EXPECT_EQ(disk.ScriptNeeds(exec, rows, c.bound, c.besides), c.needs);
        EXPECT_EQ(counted, c.counted);
        EXPECT_EQ(disk.StatementNeeds(*exec.GetStatement(1)), c.needsOfB);
        EXPECT_EQ(disk.StatementNeeds(*exec.GetStatement(4)), 0u);
    }
}

// Sized by the bound, a statement the disk left could not take by the bound
// has its table counted then, once, and the table's own rows decide.
TEST_F(DiskSpaceTest, AStatementTheBoundWouldStopIsDecidedByItsTablesRows) {
    Add("CREATE INDEX A ON T (ID)", "A", "T", 1024);
    Add("CREATE INDEX B ON T (NAME)", "B", "T", 1024);
    std::uintmax_t free = 100 * kMiB;
    std::vector<std::string> counted;
    std::uintmax_t tableRows = 1024;
    TDiskSpace disk(path, kMiB, [&](const std::filesystem::path&) { return free; });
    EXPECT_EQ(disk.ScriptNeeds(
                  exec,
                  [&](const std::string& t) -> std::uintmax_t {
                      counted.push_back(t);
                      return tableRows;
                  },
                  40 * 1024),
              80u * kMiB);
    EXPECT_EQ(disk.BeforeStatement(*exec.GetStatement(0)), "");
    EXPECT_TRUE(counted.empty());
    free = 30 * kMiB;
    EXPECT_EQ(disk.BeforeStatement(*exec.GetStatement(1)), "");
    EXPECT_EQ(counted, (std::vector<std::string>{"T"}));
    EXPECT_EQ(disk.StatementNeeds(*exec.GetStatement(1)), 1u * kMiB);
    free = kMiB + 1;
    EXPECT_EQ(disk.BeforeStatement(*exec.GetStatement(1)),
              "not enough disk space for B: create: 1 MiB needed and 1 MiB kept free for the store, 1 MiB free");
    EXPECT_EQ(counted, (std::vector<std::string>{"T"}));
}

// The bound holds the rows of the smallest records the engine keeps, and the
// pages it is taken from are the database's as it is now, not as it was at
// the connect.
TEST_F(DiskSpaceTest, TheBoundHoldsTheRowsOfTheSmallestRecords) {
    if (!zconn.Connected()) zconn.Connect();
    const std::uint64_t before = zconn.PagesAllocated();
    EXPECT_GT(before, 0u);
    zeos::Execute(zconn, "CREATE TABLE TINY (X SMALLINT)");
    zeos::Execute(zconn,
                  "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200000) DO BEGIN "
                  "INSERT INTO TINY VALUES (NULL); I = I + 1; END END");
    const std::uint64_t after = zconn.PagesAllocated();
    EXPECT_GT(after, before + 150);
    const auto pageSize = static_cast<unsigned>(zconn.DatabaseInfo().PageSize);
    EXPECT_GE(TDiskSpace::RowsBound(after - before, pageSize), 200000u);
    EXPECT_LT(TDiskSpace::RowsBound(after - before, pageSize), 200000u * 8) << "the pages counted, not their bytes";
    // A reply without pages bounds nothing.
    EXPECT_EQ(TDiskSpace::RowsBound(0, pageSize), TDiskSpace::kUnbounded);
    EXPECT_EQ(TDiskSpace::RowsBound(after, 0), TDiskSpace::kUnbounded);
}

// The store's own programs fill the disk while the script runs: the run stops
// before the statement the disk can no longer take, logged and counted, and
// the statements after it are not tried.
TEST_F(DiskSpaceTest, TheRunStopsBeforeAStatementTheDiskCannotTake) {
    Add("CREATE INDEX IX_ID ON T (ID)", "IX_ID", "T", 16);
    Add("CREATE INDEX IX_NAME ON T (NAME)", "IX_NAME", "T", 100);
    Add("CREATE TABLE OUTRA (X INTEGER)", "OUTRA");
    std::uintmax_t free = 100 * kMiB;
    TDiskSpace disk(path, 8 * kMiB, [&](const std::filesystem::path&) { return free; });
    disk.ScriptNeeds(exec, [](const std::string&) -> std::uintmax_t { return 50000; });
    exec.OnCheckBeforeRun = [&](dbc::TStatement* st) { return disk.BeforeStatement(*st); };
    exec.OnAfterStatementExecute = [&](dbc::TObject*, int) { free = 9 * kMiB; };
    EXPECT_FALSE(exec.ExecuteScript());
    EXPECT_EQ(exec.Errors, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("not enough disk space for IX_NAME: create: 5 MiB needed and 8 MiB kept free"));
    EXPECT_THAT(log, Contains(HasSubstr("< Execution stopped: not enough disk space for IX_NAME")));
    EXPECT_THAT(log, Contains(HasSubstr("; 2 statements not run >")));
    zconn.Disconnect();
    EXPECT_EQ(testsupport::Rows(path, "SELECT 'n=' || COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING 'IX_'"),
              "n=1\n");
    EXPECT_EQ(testsupport::Rows(path, "SELECT 'n=' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OUTRA'"),
              "n=0\n");
}
