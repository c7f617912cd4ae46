#pragma once
// TCustomParser: the character reader and symbol scanner under every parser of
// the engine. It holds one text (a whole script or one object body), turns it
// into symbols, keeps line and column for messages, owns the reserved-word list
// and the parser's own message record, and forwards its notifications to its
// owner. TResWordList: the words and symbol display names a parser knows.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/EnumSet.h"
#include "engine/core/IbReservedWords.h"
#include "engine/core/MsgManager.h"
#include "engine/core/Types.h"
#include "platform/rtl/Classes.h"

namespace dbc {

class TStructureExtractor;
class TCustomObjs;
class TDbObj;
class TFldData;

enum TScriptCodingType { sc_Ansi, sc_Unicode, scUtf8 };
enum TParseBufferType { pb_String, pb_Memory, pb_File };
enum TDebugLogOption { dlSymbol, dlComment, dlExpr };
using TDebugLogOptions = EnumSet<TDebugLogOption, 3>;

// Upper-case words and display names with their symbol codes, sorted by word.
class TResWordList {
public:
    // The index of the word; a word already present keeps its first code.
    int AddResWord(const std::string& aResWord, int sy);
    // The code of an upper-case word, 0 when absent.
    int GetSymbolByWord(std::string_view aWord) const;
    // The display name of a code: of the words carrying it, the last in sorted
    // order (so INTEGER rather than INT), or "<???>".
    const std::string& GetWordBySymbol(int aSy) const;
    void Clear();
    int Count() const { return static_cast<int>(fWords.size()); }

private:
    std::vector<std::pair<std::string, int>> fWords;
    // Kept with every addition, so that naming the current symbol, which the
    // scanner does for every symbol, costs no search.
    std::array<std::string, 256> fDisplay;
};

class TCustomParser : public TObject {
public:
    explicit TCustomParser(TStructureExtractor* aExtractor);
    ~TCustomParser() override;
    TCustomParser(const TCustomParser&) = delete;
    TCustomParser& operator=(const TCustomParser&) = delete;
    std::string ClassName() const override { return "TCustomParser"; }

    TStructureExtractor* Extractor() const { return fExtractor; }
    TCustomObjs* Objs = nullptr;
    std::string ScriptFileName;
    // Whether line feeds raise progress notifications.
    bool UpdateProgress = true;
    TMsgManager* MsgManager() { return &fMsgMngr; }
    const TMsgManager* MsgManager() const { return &fMsgMngr; }
    TDatabaseType DatabaseType() const { return fDatabaseType; }
    TDebugLogOptions DebugLogOptions;
    TScriptCodingType ScriptCoding = sc_Unicode;
    TParseBufferType ParseBuffer = pb_String;

    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnLogNextLine;
    TLogNextLineEvent OnDebugMessage;
    TProgressUpdateEvent OnProgressUpdate;
    TAddStatementEvent OnAddStatement;

    // Column and line of the scanner, for messages and link positions.
    int PosX() const { return ChPos - 1; }
    int PosY() const { return Line; }

    // Reads a script given as lines, or a file, into aObjs.
    virtual void ParseScript(const std::vector<std::string>& aScript, TCustomObjs* aObjs);
    virtual void ParseFile(const std::string& aFileName, TCustomObjs* aObjs);
    virtual void ParseText();
    virtual void ErrMsg(const std::string& msg);
    void WrnMsg(const std::string& text);
    virtual std::string GetScriptInfo() const;
    std::string GenTerm() const { return ";"; }
    std::string GenComment(const std::string& c) const { return "/* " + c + " */"; }
    virtual void Link_Depend() {}
    std::string db_prefix() const;

    // The scanner, public so that a reader of another kind can drive it.
    void SetTerm(const std::string& str);
    const std::string& TermStr() const { return fTermStr; }
    void LoadText(std::string text);
    // count characters (bytes) from the 1-based index `from`.
    std::string SubText(int from, int count) const;
    int TextLength() const { return static_cast<int>(fText.size()); }
    virtual void NextSymbol();
    unsigned char Sy = syEOF;
    const std::string& SyResWord() const { return SymbolName(Sy); }
    // Text of the last word: upper-cased for an identifier, as written for a
    // reserved word; empty after any other symbol.
    std::string Ident;
    long long IntVal = 0;
    // IntVal where an int is wanted (lengths, scales, bounds), held in range.
    int IntValue() const {
        return IntVal > 2147483647LL ? 2147483647 : IntVal < -2147483647LL ? -2147483647 : static_cast<int>(IntVal);
    }
    std::string StrVal;
    char StrQuoteCh = 0;
    double FloatVal = 0;
    int SyBegPos = 1;  // 1-based index where the current symbol begins
    int StBegPos = 1;
    int StEndPos = 1;

    virtual const std::string& SymbolName(int sy) const;
    virtual int FindResWord();

protected:
    virtual void SetDatabaseType(TDatabaseType value);
    virtual bool CheckTerminator() { return false; }
    virtual void DoProgress();
    virtual void DoLogLine(const std::string& text);
    virtual void DoError(const std::string& text);
    virtual void DoDebugMessage(const std::string& text);
    virtual void AddStatementText(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                                  TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName,
                                  TStatement*& Statement);
    virtual void AddStatement(TStatType aTyp, const std::string& aObjName, TDbObject aObjType, TDbOperation aOperation,
                              const std::string& aOwnName, TStatement*& Statement);
    // Hands a parsed object to the extractor's structure, else to Objs.
    virtual TDbObj* AddParsedObj(std::unique_ptr<TDbObj>& obj, bool FreeNotAdded);
    virtual bool Expect(int sy);
    virtual bool ExpectNext(int sy);
    virtual bool NextExpect(int sy);
    virtual void ReadPrecision(TFldData& field);
    virtual char NextChar();
    char PeekChar() const { return ix <= TextLength() ? fText[static_cast<size_t>(ix - 1)] : '\0'; }
    char PeekNextChar() const { return ix + 1 <= TextLength() ? fText[static_cast<size_t>(ix)] : '\0'; }
    virtual void ReadNumber();
    virtual std::string ReadString();
    virtual void ReadIdent();
    virtual std::string ReadParenText();
    virtual void SkipLine();
    virtual void ScanSymbol();
    virtual void SkipBlanks();
    virtual void AfterSymbol() {}
    virtual bool SkipSpace();
    virtual void InitResWords();
    bool IsIdent(std::string_view word) const;
    virtual bool ExpectIdent(std::string_view word);

    bool AtEnd() const { return ch == '\0' && ix > TextLength(); }
    // Puts the scanner at the end of the text, so that every reader stops.
    void SkipToEnd();
    static bool IsIdentChar(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    }

    TResWordList fResWordList;
    std::string fTermStr = ";";
    int fTermStrLen = 1;
    TDatabaseType fDatabaseType = dbAbstract;
    const std::string& Text() const { return fText; }

    char ch = '\0';
    int fLinesCount = 0;
    int Line = 1;
    int ChPos = 1;
    int ix = 1;
    // Errors this parser has recorded, so that a reader can tell whether its
    // own text produced one without counting the message record.
    int fErrorCount = 0;

private:
    TStructureExtractor* fExtractor;
    TMsgManager fMsgMngr;
    std::string fText;
};

}  // namespace dbc
