#pragma once
// The record of errors, warnings and notes one component produced during an
// operation, so that a caller can ask afterwards what went wrong.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Types.h"


namespace dbc {

enum TMsgType { mt_Inf, mt_Wrn, mt_Err };

class TMsgData {
public:
    std::string Msg;
    TMsgType MsgType = mt_Inf;
    std::string FileName;
    int PosX = 0;
    int PosY = 0;
    TObject* Obj = nullptr;  // not owned

    void Assign(const TMsgData& src) { *this = src; }
};

class TMsgManager {
public:
    const std::vector<std::unique_ptr<TMsgData>>& Messages() const { return fMessages; }

    void Clear() { fMessages.clear(); }
    void AddMsg(const std::string& aMsg, TMsgType aMsgType, TObject* aObj = nullptr);
    void AddScriptMsg(const std::string& aMsg, const std::string& aFileName, int aPosX, int aPosY,
                      TMsgType aMsgType);
    void AddObjMsg(const std::string& aMsg, TObject* aObj, int aPosX, int aPosY, TMsgType aMsgType);
    // Appends a copy of every entry of the other manager (itself included).
    void CopyFrom(const TMsgManager* aMsgMngr);

    bool IsErr() const { return ErrCount() > 0; }
    bool IsWrn() const { return WrnCount() > 0; }
    bool IsInf() const { return InfCount() > 0; }
    bool IsMsg() const { return !fMessages.empty(); }
    int ErrCount() const { return CountOf(mt_Err); }
    int WrnCount() const { return CountOf(mt_Wrn); }
    int InfCount() const { return CountOf(mt_Inf); }
    int MsgCount() const { return static_cast<int>(fMessages.size()); }
    std::string ErrSummary() const;

private:
    int CountOf(TMsgType t) const;
    std::vector<std::unique_ptr<TMsgData>> fMessages;
};

}  // namespace dbc
