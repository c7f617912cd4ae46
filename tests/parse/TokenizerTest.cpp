// The symbol scanner under every parser: numbers, strings, words by server
// version, comments, terminators and positions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/TextHelpers.h"
#include "engine/parse/IbParser.h"

using namespace dbc;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Every symbol of the text, written as "<kind> <value>" or its display name.
std::vector<std::string> Scan(const std::string& text, TIBSQLServerVersionType version = st_Firebird_25,
                              int dialect = 3, std::vector<std::string>* errors = nullptr) {
    TIbParser p(nullptr);
    // Version and dialect go in before the first symbol is read, since they decide whether a word
    // is reserved, whether hex forms are known and whether double quotes enclose a name or a
    // string.
    p.IBServerOptions().SQLServerVersion = version;
    p.IBServerOptions().SQLDialect = dialect;
    // The handler drops the raised error text; the messages themselves are still collected by the
    // message manager, which is where the errors argument is filled from.
    p.OnErrorMessage = [](TObject*, const std::string&) {};
    p.LoadText(text);
    std::vector<std::string> r;
    // The end symbol is never stored, so an expected list stops at the last real symbol and an
    // empty text gives an empty list.
    for (p.NextSymbol(); p.Sy != syEOF; p.NextSymbol()) {
        switch (p.Sy) {
            // Integers are shown by value, so 0x1F gives "Int 31" and 1E5 gives "Int 100000",
            // while floats keep their source spelling, as in "Float 5.".
            case syInteger: r.push_back("Int " + IntToStr(p.IntVal)); break;
            case syFloat: r.push_back("Float " + p.StrVal); break;
            case syString: r.push_back("Str " + p.StrVal); break;
            case syIdent: r.push_back("Ident " + p.Ident); break;
            // Symbols from kFirstWordSymbol upwards are reserved words, shown as spelled in the
            // source ("Word select"), unlike unquoted identifiers, which come out in upper case.
            // Lower ones have no text of their own and use their display name.
            default: r.push_back(p.Sy >= kFirstWordSymbol ? "Word " + p.Ident : p.SyResWord()); break;
        }
        // A symbol takes at least one byte, so a text of n bytes cannot give more than n symbols.
        // Stopping at n + 2 turns an endless loop into a failed comparison.
        if (r.size() > text.size() + 1) break;  // a scanner that stops consuming
    }
    if (errors)
        for (const auto& m : p.MsgManager()->Messages()) errors->push_back(m->Msg);
    return r;
}

struct ScanCase {
    const char* text;
    std::vector<std::string> symbols;
};

// The plain tests below can share this name because the parameterised ones are registered as
// Texts/Scanning.
class Scanning : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanning, GivesTheSymbols) { EXPECT_THAT(Scan(GetParam().text), ElementsAreArray(GetParam().symbols)); }

