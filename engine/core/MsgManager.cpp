/*
 * Appends each message as its own heap-allocated TMsgData at the end of one list, so entries stay
 * in the order they were reported. The counting and summary methods read that list afresh on each
 * call and keep no totals.
 */
#include "engine/core/MsgManager.h"

namespace dbc {

void TMsgManager::AddMsg(const std::string& aMsg, TMsgType aMsgType, TObject* aObj) {
    auto m = std::make_unique<TMsgData>();
    m->Msg = aMsg;
    m->MsgType = aMsgType;
    m->Obj = aObj;
    fMessages.push_back(std::move(m));
}

void TMsgManager::AddScriptMsg(const std::string& aMsg, const std::string& aFileName, int aPosX, int aPosY,
                               TMsgType aMsgType) {
    auto m = std::make_unique<TMsgData>();
    m->Msg = aMsg;
    m->MsgType = aMsgType;
    m->FileName = aFileName;
    m->PosX = aPosX;
    m->PosY = aPosY;
    fMessages.push_back(std::move(m));
}

void TMsgManager::AddObjMsg(const std::string& aMsg, TObject* aObj, int aPosX, int aPosY, TMsgType aMsgType) {
    auto m = std::make_unique<TMsgData>();
    m->Msg = aMsg;
    m->MsgType = aMsgType;
    m->Obj = aObj;
    m->PosX = aPosX;
    m->PosY = aPosY;
    fMessages.push_back(std::move(m));
}

void TMsgManager::CopyFrom(const TMsgManager* aMsgMngr) {
    if (!aMsgMngr) return;
    // Count first: copying a manager into itself doubles it once.
    size_t n = aMsgMngr->fMessages.size();
    // Indexing stays valid when push_back reallocates the vector during a self-copy. The new entry
    // repeats the Obj pointer, so both entries refer to the same unowned object.
    for (size_t i = 0; i < n; ++i) fMessages.push_back(std::make_unique<TMsgData>(*aMsgMngr->fMessages[i]));
}

int TMsgManager::CountOf(TMsgType t) const {
    int n = 0;
    for (const auto& m : fMessages)
        if (m->MsgType == t) ++n;
    return n;
}

// The flag, not an empty s, decides on the separator, so an empty first error still keeps its
// line: "" and "x" give "\r\nx".
std::string TMsgManager::ErrSummary() const {
    std::string s;
    bool first = true;
    for (const auto& m : fMessages) {
        if (m->MsgType != mt_Err) continue;
        if (!first) s += "\r\n";
        first = false;
        s += m->Msg;
    }
    return s;
}

}  // namespace dbc
