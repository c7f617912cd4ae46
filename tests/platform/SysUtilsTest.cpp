/*
 * Pins down date formatting, the file check and access to the process arguments. The pattern table
 * uses fixed times, so its results do not depend on the clock, while the test of Now can check
 * only the shape and field ranges of the text.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/TempDir.h"

using rtl::FormatDateTime;
using rtl::TDateTime;
using rtl::TFormatSettings;

TEST(FormatDateTime, Patterns) {
    // The fields run from year down to millisecond. In jan every field after the year has one
    // digit, so padding shows: for day 2, dd gives 02 and d gives 2.
    const TDateTime dec{2026, 12, 14, 16, 35, 7, 42};
    const TDateTime jan{2026, 1, 2, 3, 4, 5, 6};
    const TFormatSettings br;
    const TFormatSettings other{'-', '.'};
    struct Case {
        const char* format;
        TDateTime t;
        TFormatSettings fs;
        const char* expected;
    } cases[] = {
        // The log stamp: "[" is literal, "yyy" is the four-digit year.
        {"[dd/mm/yyy hh:mm:ss", dec, br, "[14/12/2026 16:35:07"},
        {"[dd/mm/yyy hh:mm:ss", jan, br, "[02/01/2026 03:04:05"},
        // The separators come from the regional settings.
        {"[dd/mm/yyy hh:mm:ss", dec, other, "[14-12-2026 16.35.07"},
        {"d/m/y h:n:s", jan, br, "2/1/26 3:4:5"},
        {"yyyy yy", jan, br, "2026 26"},
        // "mm" right after an hour field is minutes, otherwise the month.
        {"hh mm", dec, br, "16 35"},
        {"mm hh", dec, br, "12 16"},
        {"hh:nn:ss.zzz", jan, br, "03:04:05.006"},
        {"'dd' \"at\" dd", dec, br, "dd at 14"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.t, c.fs), c.expected) << c.format;
}

TEST(FormatDateTime, NowIsAPlausibleLocalTime) {
    // No settings are passed, so the default ones must use / and : for the expression to match.
    std::string s = FormatDateTime("[dd/mm/yyy hh:mm:ss", rtl::Now());
    EXPECT_TRUE(std::regex_match(s, std::regex(R"(\[(0[1-9]|[12]\d|3[01])/(0[1-9]|1[0-2])/20\d\d ([01]\d|2[0-3]):[0-5]\d:[0-5]\d)")))
        << s;
}

TEST(FileExists, OnlyFilesCount) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("a.txt"), "x");
    EXPECT_TRUE(rtl::FileExists(dir.file("a.txt")));
    EXPECT_FALSE(rtl::FileExists(dir.file("b.txt")));
    EXPECT_FALSE(rtl::FileExists(dir.path().string()));
}

TEST(ParamStr, ReadsTheProcessArguments) {
    EXPECT_NE(rtl::ParamStr(0).find("test_platform"), std::string::npos);
    // Index 0 is the program itself, so ParamCount() is the last valid index; beyond either end
    // the result is an empty string.
    EXPECT_EQ(rtl::ParamStr(rtl::ParamCount() + 1), "");
    EXPECT_EQ(rtl::ParamStr(-1), "");
}
