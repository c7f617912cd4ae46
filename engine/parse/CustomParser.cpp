/*
 * Turns one text into symbols, one at a time, for the parsers built on it. ParseScript and
 * ParseFile join their lines, LoadText resets the position and reads the first character, and
 * ParseText asks NextSymbol for symbols until the text ends. NextSymbol passes blanks and lets
 * ScanSymbol choose a reader by the character in ch; the outcome stands in Sy and, by kind, in
 * Ident, StrVal, IntVal or FloatVal. The readers share ch and ix: ix is the 1-based index of the
 * next character, so ch normally sits at ix - 1. Errors are recorded by ErrMsg and reading goes
 * on.
 */
#include "engine/parse/CustomParser.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/FldData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/model/StructureExtractor.h"
#include "platform/rtl/StringList.h"

namespace dbc {

namespace {

// Display names of the base symbols 0 to 29.
const char* const kBaseSymbolNames[kFirstWordSymbol] = {"<EOF>",
                                                        "<Ident>",
                                                        "<Float value>",
                                                        "<String value>",
                                                        "<Integer value>",
                                                        "<(>",
                                                        "<)>",
                                                        "<,>",
                                                        "<->",
                                                        "<+>",
                                                        "<*>",
                                                        "</>",
                                                        "<Terminator>",
                                                        "<;>",
                                                        "<=>",
                                                        "<.>",
                                                        "<:>",
                                                        "<||>",
                                                        "\"<\"",
                                                        "\">\"",
                                                        "\"<=\"",
                                                        "\">=\"",
                                                        "[<>]",
                                                        "<==>",
                                                        "<[>",
                                                        "<]>",
                                                        "<@>",
                                                        "\\",
                                                        "%",
                                                        "<&>"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Changes only a to z, whatever the locale; any other byte, UTF-8 bytes included, comes back as it
// was.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// --- TResWordList ---------------------------------------------------------

int TResWordList::AddResWord(const std::string& aResWord, int sy) {
    // Binary search for the first entry not less than the word: either the word itself or the
    // place where it must go in to keep fWords sorted, which every later search depends on.
    auto it = std::lower_bound(fWords.begin(), fWords.end(), aResWord,
                               [](const auto& e, const std::string& w) { return e.first < w; });
    const int index = static_cast<int>(it - fWords.begin());
    if (it != fWords.end() && it->first == aResWord) return index;
    // Inserting shifts the entries behind it, so an index returned earlier may no longer point to
    // the same word.
    fWords.insert(it, {aResWord, sy});
    if (sy >= 0 && sy < 256) {
        std::string& shown = fDisplay[static_cast<size_t>(sy)];
        // Keeps the greatest word of the code whatever the order of addition: INT then INTEGER
        // gives INTEGER, and so does INTEGER then INT. Codes outside 0 to 255 are stored for
        // lookup but get no display name.
        if (shown.empty() || shown < aResWord) shown = aResWord;
    }
    return index;
}

// The comparison is case-sensitive, so the caller upper-cases first, as FindResWord does. Code 0
// also belongs to the end of the text, which is why 0 can stand for "absent" here.
int TResWordList::GetSymbolByWord(std::string_view aWord) const {
    auto it = std::lower_bound(fWords.begin(), fWords.end(), aWord,
                               [](const auto& e, std::string_view w) { return std::string_view(e.first) < w; });
    return it != fWords.end() && it->first == aWord ? it->second : 0;
}

const std::string& TResWordList::GetWordBySymbol(int aSy) const {
    // Static, so that the returned reference stays valid. The escaped question marks keep a
    // compiler that honours trigraphs from turning the last two and the ">" into a brace.
    static const std::string kUnknown = "<\?\?\?>";
    if (aSy < 0 || aSy >= 256 || fDisplay[static_cast<size_t>(aSy)].empty()) return kUnknown;
    return fDisplay[static_cast<size_t>(aSy)];
}

// Both containers have to be emptied together; a display name left behind would compete with the
// words added next.
void TResWordList::Clear() {
    fWords.clear();
    for (auto& d : fDisplay) d.clear();
}

// --- TCustomParser --------------------------------------------------------

TCustomParser::TCustomParser(TStructureExtractor* aExtractor) : fExtractor(aExtractor) {
    // A parser made without an extractor starts with no Objs; it gets one from ParseScript or
    // ParseFile, or from whoever sets the field.
    if (aExtractor && aExtractor->DBStructure()) Objs = aExtractor->DBStructure()->Objs();
    // InitResWords is virtual, but a call from a constructor reaches this class's version only. A
    // derived parser with more words must add them in its own constructor.
    InitResWords();
}

TCustomParser::~TCustomParser() = default;

void TCustomParser::InitResWords() {
    fResWordList.Clear();
    // The position in the table is the symbol code. Every one of these names holds a character
    // that no identifier can contain, so a scanned word never matches one of them.
    for (int i = 0; i < kFirstWordSymbol; ++i) fResWordList.AddResWord(kBaseSymbolNames[i], i);
}

std::string TCustomParser::db_prefix() const { return Objs ? Objs->db_prefix() : std::string(); }

void TCustomParser::SetDatabaseType(TDatabaseType value) {
    fDatabaseType = value;
    if (Objs) Objs->SetDatabaseType(value);
}

void TCustomParser::DoProgress() {
    // NextChar calls this at each line feed, so the switch is tested before anything else.
    if (!UpdateProgress) return;
    if (OnProgressUpdate) OnProgressUpdate(this, Line, fLinesCount);
}

void TCustomParser::DoLogLine(const std::string& text) {
    // A handler replaces the extractor's log rather than adding to it; with neither, the line is
    // dropped.
    if (OnLogNextLine) OnLogNextLine(this, text);
    else if (fExtractor) fExtractor->DoLogNextLine(text);
}

void TCustomParser::DoError(const std::string& text) {
    if (OnErrorMessage) OnErrorMessage(this, text);
    else std::cerr << "Error: " << text << std::endl;
}

void TCustomParser::DoDebugMessage(const std::string& text) {
    if (OnDebugMessage) OnDebugMessage(this, text);
}

std::string TCustomParser::GetScriptInfo() const {
    return std::string(CRLF) + "Script: " + ScriptFileName + " Line:" + IntToStr(Line) + " Pos:" + IntToStr(ChPos) +
           CRLF;
}

void TCustomParser::ErrMsg(const std::string& msg) {
    // Only a parser's first error reaches the error event; all are recorded.
    if (!fMsgMngr.IsErr()) DoError(msg + GetScriptInfo());
    // Recorded after the IsErr test above: the other way round, the first error would already
    // count as an earlier one and never reach DoError. The position is where the scanner stands,
    // which is behind the current symbol.
    fMsgMngr.AddScriptMsg(msg, ScriptFileName, PosX(), PosY(), mt_Err);
    ++fErrorCount;
}

void TCustomParser::WrnMsg(const std::string& text) {
    fMsgMngr.AddScriptMsg(text, ScriptFileName, PosX(), PosY(), mt_Wrn);
}

void TCustomParser::AddStatementText(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                                     TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName,
                                     TStatement*& Statement) {
    if (OnAddStatement) OnAddStatement(this, aText, aTyp, aObjName, aObjType, aOperation, aOwnName, Statement);
}

void TCustomParser::AddStatement(TStatType aTyp, const std::string& aObjName, TDbObject aObjType,
                                 TDbOperation aOperation, const std::string& aOwnName, TStatement*& Statement) {
    // Cleared first, so that the caller gets null rather than an old pointer when there is no
    // handler.
    Statement = nullptr;
    if (!OnAddStatement) return;
    // The text runs from StBegPos up to, but not including, the current symbol, which is normally
    // the terminator. With StBegPos 1 and SyBegPos 11, characters 1 to 10 are taken and then
    // trimmed.
    const int from = std::max(1, StBegPos);
    const std::string text = Trim(SubText(from, SyBegPos - from));
    AddStatementText(text, aTyp, aObjName, aObjType, aOperation, aOwnName, Statement);
}

TDbObj* TCustomParser::AddParsedObj(std::unique_ptr<TDbObj>& obj, bool FreeNotAdded) {
    TCustomObjs* target = nullptr;
    // The extractor's structure goes before Objs, even when ParseScript was given another list.
    if (fExtractor && fExtractor->DBStructure()) target = fExtractor->DBStructure()->Objs();
    else target = Objs;
    if (target) return target->AddObj(obj, FreeNotAdded);
    // With no list to take it, the object is destroyed here if FreeNotAdded is set; otherwise the
    // caller still owns it through obj.
    if (FreeNotAdded) obj.reset();
    return nullptr;
}

const std::string& TCustomParser::SymbolName(int sy) const { return fResWordList.GetWordBySymbol(sy); }

// Tests the current symbol without consuming it, so a caller steps on only after success. On
// failure the scanner stays put and the next reader can still make use of the symbol. ExpectNext
// steps on in either case, and NextExpect steps first and tests afterwards.
bool TCustomParser::Expect(int sy) {
    if (Sy == sy) return true;
    const std::string expected = sy == syTerm ? std::string("<TERM>") : SymbolName(sy);
    if (Sy == syIdent) ErrMsg("Missing: " + expected + " (" + SymbolName(Sy) + ": " + Ident + ")");
    else ErrMsg("Missing: " + expected + " (" + SymbolName(Sy) + ")");
    return false;
}

bool TCustomParser::ExpectNext(int sy) {
    const bool ok = Expect(sy);
    NextSymbol();
    return ok;
}

bool TCustomParser::NextExpect(int sy) {
    NextSymbol();
    return Expect(sy);
}

// Works only for words missing from the reserved-word list: a listed word arrives with its own
// code in Sy, never as syIdent.
bool TCustomParser::IsIdent(std::string_view word) const { return Sy == syIdent && SameText(Ident, word); }

bool TCustomParser::ExpectIdent(std::string_view word) {
    if (IsIdent(word)) return true;
    ErrMsg("Must be: " + UpperCase(word));
    return false;
}

// Called on the type word. Without a parenthesis the result is 9,0; "(15,2)" gives Precision 15
// and Scale 2; "(15)" sets Precision and leaves Scale as the caller had it. On return the scanner
// stands on the symbol after the type.
void TCustomParser::ReadPrecision(TFldData& field) {
    NextSymbol();
    if (Sy != syLParen) {
        field.Precision = 9;
        field.Scale = 0;
        return;
    }
    NextSymbol();
    if (Expect(syInteger)) {
        field.Precision = IntValue();
        NextSymbol();
    }
    if (Sy == syComma) {
        NextSymbol();
        if (Expect(syInteger)) {
            field.Scale = IntValue();
            NextSymbol();
        }
    }
    if (Expect(syRParen)) NextSymbol();
}

void TCustomParser::SetTerm(const std::string& str) {
    fTermStr = str;
    fTermStrLen = static_cast<int>(str.size());
}

// Leaves the error count and the message record alone, so they add up over several texts. NextChar
// comes last because it needs ix at 1; it puts the first character in ch and moves ix to 2, the
// state every reader expects.
void TCustomParser::LoadText(std::string text) {
    fText = std::move(text);
    ix = 1;
    Line = 1;
    ChPos = 1;
    ch = '\0';
    Sy = syEOF;
    SyBegPos = 1;
    NextChar();
}

std::string TCustomParser::SubText(int from, int count) const {
    // A start outside the text or a count below 1 gives an empty string; a count reaching past the
    // end is cut there by substr.
    if (count <= 0 || from < 1 || from > TextLength()) return {};
    return fText.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
}

char TCustomParser::NextChar() {
    // At the end ix stays at length + 1 and ch becomes a null character, so calling this again is
    // harmless. AtEnd tests both, because a text may contain null characters of its own.
    if (ix > TextLength()) {
        ch = '\0';
        return ch;
    }
    char c = fText[static_cast<size_t>(ix - 1)];
    if (c == '\n') {
        ++Line;
        // Zero, because the increment below also counts the line feed. The first character of the
        // next line then makes ChPos 2 and PosX 1, the same as the first character after LoadText.
        ChPos = 0;
        DoProgress();
    }
    // Makes the character a blank to the scanner, so it separates symbols instead of being
    // reported as invalid. SubText still returns it unchanged, since fText is not altered.
    if (c == 26) c = ' ';
    ++ix;
    // Columns count characters: the continuation bytes of a UTF-8 sequence
    // belong to the character before them.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++ChPos;
    ch = c;
    return ch;
}

void TCustomParser::SkipToEnd() {
    ix = TextLength() + 1;
    ch = '\0';
    Sy = syEOF;
    // One past the last character, as NextSymbol sets it at the end, so that text cut up to
    // SyBegPos includes the last character.
    SyBegPos = ix;
    Ident.clear();
}

void TCustomParser::SkipBlanks() {
    // Clearing here is what leaves Ident empty after numbers, strings and signs; ReadIdent fills
    // it again for a word.
    Ident.clear();
    while (IsBlank(ch)) NextChar();
}

bool TCustomParser::SkipSpace() {
    if (!IsBlank(ch)) return false;
    while (IsBlank(ch)) NextChar();
    return true;
}

// Stops with ch on the carriage return of a CRLF pair, so the line feed is still read by NextChar
// and the line counted.
void TCustomParser::SkipLine() {
    while (!AtEnd() && !(PeekChar() == '\r' && PeekNextChar() == '\n')) NextChar();
    NextChar();
}

void TCustomParser::ReadIdent() {
    // The position of ch, the word's first character. For the text "AB" the loop ends with ix at 3
    // and from at 1; at the end of the text the cut runs to ix itself, giving two characters, not
    // one.
    const int from = ix - 1;
    while (IsIdentChar(ch)) NextChar();
    // At the end of the text the scanner stands past the last character.
    const int to = AtEnd() ? ix : ix - 1;
    Ident = SubText(from, to - from);
}

int TCustomParser::FindResWord() {
    const int sy = fResWordList.GetSymbolByWord(UpperCase(Ident));
    // Turns "absent" into an identifier; without this, any unknown word would read as the end of
    // the text.
    return sy ? sy : syIdent;
}

std::string TCustomParser::ReadString() {
    const char q = ch;
    std::string s;
    NextChar();
    while (!AtEnd()) {
        if (ch == q) {
            // A quote followed by the same quote stands for one quote: 'it''s' gives it's. The
            // first of the pair is added and stepped over here, the second by the step at the end
            // of the loop. Another kind of quote is ordinary text.
            if (PeekChar() != q) break;
            s += q;
            NextChar();
        } else {
            s += ch;
        }
        NextChar();
    }
    NextChar();
    return s;
}

void TCustomParser::ReadNumber() {
    StrVal.clear();
    // Each flag says whether that character may still come. A number starting with "." has used
    // its period already; an E rules out both a period and a second E, and opens the way for a
    // sign.
    bool period = ch != '.', exponent = true, sign = false;
    auto allowed = [&](char c) {
        c = Upper(c);
        return IsDigit(c) || (c == '.' && period) || (c == 'E' && exponent) || ((c == '+' || c == '-') && sign);
    };
    // Looks one character ahead, so ch is always part of the number. Two periods in a row end it:
    // in "1..5" the number is 1 and both periods are left for the scanner.
    while (allowed(PeekChar()) && !(PeekChar() == '.' && PeekNextChar() == '.')) {
        StrVal += ch;
        const char next = Upper(PeekChar());
        if (next == '.') period = false;
        else if (next == 'E') {
            sign = true;
            period = exponent = false;
        } else if (next == '+' || next == '-') sign = false;
        NextChar();
    }
    StrVal += ch;
    NextChar();
    if (StrVal.empty()) {
        ErrMsg("Missing: Integer(Float) value...");
        return;
    }
    if (StrVal.find('.') == std::string::npos) {
        // A number with an exponent but no period keeps its integral value.
        const char* first = StrVal.data();
        const char* last = first + StrVal.size();
        long long v = 0;
        auto [p, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || p != last) {
            // Too long for an integer, or written with an exponent: its value
            // when it fits, else 0.
            const double d = std::strtod(StrVal.c_str(), nullptr);
            // The bounds lie just inside the range of long long, because converting a double
            // beyond it is undefined. "1E3" gives 1000, "1E-5" gives 0, and a number of twenty
            // nines gives 0.
            v = (d > -9.2e18 && d < 9.2e18) ? static_cast<long long>(d) : 0;
        }
        IntVal = v;
        Sy = syInteger;
    } else {
        FloatVal = std::strtod(StrVal.c_str(), nullptr);
        Sy = syFloat;
    }
}

std::string TCustomParser::ReadParenText() {
    while (IsBlank(ch) || (ch == '\0' && !AtEnd())) NextChar();
    // Depth rises and falls with the parentheses, so "(A+(B))" is returned whole, outer pair
    // included. A text not starting with "(" never gets above zero and yields a single character.
    std::string s;
    int depth = 0;
    while (!AtEnd()) {
        if (ch == '(') ++depth;
        else if (ch == ')') --depth;
        s += ch;
        NextChar();
        if (depth <= 0) break;
    }
    if (DebugLogOptions.Contains(dlExpr)) DoLogLine("Expression: " + s);
    return s;
}

void TCustomParser::ScanSymbol() {
    // ch sits one before ix, so this is the index of the symbol's first character even when the
    // symbol takes several.
    SyBegPos = ix - 1;
    const char c = ch;
    auto one = [&](TSymbol s) {
        Sy = s;
        NextChar();
    };
    switch (c) {
        case '!':
            if (PeekChar() == '=') {
                NextChar();
                one(syNotEqual);
            } else {
                // A lone "!" is no symbol of the language: reported like any
                // other stray character, so the rest of the text is still read.
                ErrMsg("Invalid char in source text: \"!\".");
                NextChar();
            }
            return;
        case '"':
        case '\'':
        case '`':
            Sy = syString;
            // Kept because StrVal holds the content without its quotes, and three different quotes
            // all give syString.
            StrQuoteCh = c;
            StrVal = ReadString();
            return;
        case '%': one(syPercent); return;
        case '&': one(syAmpersand); return;
        case '(': one(syLParen); return;
        case ')': one(syRParen); return;
        case '*': one(syAsterisk); return;
        case '+': one(syPlus); return;
        case ',': one(syComma); return;
        case '-': one(syMinus); return;
        case '/': one(sySlash); return;
        case ':': one(syColon); return;
        case ';': one(sySemicolon); return;
        case '@': one(syAtSign); return;
        case '[': one(syLBracket); return;
        case '\\': one(syBackslash); return;
        case ']': one(syRBracket); return;
        case '.':
            // The digit after the period decides: ".5" is a number, while in "T.A" the period is a
            // symbol.
            if (IsDigit(PeekChar())) ReadNumber();
            else one(syPeriod);
            return;
        case '<':
            // The first sign is already consumed when the second is looked at, so the single-sign
            // branch only sets Sy; calling one() there would lose the character after it.
            NextChar();
            if (ch == '=') one(syLessEqual);
            else if (ch == '>') one(syNotEqual);
            else Sy = syLess;
            return;
        case '>':
            NextChar();
            if (ch == '=') one(syGreaterEqual);
            else Sy = syGreater;
            return;
        case '=':
            NextChar();
            if (ch == '=') one(syDoubleEqual);
            else Sy = syEqual;
            return;
        default: break;
    }
    if (IsDigit(c)) {
        ReadNumber();
        return;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        ReadIdent();
        Sy = static_cast<unsigned char>(FindResWord());
        // Only identifiers are upper-cased. A reader that accepts a reserved word as a name has to
        // upper-case Ident itself.
        if (Sy == syIdent) Ident = UpperCase(Ident);
        return;
    }
    // A character outside the language; a UTF-8 sequence is reported whole.
    std::string shown(1, c);
    NextChar();
    if (static_cast<unsigned char>(c) >= 0xC0)
        while ((static_cast<unsigned char>(ch) & 0xC0) == 0x80 && !AtEnd()) {
            shown += ch;
            NextChar();
        }
    ErrMsg("Invalid char in source text: \"" + shown + "\".");
}

void TCustomParser::NextSymbol() {
    // A stray character is reported and skipped, and scanning goes on to the
    // symbol after it: a symbol 0 would read as the end of the text and end
    // the reading of everything after it.
    for (;;) {
        Sy = syEOF;
        SyBegPos = ix - 1;
        if (AtEnd()) {
            SyBegPos = ix;
            Ident.clear();
            break;
        }
        // SkipSpace is virtual and says whether it skipped anything, so it is repeated until it
        // finds nothing more.
        while (SkipSpace()) {}
        if (AtEnd()) {
            SyBegPos = ix;
            Ident.clear();
            break;
        }
        const int before = ix;
        SkipBlanks();
        ScanSymbol();
        AfterSymbol();
        // A scanner that consumed nothing would loop forever, so a character is forced past. The
        // last character has to be excepted: reading it leaves ix unchanged, and only AtEnd shows
        // that it was taken.
        if (ix == before && !AtEnd()) {
            DoError("Parser " + ClassName() + " deadlock.");
            NextChar();
        }
        // ScanSymbol leaves Sy at syEOF for a stray character, so syEOF before the end means "scan
        // again".
        if (Sy != syEOF || AtEnd()) break;
    }
    if (DebugLogOptions.Contains(dlSymbol)) {
        std::string s = "(" + IntToStr(Line) + "," + IntToStr(ChPos) + ") " + SymbolName(Sy) + ": " + IntToStr(Sy);
        if (Sy == syIdent) s += " =" + Ident;
        else if (Sy == syInteger) s += " =" + IntToStr(IntVal);
        else if (Sy == syString) s += std::string(" =") + StrQuoteCh + StrVal + StrQuoteCh;
        DoDebugMessage(s);
    }
}

void TCustomParser::ParseScript(const std::vector<std::string>& aScript, TCustomObjs* aObjs) {
    Objs = aObjs;
    std::string text;
    for (size_t i = 0; i < aScript.size(); ++i) {
        // The separator goes between lines and not after the last, so Line matches the index in
        // aScript plus one as long as the entries hold no breaks of their own.
        if (i) text += CRLF;
        text += NormalizeLineBreaks(aScript[i]);
    }
    fLinesCount = static_cast<int>(aScript.size());
    LoadText(std::move(text));
    if (UpdateProgress && OnProgressUpdate) OnProgressUpdate(this, 0, fLinesCount);
    DoLogLine("Parse Script: " + ScriptFileName);
    ParseText();
}

void TCustomParser::ParseFile(const std::string& aFileName, TCustomObjs* aObjs) {
    Objs = aObjs;
    rtl::TStringList lines;
    try {
        lines.LoadFromFile(aFileName);
    } catch (const std::exception& e) {
        // A file that cannot be loaded is an error message, not an exception to the caller; no
        // text is loaded and nothing is parsed.
        ErrMsg(e.what());
        return;
    }
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i) text += CRLF;
        text += lines[i];
    }
    fLinesCount = lines.Count();
    LoadText(std::move(text));
    if (UpdateProgress && OnProgressUpdate) OnProgressUpdate(this, 0, fLinesCount);
    DoLogLine("Parse file: " + aFileName);
    ParseText();
}

// This base version only scans, so all it can report is stray characters and whatever the symbol
// readers themselves object to.
void TCustomParser::ParseText() {
    do {
        NextSymbol();
    } while (Sy != syEOF);
}

}  // namespace dbc
