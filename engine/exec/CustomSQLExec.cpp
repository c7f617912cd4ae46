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

int TCustomSQLExec::IndexOf(const TStatement* st) const {
    for (size_t i = 0; i < fStatSeq.size(); ++i)
        if (fStatSeq[i].get() == st) return static_cast<int>(i);
    return -1;
}

void TCustomSQLExec::SelectAll(bool aSelect) {
    for (auto& s : fStatSeq) s->Select = aSelect;
}

void TCustomSQLExec::DoMsgErr(const std::string& aText, TObject* aObj) {
    DoErrorMessage(aText);
    fMsgMngr.AddMsg(aText, mt_Err, aObj);
}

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

std::unique_ptr<TStatement> TCustomSQLExec::NewStatement() {
    TStatement* supplied = nullptr;
    if (OnStatementCreate) OnStatementCreate(this, supplied);
    if (supplied) return std::unique_ptr<TStatement>(supplied);
    return std::make_unique<TStatement>(this);
}

TStatement* TCustomSQLExec::Add(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                                TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName,
                                const std::string& aTerm) {
    if (aText.empty() && aTyp != stComment) return nullptr;
    std::unique_ptr<TStatement> st = NewStatement();
    st->Text = rtl::SplitLines(aText);
    st->Typ = aTyp;
    st->ObjName = aObjName;
    st->OwnName = aOwnName;
    st->ObjType = aObjType;
    st->Operation = aOperation;
    st->Len = static_cast<int>(st->Text.size());
    if (!aTerm.empty()) st->Term = aTerm;
    else if (aTyp != stComment) st->Term = DefaultStatementTerm(DatabaseType);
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
    return fStatSeq.back().get();
}

void TCustomSQLExec::Clear() {
    fStatSeq.clear();
    fStatement = nullptr;
    Line = 0;
    IsUpdateScript = false;
}

void TCustomSQLExec::Delete(int index) {
    if (fStatSeq[static_cast<size_t>(index)].get() == fStatement) fStatement = nullptr;
    fStatSeq.erase(fStatSeq.begin() + index);
}

TStatement* TCustomSQLExec::AddDescription(TDbObj* dbObj) {
    if (!dbObj) return nullptr;
    const std::string owner = dbObj->DescriptionOwnName();
    TStatement* st = Add(dbObj->DescriptionDef(), stDescription, dbObj->ObjName, dbObj->ObjType(), odbDescription,
                         owner, "");
    if (st) st->Description = dbObj->Description;
    return st;
}

void TCustomSQLExec::LoadFromFile(const std::string& aFileName) {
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
        DoErrorMessage("File not found: " + aFileName);
        return;
    }
    std::ifstream f(aFileName, std::ios::binary);
    ScriptFileName = aFileName;
    LoadFromStream(&f);
}

void TCustomSQLExec::LoadFromStream(std::istream* aStream) {
    std::vector<std::string> lines;
    if (aStream) {
        std::ostringstream s;
        s << aStream->rdbuf();
        rtl::TStringList text;
        text.LoadFromBytes(s.str());
        lines = text.Lines();
    }
    LoadScript(lines);
}

}  // namespace dbc
