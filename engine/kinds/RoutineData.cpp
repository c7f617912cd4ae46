#include "engine/kinds/RoutineData.h"

#include "engine/kinds/FldData.h"
#include "engine/kinds/TblData.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

namespace {

// The routine's namesake in the collection `objs` (of the same kind), or null.
TRoutineData* Namesake(TCustomObjs* objs, const TRoutineData& r) {
    TObjList* list = objs ? objs->ListOf(r.CollectionKind()) : nullptr;
    return list ? dynamic_cast<TRoutineData*>(list->Find(r.ObjName)) : nullptr;
}

}  // namespace

void TRoutineData::SetRestoreBody(bool v) {
    fRestoreBody = v;
    if (auto* ref = dynamic_cast<TRoutineData*>(RefObj())) ref->fRestoreBody = v;
}

void TRoutineData::AssignEmptyBody(bool GenSQL) {
    if (!ObjCreated() || Body == EmptyBody()) return;
    Body = EmptyBody();
    for (auto& e : UseOf()) e.Obj->Active = false;
    if (TRoutineData* m = Namesake(Objs() ? Objs()->ObjsMaster() : nullptr, *this)) m->SetRestoreBody(true);
    if (GenSQL) {
        AddStatement(AlterDef(), stProcedure, ObjName, ObjType(), odbEmpty);
        CurrentDefinition = Def();
    }
}

void TRoutineData::ProvideFor(TDbObj& user, TDependObj& L) {
    // A routine the target does not have yet is declared with an empty body
    // first; its real body comes back once everything it uses exists.
    TCustomObjs* target = user.Objs() ? user.Objs()->ObjsTarget() : nullptr;
    TObjList* list = target ? target->ListOf(CollectionKind()) : nullptr;
    if (!list || list->Contains(ObjName)) return;
    if (TScriptHolder* e = user.SQLExec())
        e->Add(EmptyDef(), stProcedure, ObjName, ObjType(), odbEmptyCreate, "", "");
    SetRestoreBody(true);
    SetObjCreated(true);
    L.Active = false;
}

void TRoutineData::ReleaseFor(TDbObj&, TDependObj& L) {
    if (Body != EmptyBody()) AssignEmptyBody(true);
    L.Active = false;
}

void TRoutineData::DoBeforeDrop() {
    DropDependants();
    // The empty body references nothing.
    if (Body != EmptyBody()) {
        Body = EmptyBody();
        for (auto& e : UseOf()) e.Obj->Active = false;
    }
    DropRemainingUsers(*this);
}

void TRoutineData::DropRemainingUsers(TDbObj& used) {
    // What still uses the object once its callers were released goes:
    // dependants other than columns, then the computed columns that read it.
    for (int i = 0; i < used.UseIn().Count(); ++i) {
        TDependObj* L = used.UseIn()[i];
        if (L->Active && L->Obj && L->Obj->ObjCreated() && !L->Obj->IsField()) {
            L->Obj->DropDependDef();
            L->Active = false;
        }
    }
    for (int i = 0; i < used.UseIn().Count(); ++i) {
        TDependObj* L = used.UseIn()[i];
        if (!L->Active || !L->Obj) continue;
        if (auto* f = dynamic_cast<TFldData*>(L->Obj); f && f->Computed()) {
            f->DropDependDef();
            L->Active = false;
        } else if (auto* t = dynamic_cast<TTblData*>(L->Obj); t && !L->ObjField.empty()) {
            if (TFldData* f2 = t->FieldByName(L->ObjField); f2 && f2->Computed()) {
                f2->DropDependDef();
                L->Active = false;
            }
        }
    }
}

}  // namespace dbc
