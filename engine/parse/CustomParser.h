#pragma once
// TCustomParser: the base of every parser of the engine: the structure that
// parsed objects and dependency links go into, the parser's own message record,
// and the notifications it forwards to its owner.

#include <string>

#include "platform/rtl/Classes.h"
#include "engine/core/MsgManager.h"
#include "engine/core/Types.h"

namespace dbc {

class TStructureExtractor;
class TCustomObjs;
class TDbObj;

class TCustomParser : public TObject {
public:
    explicit TCustomParser(TStructureExtractor* aExtractor);
    ~TCustomParser() override;
    std::string ClassName() const override { return "TCustomParser"; }

    TStructureExtractor* Extractor() const { return fExtractor; }
    TCustomObjs* Objs = nullptr;
    std::string ScriptFileName;
    bool UpdateProgress = true;
    TMsgManager* MsgManager() { return &fMsgMngr; }

    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnLogNextLine;
    TLogNextLineEvent OnDebugMessage;
    TProgressUpdateEvent OnProgressUpdate;
    TAddStatementEvent OnAddStatement;

    // Column and line of the scanner, for messages and link positions.
    int PosX() const { return ChPos - 1; }
    int PosY() const { return Line; }

    virtual void DoLogLine(const std::string& text);
    virtual void DoError(const std::string& text);
    virtual void ErrMsg(const std::string& msg);
    void WrnMsg(const std::string& text);
    virtual std::string GetScriptInfo() const;
    std::string GenTerm() const { return ";"; }
    std::string GenComment(const std::string& c) const { return "/* " + c + " */"; }
    virtual void Link_Depend() {}
    std::string db_prefix() const;

protected:
    int Line = 1;
    int ChPos = 1;

private:
    TStructureExtractor* fExtractor;
    TMsgManager fMsgMngr;
};

}  // namespace dbc
