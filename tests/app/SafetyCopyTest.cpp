// The safety copy taken before an update: whole or not at all, never more
// than the copies kept, and refused when the disk could not take the update
// after it.

#include "app/SafetyCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::time_t kNoon = 1765800000;  // 2025-12-15, any fixed moment
const std::string kPages("page one\0page two", 17);  // a database holds zero bytes

std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SafetyCopyTest : public testing::Test {
protected:
    SafetyCopyTest() { WriteFile(live.string(), kPages); }
    TempDir dir;
    fs::path live = dir.path() / "DATPDV.fdb";
};

}  // namespace

TEST_F(SafetyCopyTest, CopyHoldsTheDatabaseBytesUnderAStampedName) {
    TSafetyCopy copy(live);
    const fs::path made = copy.Make(kNoon);
    EXPECT_EQ(made, copy.CopyPath(kNoon));
    const std::string name = made.filename().string();
    EXPECT_EQ(name.rfind("DATPDV.before-update-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".fdb");
    EXPECT_EQ(name.size(), std::string("DATPDV.before-update-20251215-120000.fdb").size()) << name;
    EXPECT_EQ(ReadFile(made.string()), ReadFile(live.string()));
    // No partial file left over: the database, the copy and the mark that
    // keeps it until the update succeeds.
    EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{name, "DATPDV.fdb", "DATPDV.fdb.kept-copy"}));
}

// Copies of many updates would fill the disk: only the newest stay, and a
// copy that a kill cut short goes away; other files beside the database stay.
TEST_F(SafetyCopyTest, OnlyTheNewestCopiesStay) {
    WriteFile((dir.path() / "DATPDV.before-update-20200101-000000.fdb.part").string(), "half");
    WriteFile((dir.path() / "datpdvnovo.fdb").string(), "reference");
    TSafetyCopy copy(live, 2);
    std::vector<fs::path> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(copy.Make(kNoon + 60 * i));
        copy.UpdateSucceeded();
    }
    const std::vector<std::string> expected = {"DATPDV.fdb", made[1].filename().string(),
                                               made[2].filename().string(), "datpdvnovo.fdb"};
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Files(dir.path()), sorted);
}

// An update that fails day after day takes a copy each day: the one from
// before its first change is the only one without its half-applied
// statements, and it stays until a run succeeds; the others rotate.
TEST_F(SafetyCopyTest, TheCopyBeforeAFailingUpdateStaysUntilARunSucceeds) {
    TSafetyCopy copy(live, 2);
    const fs::path first = copy.Make(kNoon);
    std::vector<fs::path> later;
    for (int day = 1; day <= 3; ++day) {
        WriteFile(live.string(), "half applied " + std::to_string(day));
        later.push_back(copy.Make(kNoon + 86400 * day));
    }
    EXPECT_EQ(copy.KeptCopy(), first);
    EXPECT_EQ(ReadFile(first.string()), kPages);
    EXPECT_FALSE(fs::exists(later[0]));
    EXPECT_TRUE(fs::exists(later[1]));
    EXPECT_TRUE(fs::exists(later[2]));

    // A run without a failed statement ends the keeping: the next copy is the
    // one kept, and the old one rotates like any other.
    copy.UpdateSucceeded();
    EXPECT_EQ(copy.KeptCopy(), fs::path());
    const fs::path next = copy.Make(kNoon + 86400 * 4);
    EXPECT_EQ(copy.KeptCopy(), next);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(later[1]));
    EXPECT_TRUE(fs::exists(later[2]));

    // A mark that names what is not a copy of this database keeps nothing.
    WriteFile((dir.path() / "DATPDV.fdb.kept-copy").string(), "../DATPDV.fdb\n");
    EXPECT_EQ(copy.KeptCopy(), fs::path());
}

// What a killed copy left behind is room the new copy can use: on a disk
// that only fits one copy, the leftover must not make every later run fail.
TEST_F(SafetyCopyTest, ALeftoverOfAKilledCopyDoesNotTakeTheRoomOfTheNext) {
    WriteFile((dir.path() / "DATPDV.before-update-20200101-000000.fdb.part").string(), std::string(4096, 'x'));
    auto used = [this] {
        std::uintmax_t bytes = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) bytes += fs::file_size(e.path());
        return bytes;
    };
    // Room for the copy and the update's least after it, not for the leftover too.
    const std::uintmax_t disk = used() - 4096 + fs::file_size(live) + (16u << 20);
    TSafetyCopy copy(live, 2, [&](const fs::path&) { return disk - used(); });
    EXPECT_NO_THROW(copy.Make(kNoon));
    EXPECT_EQ(Files(dir.path()).size(), 3u);  // the database, the copy and the mark
}

