#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"
#include "tests/support/TempDir.h"

using rtl::TEncoding;
using rtl::TStringList;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

struct EncodingCase {
    const char* name;
    TEncoding::Kind kind;
    std::string bom;
};

class StringListEncoding : public testing::TestWithParam<EncodingCase> {};

std::string Encode(const EncodingCase& c, const std::string& utf8) { return TEncoding(c.kind).GetBytes(utf8); }

}  // namespace

// A file is written back in the encoding it was read in, byte-order mark
// included, and every line (the last too) ends with CR LF.
TEST_P(StringListEncoding, RoundTripKeepsTheEncodingAndItsMark) {
    const EncodingCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("log.txt");
    WriteFile(path, c.bom + Encode(c, "primeira linha\r\nsegunda: ação\nterceira\rúltima sem quebra"));

    TStringList list;
    list.LoadFromFile(path);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[1], "segunda: ação");
    EXPECT_EQ(list[3], "última sem quebra");
    EXPECT_EQ(list.Encoding(), c.kind);

    list.Add("nova é");
    list.SaveToFile(path);
    EXPECT_EQ(ReadFile(path),
              c.bom + Encode(c, "primeira linha\r\nsegunda: ação\r\nterceira\r\núltima sem quebra\r\nnova é\r\n"));

    // Emptying the list does not forget how the file was written.
    list.Clear();
    list.Add("só esta");
    list.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), c.bom + Encode(c, "só esta\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, StringListEncoding,
                         testing::Values(EncodingCase{"Utf8Bom", TEncoding::UTF8, "\xEF\xBB\xBF"},
                                         EncodingCase{"Utf16LE", TEncoding::UTF16LE, "\xFF\xFE"},
                                         EncodingCase{"Utf16BE", TEncoding::UTF16BE, "\xFE\xFF"},
                                         EncodingCase{"AnsiNoBom", TEncoding::ANSI, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StringList, NewListWritesWithoutMarkAndKeepsEmbeddedBreaks) {
    TempDir dir;
    std::string path = dir.file("novo.txt");
    TStringList list;
    list.Add("linha com\r\nquebra");
    list.Add("");
    list.Add("fim");
    list.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), "linha com\r\nquebra\r\n\r\nfim\r\n");

    // Reading it again counts every physical line.
    TStringList again;
    again.LoadFromFile(path);
    EXPECT_EQ(again.Count(), 4);
}

TEST(StringList, EmptyFileAndTrailingBreakGiveNoExtraLine) {
    TempDir dir;
    TStringList list;
    WriteFile(dir.file("vazio.txt"), "");
    list.LoadFromFile(dir.file("vazio.txt"));
    EXPECT_EQ(list.Count(), 0);

    WriteFile(dir.file("um.txt"), "\xEF\xBB\xBF" "a\r\n");
    list.LoadFromFile(dir.file("um.txt"));
    EXPECT_EQ(list.Count(), 1);
}

TEST(StringList, FileErrorsRaise) {
    TempDir dir;
    TStringList list;
    EXPECT_THROW(list.LoadFromFile(dir.file("nao-existe.txt")), rtl::EFOpenError);
    list.Add("x");
    // A folder in place of the file, and a folder that does not exist.
    EXPECT_THROW(list.SaveToFile(dir.path().string()), rtl::EFCreateError);
    EXPECT_THROW(list.SaveToFile(dir.file("falta/x.txt")), rtl::EFCreateError);
}

// A statement's text keeps the line break it ends with when asked: joined
// again, its lines give the same text.
TEST(StringList, SplitLinesKeepsAFinalBreakWhenAsked) {
    struct Case {
        const char* text;
        std::vector<std::string> lines, keeping;
    } cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {"a"}},
        {"a\r\nb", {"a", "b"}, {"a", "b"}},
        {"a\n", {"a"}, {"a", ""}},
        {"a\r\n\r\n ", {"a", "", " "}, {"a", "", " "}},
        {"END\r\n\r\n", {"END", ""}, {"END", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rtl::SplitLines(c.text), c.lines);
        EXPECT_EQ(rtl::SplitLines(c.text, true), c.keeping);
    }
}

// What the server takes for UTF-8, and what a name read as its bytes is
// refused for.
TEST(TextEncoding, IsUtf8TakesWhatTheServerTakes) {
    const struct {
        const char* bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"PEDIDOS", true},
        {"A\xC3\x87\xC3\x83O", true},     // AÇÃO
        {"\xE2\x82\xAC", true},           // €
        {"\xF0\x9F\x98\x80", true},       // U+1F600
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"A\xC7\xC3O", false},            // Latin-1 bytes
        {"\xC3", false},                  // cut short
        {"\xE2\x82", false},              // cut short
        {"\x80", false},                  // a continuation alone
        {"\xC0\xAF", false},              // overlong
        {"\xE0\x80\xAF", false},          // overlong
        {"\xED\xA0\x80", false},          // a surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},  // five bytes
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::IsUtf8(c.bytes), c.utf8) << testing::PrintToString(std::string(c.bytes));
}
