/*
 * Keeps an ordered list of owned statements, filled one at a time through Add or from the text of
 * a script. Add builds each statement through NewStatement, lets a handler refuse it and only then
 * appends it. Loading goes from LoadFromFile to LoadFromStream, which decodes the bytes, rejects
 * what is not text and passes the lines to the virtual LoadScript; that is empty in this class, so
 * a descendant supplies the parsing. Messages pass through the Do... methods to optional handlers,
 * and errors are counted on the way.
 */
#include "engine/exec/CustomSQLExec.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/core/TextHelpers.h"
#include "engine/model/DbObj.h"
#include "platform/rtl/StringList.h"

namespace dbc {

TCustomSQLExec::TCustomSQLExec(TComponent* owner) : TScriptHolder(owner) {}

TCustomSQLExec::~TCustomSQLExec() { fStatSeq.clear(); }

std::unique_ptr<TStatement> TCustomSQLExec::SetStatement(int ix, std::unique_ptr<TStatement> st) {
    std::unique_ptr<TStatement> old = std::move(fStatSeq[static_cast<size_t>(ix)]);
    fStatSeq[static_cast<size_t>(ix)] = std::move(st);
    return old;
}

// Compares addresses, not contents, so two statements with equal text stay distinct; -1 means that
// the list does not hold st.
int TCustomSQLExec::IndexOf(const TStatement* st) const {
    for (size_t i = 0; i < fStatSeq.size(); ++i)
        if (fStatSeq[i].get() == st) return static_cast<int>(i);
    return -1;
}

void TCustomSQLExec::SelectAll(bool aSelect) {
    for (auto& s : fStatSeq) s->Select = aSelect;
}

// Goes through the virtual DoErrorMessage, which counts the error and lets a descendant note it on
// the running statement, and then records it with its object.
void TCustomSQLExec::DoMsgErr(const std::string& aText, TObject* aObj) {
    DoErrorMessage(aText);
    fMsgMngr.AddMsg(aText, mt_Err, aObj);
}

// A warning is logged and recorded but leaves Errors alone, so by itself it does not make a run
// fail.
void TCustomSQLExec::DoMsgWrn(const std::string& aText, TObject* aObj) {
    DoLogNextLine("Warning: " + aText);
    fMsgMngr.AddMsg(aText, mt_Wrn, aObj);
}

void TCustomSQLExec::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

void TCustomSQLExec::DoProgressUpdate(int value, int maxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

// The error is counted with or without a handler; without one the text goes to stderr.
void TCustomSQLExec::DoErrorMessage(const std::string& text) {
    if (OnErrorMessage) OnErrorMessage(this, text);
    else std::cerr << text << std::endl;
    ++Errors;
}

void TCustomSQLExec::DoStatementAdd(TStatement* st, bool& accept) {
    if (OnStatementAdd) OnStatementAdd(st, accept);
}

void TCustomSQLExec::DoBeforeStatementExecute(int index) {
    if (OnBeforeStatementExecute) OnBeforeStatementExecute(this, index);
}

void TCustomSQLExec::DoAfterStatementExecute(int index) {
    if (OnAfterStatementExecute) OnAfterStatementExecute(this, index);
}

// A handler may supply its own statement. The returned pointer takes ownership, so the handler
// must allocate it with new and must not free it.
std::unique_ptr<TStatement> TCustomSQLExec::NewStatement() {
    TStatement* supplied = nullptr;
    if (OnStatementCreate) OnStatementCreate(this, supplied);
    if (supplied) return std::unique_ptr<TStatement>(supplied);
    return std::make_unique<TStatement>(this);
}

TStatement* TCustomSQLExec::Add(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                                TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName,
                                const std::string& aTerm) {
    // Callers must expect null for an empty text. Only a comment may be empty.
    if (aText.empty() && aTyp != stComment) return nullptr;
    std::unique_ptr<TStatement> st = NewStatement();
    // A body ends as its source does, line break and all (Firebird 2.5 keeps
    // it); the engine's own statements end at their last line.
    const bool body = aObjType == dboView || aObjType == dboProcedure || aObjType == dboTrigger ||
                      aObjType == dboFunction;
    st->Text = rtl::SplitLines(aText, body);
    st->Typ = aTyp;
    st->ObjName = aObjName;
    st->OwnName = aOwnName;
    st->ObjType = aObjType;
    st->Operation = aOperation;
    // Len counts lines, not characters.
    st->Len = static_cast<int>(st->Text.size());
    if (!aTerm.empty()) st->Term = aTerm;
    else if (aTyp != stComment) st->Term = DefaultStatementTerm(DatabaseType);
    // Without a handler every statement is accepted. A refused one is freed on return, before
    // Line, IsUpdateScript or the list has changed.
    bool accept = true;
    DoStatementAdd(st.get(), accept);
    if (!accept) return nullptr;
    Line += st->Len + 1;
    switch (aTyp) {
        case stStatement: case stProcedure: case stTrigger: case stDescription:
        case stInsert: case stUpdate: case stDelete:
            IsUpdateScript = true;
            break;
        default:
            break;
    }
    fStatSeq.push_back(std::move(st));
    // The list keeps ownership. The address stays valid while the list grows, because the vector
    // moves the owning pointers and not the statements.
    return fStatSeq.back().get();
}

void TCustomSQLExec::Clear() {
    // Errors is not reset here: it belongs to a run, and ExecuteScript zeroes it.
    LoadErrors = 0;
    fStatSeq.clear();
    fStatement = nullptr;
    Line = 0;
    IsUpdateScript = false;
}

void TCustomSQLExec::Delete(int index) {
    // Compared before the erase, which frees the statement and would leave fStatement dangling.
    if (fStatSeq[static_cast<size_t>(index)].get() == fStatement) fStatement = nullptr;
    fStatSeq.erase(fStatSeq.begin() + index);
}

TStatement* TCustomSQLExec::AddDescription(TDbObj* dbObj) {
    if (!dbObj) return nullptr;
    const std::string owner = dbObj->DescriptionOwnName();
    TStatement* st = Add(dbObj->DescriptionDef(), stDescription, dbObj->ObjName, dbObj->ObjType(), odbDescription,
                         owner, "");
    // The plain text is kept beside the SQL, because TIBSQLExec::ExecDescription can bind it as a
    // parameter.
    if (st) st->Description = dbObj->Description;
    return st;
}

void TCustomSQLExec::LoadFromFile(const std::string& aFileName) {
    // A load handler replaces the file access: its lines go straight to LoadScript and no stream
    // is opened.
    if (OnLoadScript) {
        ScriptFileName = aFileName;
        std::vector<std::string> lines;
        bool loaded = false;
        OnLoadScript(this, aFileName, lines, loaded);
        LoadScript(lines);
        return;
    }
    ScriptFileName.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(aFileName, ec)) {
        // What was loaded before must not run in place of the file asked for.
        TCustomSQLExec::Clear();
        DoErrorMessage("File not found: " + aFileName);
        // Set after Clear, which zeroes it. A value above zero makes TSQLExec::ExecuteScript
        // refuse to run.
        LoadErrors = 1;
        return;
    }
    std::ifstream f(aFileName, std::ios::binary);
    ScriptFileName = aFileName;
    LoadFromStream(&f);
}

namespace {

// Why decoded script text is not text a script can be: a NUL character
// (a binary file, or UTF-16 without a byte-order mark) or a byte sequence that
// is no UTF-8; empty when it is text.
std::string TextProblem(const std::string& s) {
    // Columns count characters, not bytes: a two-byte letter moves the column by one.
    int line = 1, column = 1;
    auto at = [&] { return " (line " + IntToStr(line) + ", column " + IntToStr(column) + ")"; };
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) return "it holds NUL characters: a binary file, or UTF-16 text without a byte-order mark" + at();
        size_t n = 0;
        char32_t cp = 0;
        // The first byte gives the sequence length and the top bits of the value. C3 A9 gives n =
        // 2 and cp = 3, then (3 << 6) | 0x29 = 0xE9. C0 and C1 could only start overlong forms, so
        // they are rejected with the stray continuation bytes.
        if (c < 0x80) {
            n = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        } else {
            return "it is not UTF-8 text" + at();
        }
        // Tested before the loop below, which would otherwise read past the end of a cut-off
        // sequence.
        if (i + n > s.size()) return "it is not UTF-8 text" + at();
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return "it is not UTF-8 text" + at();
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
            return "it is not UTF-8 text" + at();
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        i += n;
    }
    return {};
}

}  // namespace

void TCustomSQLExec::LoadFromStream(std::istream* aStream) {
    std::vector<std::string> lines;
    if (aStream) {
        std::ostringstream s;
        s << aStream->rdbuf();
        rtl::TStringList text;
        text.LoadFromBytes(s.str());
        lines = text.Lines();
        std::string all;
        // Joined again with one line feed per line, so that the reported line number matches the
        // decoded lines.
        for (const std::string& l : lines) (all += l) += '\n';
        const std::string problem = TextProblem(all);
        if (!problem.empty()) {
            // The qualified call empties the list but keeps the connection options, which
            // TSQLExec::Clear would reset too.
            TCustomSQLExec::Clear();
            const std::string name = ScriptFileName.empty() ? std::string("the script") : ScriptFileName;
            DoErrorMessage("Cannot read " + name + " as a script: " + problem + ".");
            LoadErrors = 1;
            return;
        }
    }
    LoadScript(lines);
}

}  // namespace dbc