// In x'414' the odd last digit is taken as the high half of a byte: 41 gives A and the lone 4
// gives 0x40, which is @. The literal with \x1a is split because the b would otherwise be read as
// another hex digit. Test names come from the index, so a case inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Texts, Scanning,
                         ::testing::Values(
                             // The number scanner stops before two dots; a dot before a digit starts a number.
                             ScanCase{"1..5", {"Int 1", "<.>", "Float .5"}},
                             ScanCase{".5 5. 12 1.5E+3 1E5",
                                      {"Float .5", "Float 5.", "Int 12", "Float 1.5E+3", "Int 100000"}},
                             ScanCase{"'It''s' 'open", {"Str It's", "Str open"}},
                             // An integer too large for its value reads as 0 (found by fuzzing).
                             ScanCase{"99999999999999999999999 1E30 0xFFFFFFFFFFFFFFFF", {"Int 0", "Int 0", "Int 0"}},
                             ScanCase{"\"Name\" 'Name'", {"Ident Name", "Str Name"}},
                             ScanCase{"a||b <= >= <> != == < > = [ ] @ % &",
                                      {"Ident A", "<||>", "Ident B", "\"<=\"", "\">=\"", "[<>]", "[<>]", "<==>",
                                       "\"<\"", "\">\"", "<=>", "<[>", "<]>", "<@>", "%", "<&>"}},
                             ScanCase{"/* block ; */ x -- line ;\r\n y", {"Ident X", "Ident Y"}},
                             ScanCase{"0x1F X'41 42' x'414'", {"Int 31", "Str AB", "Str A@"}},
                             ScanCase{"_UTF8 'x'", {"Word _UTF8", "Str x"}},
                             ScanCase{"select Int integer", {"Word select", "Word Int", "Word integer"}},
                             ScanCase{"a\x1a"
                                      "b",
                                      {"Ident A", "Ident B"}},
                             ScanCase{"a ; b", {"Ident A", "<Terminator>", "Ident B"}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Scanning, WordsReservedBySomeVersionsOnly) {
    // Upper case here because the 3.0 scan returns reserved words as spelled; the 2.5 scan can
    // start from lower case, as identifiers are folded.
    const std::string words = "CASCADE ROLE ACTION GLOBAL TEMPORARY BOOLEAN";
    EXPECT_THAT(
        Scan("cascade role action global temporary boolean", st_Firebird_25),
        ElementsAre("Ident CASCADE", "Ident ROLE", "Ident ACTION", "Ident GLOBAL", "Ident TEMPORARY", "Ident BOOLEAN"));
    EXPECT_THAT(Scan(words, st_Firebird_30), ElementsAre("Word CASCADE", "Word ROLE", "Word ACTION", "Word GLOBAL",
                                                         "Word TEMPORARY", "Word BOOLEAN"));
}

TEST(Scanning, DoubleQuotesAreStringsInDialectOne) {
    EXPECT_THAT(Scan("\"Name\" 'Name'", st_Firebird_25, 1), ElementsAre("Str Name", "Str Name"));
}

TEST(Scanning, HexFormsOnlyForFirebird25AndLater) {
    // The number ends before the x, giving 0, and the rest is scanned as the identifier x1F,
    // folded to upper case.
    EXPECT_THAT(Scan("0x1F", st_Firebird_21), ElementsAre("Int 0", "Ident X1F"));
}

TEST(Scanning, StrayCharactersAreReportedAndSkipped) {
    std::vector<std::string> errors;
    EXPECT_THAT(Scan("a ! b ~ c \xC3\xA9 d", st_Firebird_25, 3, &errors),
                ElementsAre("Ident A", "Ident B", "Ident C", "Ident D"));
    // The two bytes of the accented letter make one message, not two.
    EXPECT_THAT(errors, ElementsAre("Invalid char in source text: \"!\".", "Invalid char in source text: \"~\".",
                                    "Invalid char in source text: \"\xC3\xA9\"."));
}

TEST(Scanning, LineBreaksCountLinesAndRestartColumns) {
    TIbParser p(nullptr);
    p.LoadText("a\r\n  bb");
    p.NextSymbol();
    EXPECT_EQ(p.PosY(), 1);
    p.NextSymbol();
    EXPECT_EQ(p.Ident, "BB");
    EXPECT_EQ(p.PosY(), 2) << "a CR LF pair is one line break";
    EXPECT_EQ(p.PosX(), 4) << "columns count from the line feed";
    p.NextSymbol();
    EXPECT_EQ(p.Sy, syEOF);
    p.NextSymbol();
    EXPECT_EQ(p.Sy, syEOF) << "reading past the end stays at the end";
}

TEST(Scanning, TerminatorIsTheCurrentOne) {
    TIbParser p(nullptr);
    // With ^ as terminator the semicolon becomes an ordinary symbol, where by default it is
    // scanned as the terminator itself.
    p.SetTerm("^");
    p.LoadText("a; b^");
    std::vector<int> sy;
    for (p.NextSymbol(); p.Sy != syEOF; p.NextSymbol()) sy.push_back(p.Sy);
    EXPECT_THAT(sy, ElementsAre(syIdent, sySemicolon, syIdent, syTerm));
}

TEST(ReservedWords, SynonymsDisplayAsTheLastWordInSortedOrder) {
    TIbParser p(nullptr);
    EXPECT_EQ(p.SymbolName(syINTEGER), "INTEGER");
    EXPECT_EQ(p.SymbolName(syASC), "ASCENDING");
    EXPECT_EQ(p.SymbolName(syCHAR), "CHARACTER");
    EXPECT_EQ(p.SymbolName(syCharsetIntroducer), "_<charset>");
    EXPECT_EQ(p.SymbolName(syTerm), "<Terminator>");
    EXPECT_EQ(p.SymbolName(250), "<??" "?>");
    EXPECT_EQ(IbWordSymbol("SIMILAR"), sySIMILAR);
    // The lookup takes no server version, so GLOBAL is found here although a 2.5 scan returns it
    // as an identifier.
    EXPECT_EQ(IbWordSymbol("GLOBAL"), syGLOBAL);
}

TEST(ReservedWords, ExpectNamesWhatWasMissingAndWhatWasFound) {
    // The using-declaration makes Expect callable from the test body.
    struct Probe : TIbParser {
        Probe() : TIbParser(nullptr) {}
        using TIbParser::Expect;
    } p;
    std::vector<std::string> events;
    p.OnErrorMessage = [&](TObject*, const std::string& t) { events.push_back(t); };
    p.LoadText("TOTAL 5");
    p.NextSymbol();
    EXPECT_FALSE(p.Expect(syRParen));
    // A failed Expect leaves the current symbol in place: this call moves from TOTAL to 5, which
    // the second message then reports.
    p.NextSymbol();
    p.Expect(syTerm);
    // An assertion that ends the test, because the lines below index both messages.
    ASSERT_EQ(p.MsgManager()->Messages().size(), 2u);
    EXPECT_EQ(p.MsgManager()->Messages()[0]->Msg, "Missing: <)> (<Ident>: TOTAL)");
    EXPECT_EQ(p.MsgManager()->Messages()[1]->Msg, "Missing: <TERM> (<Integer value>)");
    ASSERT_EQ(events.size(), 1u) << "only the first error is raised";
    // The raised text carries a script position, which the stored messages above do not.
    EXPECT_THAT(events[0], ::testing::HasSubstr("Script:  Line:1 Pos:"));
}

}  // namespace
