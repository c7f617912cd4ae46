/*
 * Decides which database objects an extraction keeps, and ties the extractor to the structure it
 * fills. Names pass include and exclude masks, then the structure's prefix, then the caller's
 * handler; both AddObj and the accept handler installed on the structure's object list lead to
 * this filter. That handler captures the extractor, so the link is undone when the structure is
 * replaced or the extractor is destroyed. Errors go to the caller and are also kept in a message
 * record.
 */
#include "engine/extract/CustomExtract.h"

#include <iostream>

#include "engine/core/TextHelpers.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "platform/rtl/StringList.h"

namespace dbc {

TCustomExtract::TCustomExtract(TComponent* owner) : TStructureExtractor(owner) {}

TCustomExtract::~TCustomExtract() {
    if (TCustomDBStructure* s = fStructure.get()) {
        // Another extractor may have taken the structure over since; its link and handler must
        // stay. When the link is still ours, the handler has to go, because it would call a
        // destroyed object.
        if (s->Extractor() == this) {
            s->SetExtractor(nullptr);
            if (s->Objs()) s->Objs()->OnAccept_Obj = nullptr;
        }
    }
}

void TCustomExtract::SetDBStructure(TCustomDBStructure* Value) {
    TCustomDBStructure* old = fStructure.get();
    // Setting the same structure again skips the detaching and just renews the handler; null
    // detaches without a successor.
    if (old && old != Value && old->Extractor() == this) {
        old->SetExtractor(nullptr);
        if (old->Objs()) old->Objs()->OnAccept_Obj = nullptr;
    }
    fStructure = Value;
    if (Value) {
        Value->SetExtractor(this);
        InstallAcceptHandler();
    }
}

void TCustomExtract::InstallAcceptHandler() {
    TCustomDBStructure* s = fStructure.get();
    if (!s || !s->Objs()) return;
    s->Objs()->OnAccept_Obj = [this](TObject*, TDbObj* obj, bool& accept) { accept = AcceptDbObj(obj); };
}

void TCustomExtract::Notification(TComponent* aComponent, TOperation operation) {
    TComponent::Notification(aComponent, operation);
}

// The lines are trimmed as one text, so blank lines at either end go but inner lines keep their
// spaces: " A*", " B* " becomes "A*", " B*".
static std::vector<std::string> TrimmedLines(const std::vector<std::string>& lines) {
    std::string text = Trim(JoinLines(lines, "\n"));
    return rtl::SplitLines(text);
}

void TCustomExtract::SetIncludeObjsNames(const std::vector<std::string>& lines) { fInclObjsNames = TrimmedLines(lines); }
void TCustomExtract::SetExcludeObjsNames(const std::vector<std::string>& lines) { fExclObjsNames = TrimmedLines(lines); }

void TCustomExtract::DoProgressUpdate(int value, int maxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

void TCustomExtract::DoProgressUpdateEx(bool detailed, const std::string& text, int value, int maxValue) {
    if (OnProgressUpdateEx) OnProgressUpdateEx(this, detailed, text, value, maxValue);
}

void TCustomExtract::DoDebugMessage(const std::string& text) {
    if (OnDebugMessage) OnDebugMessage(this, text);
}

void TCustomExtract::DoErrorMessage(const std::string& ErrMsg) {
    if (OnErrorMessage) OnErrorMessage(this, ErrMsg);
    else std::cerr << ErrMsg << std::endl;
    fMsgMngr.AddMsg(ErrMsg, mt_Err, nullptr);
}

// Reads nothing itself; it empties the message record so that errors of an earlier run don't
// linger.
bool TCustomExtract::ExtractDatabase() {
    fMsgMngr.Clear();
    return false;
}

void TCustomExtract::AddObj(std::unique_ptr<TDbObj> aObj) {
    if (!aObj) return;
    TCustomDBStructure* s = fStructure.get();
    if (!s || !s->Objs() || !AcceptObjName(aObj->ObjName, aObj->ObjType())) return;  // freed here
    s->Objs()->AddObj(aObj, true);
}

// A mask needs exactly one wildcard, at its end or start: CLI* takes CLIENTES and *_LOG takes
// ORDERS_LOG, while A*B, a lone * and a plain name match nothing.
bool TCustomExtract::MaskMatches(const std::string& mask, const std::string& name) {
    if (mask.size() < 2) return false;
    auto isWild = [](char c) { return c == '*' || c == '%'; };
    size_t wilds = 0;
    for (char c : mask)
        if (isWild(c)) ++wilds;
    if (wilds != 1) return false;
    if (isWild(mask.back())) return StartsStr(mask.substr(0, mask.size() - 1), name);
    if (isWild(mask.front())) {
        std::string tail = mask.substr(1);
        // The length test comes first, since the subtraction would wrap around for a name shorter
        // than the tail.
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    }
    return false;
}

bool TCustomExtract::AcceptObjName(const std::string& name, TDbObject kind) {
    // An empty include list lets every name through; exclusion wins when both lists match.
    bool included = fInclObjsNames.empty();
    for (const std::string& m : fInclObjsNames)
        if (!m.empty() && MaskMatches(m, name)) {
            included = true;
            break;
        }
    bool excluded = false;
    for (const std::string& m : fExclObjsNames)
        if (!m.empty() && MaskMatches(m, name)) {
            excluded = true;
            break;
        }
    bool accept = included && !excluded;
    if (accept) {
        TCustomDBStructure* s = fStructure.get();
        const std::string prefix = s ? s->db_prefix() : std::string();
        // Only these kinds must carry the prefix; others, such as triggers and roles, pass without
        // it.
        switch (kind) {
            case dboTable: case dboProcedure: case dboFunction: case dboException:
            case dboDomain: case dboView: case dboGenerator: case dboEvent:
                if (!prefix.empty() && !StartsStr(prefix, name)) accept = false;
                break;
            default:
                break;
        }
    }
    // Asked last, and about refused names too.
    if (OnAcceptObj) OnAcceptObj(this, name, kind, accept);
    return accept;
}

namespace {

// Whether the run reads objects of a kind; a kind that is no category of its
// own comes with what it belongs to.
bool ExtractedKind(const TCmpObjSetType& extracted, TDbObject kind) {
    switch (kind) {
        case dboDomain: return extracted.Contains(coDomain);
        case dboFunction: return extracted.Contains(coFunction);
        case dboGenerator: return extracted.Contains(coGenerator);
        case dboException: return extracted.Contains(coException);
        case dboTable: return extracted.Contains(coTable);
        case dboView: return extracted.Contains(coView);
        case dboProcedure: return extracted.Contains(coProcedure);
        case dboTrigger: return extracted.Contains(coTrigger);
        case dboRole: return extracted.Contains(coRole);
        case dboPackage: return extracted.Contains(coPackage);
        case dboCollation: return extracted.Contains(coCollation);
        default: return true;
    }
}

}  // namespace

bool TCustomExtract::Selected(const std::string& name, TDbObject kind) {
    // A kind left out of the run ends the test here, so OnAcceptObj isn't called for it.
    return ExtractedKind(ExtractObjects, kind) && AcceptObjName(name, kind);
}

bool TCustomExtract::AcceptDbObj(TDbObj* obj) {
    // This handler replaces the name filter entirely: masks, prefix and OnAcceptObj are not
    // consulted, and the object is kept unless the handler objects.
    if (OnAccept_Obj) {
        bool accept = true;
        OnAccept_Obj(this, obj, accept);
        return accept;
    }
    if (!obj) return false;
    const auto [name, kind] = obj->AcceptKey();
    return AcceptObjName(name, kind);
}

}  // namespace dbc