// A second update within the same second keeps the first one's copy.
TEST_F(SafetyCopyTest, TwoCopiesInOneSecondBothStay) {
    TSafetyCopy copy(live, 2);
    const fs::path first = copy.Make(kNoon);
    copy.UpdateSucceeded();
    WriteFile(live.string(), "changed");
    const fs::path second = copy.Make(kNoon);
    copy.UpdateSucceeded();
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFile(first.string()), kPages);
    EXPECT_EQ(ReadFile(second.string()), "changed");
    // And the second counts as the newer one when the older go.
    copy.Make(kNoon + 1);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(SafetyCopyTest, RefusedWithoutRoomForTheCopyAndTheUpdate) {
    const std::uintmax_t size = fs::file_size(live);
    // The update needs room of its own beyond the copy (16 MiB at least).
    // What the update's statements write, when known, counts instead of the
    // least when it is more.
    struct Case {
        std::uintmax_t free;
        std::uintmax_t updateNeeds;
        bool refused;
    };
    for (const Case& c : {Case{0, 0, true}, Case{size + 1000, 0, true}, Case{size + (16u << 20), 0, false},
                          Case{size + (16u << 20), 1000, false}, Case{size + (16u << 20), 17u << 20, true}}) {
        TempDir other;
        const fs::path db = other.path() / "base.fdb";
        fs::copy_file(live, db);
        TSafetyCopy copy(db, 2, [&](const fs::path&) { return c.free; });
        copy.SetUpdateNeeds(c.updateNeeds);
        if (c.refused) {
            EXPECT_THROW(copy.Make(kNoon), ESafetyCopy) << c.free;
            EXPECT_EQ(Files(other.path()), std::vector<std::string>{"base.fdb"});
        } else {
            EXPECT_NO_THROW(copy.Make(kNoon)) << c.free;
        }
    }
}

TEST_F(SafetyCopyTest, AMissingDatabaseIsAClearError) {
    TSafetyCopy copy(dir.path() / "missing.fdb");
    try {
        copy.Make(kNoon);
        FAIL() << "no error";
    } catch (const ESafetyCopy& e) {
        EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos) << e.what();
    }
}

// A copy taken while the server held the file in backup mode says so in its
// header, and the engine would look for a delta file beside it: the fix-up
// clears exactly that state and refuses a file that was not copied so.
TEST(SafetyCopyHeld, FixUpReturnsTheHeaderToTheNormalState) {
    TempDir dir;
    const fs::path copy = dir.path() / "copy.fdb";
    auto header = [](unsigned flags) {
        std::string page(1024, '\x5a');
        page[42] = static_cast<char>(flags & 0xFF);
        page[43] = static_cast<char>(flags >> 8);
        return page;
    };
    WriteFile(copy.string(), header(0x0412));
    TSafetyCopy::FixUpHeldCopy(copy);
    EXPECT_EQ(ReadFile(copy.string()), header(0x0012));

    for (const std::string& refused : {header(0x0012), header(0x0812), header(0x0C12), std::string(30, '\0')}) {
        WriteFile(copy.string(), refused);
        EXPECT_THROW(TSafetyCopy::FixUpHeldCopy(copy), ESafetyCopy);
        EXPECT_EQ(ReadFile(copy.string()), refused);
    }
}

TEST(SafetyCopyHeld, TheServerHoldsTheFileOnlyWhileItIsCopied) {
    TempDir dir;
    const fs::path live = dir.path() / "DATPDV.fdb";
    std::string page(1024, '\0');
    page[42] = 0x12;
    WriteFile(live.string(), page);
    std::vector<std::string> calls;
    TSafetyCopy::TServerHold hold;
    // The server marks the file while it holds it, as BEGIN BACKUP does.
    hold.Begin = [&] {
        calls.push_back("begin");
        std::string held = page;
        held[43] = 0x04;
        WriteFile(live.string(), held);
    };
    hold.End = [&] {
        calls.push_back("end");
        WriteFile(live.string(), page);
    };
    const fs::path made = TSafetyCopy(live).Make(kNoon, &hold);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(ReadFile(made.string()), page);

    // A copy that fails still lets the server go, and leaves nothing behind.
    calls.clear();
    hold.Begin = [&] {
        calls.push_back("begin");
        fs::remove(live);
    };
    hold.End = [&] { calls.push_back("end"); };
    EXPECT_THROW(TSafetyCopy(live).Make(kNoon + 60, &hold), ESafetyCopy);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{made.filename().string(), "DATPDV.fdb.kept-copy"}));
}
