#include "engine/kinds/UdfData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

namespace dbc {

TUdfData::TUdfData(TCustomObjs* aObjs) : TDbObj(aObjs), fRtnFld(std::make_unique<TFldData>(aObjs)) {
    SetObjType(dboFunction);
    fRtnFld->OwnObj = this;
}

TUdfData::~TUdfData() = default;

std::string TUdfData::Def() const {
    std::string s = "DECLARE EXTERNAL FUNCTION " + QuoteIdent(ObjName) + CRLF;
    if (!PrmList.Empty()) {
        for (int i = 0; i < PrmList.Count(); ++i) {
            if (i) s += ", ";
            s += PrmList[i]->Def();
        }
        s += CRLF;
    }
    s += "RETURNS " + fRtnFld->Def();
    if (FreeIt) s += " FREE_IT";
    s += CRLF;
    s += "ENTRY_POINT " + QuoteLiteral(EntryPoint) + " MODULE_NAME " + QuoteLiteral(ModuleName);
    return s;
}

void TUdfData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (!L->Obj) continue;
        if (auto* f = dynamic_cast<TFldData*>(L->Obj)) {
            if (TViwData* v = target ? target->GetView(f->OwnName) : nullptr) {
                v->DropDependDef();
                L->Active = false;
            } else if (f->Computed() && f->ObjCreated()) {
                f->DropDependDef();
                L->Active = false;
            }
        } else if (auto* t = dynamic_cast<TTblData*>(L->Obj); t && !L->ObjField.empty()) {
            TFldData* f = target ? target->GetTableField(t->ObjName, L->ObjField) : nullptr;
            if (f && f->Computed() && f->ObjCreated()) {
                f->DropDependDef();
                L->Active = false;
            }
        }
    }
}

void TUdfData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
    if (!master) return;
    for (int i = 0; i < UseIn().Count(); ++i) {
        auto* F = dynamic_cast<TFldData*>(UseIn()[i]->Obj);
        if (!F) continue;
        if (TViwData* v = master->GetView(F->OwnName); v && !v->ObjCreated()) v->CreateDependDef();
        if (F->Computed()) {
            TFldData* mf = master->GetTableField(F->OwnName, F->ObjName);
            if (mf && !mf->ObjCreated()) mf->CreateDependDef();
        }
    }
}

}  // namespace dbc
