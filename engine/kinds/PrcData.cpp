#include "engine/kinds/PrcData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

TPrcData::TPrcData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboProcedure); }

TPrcData::~TPrcData() { ClearParams(); }

void TPrcData::SetRestoreBody(bool v) {
    fRestoreBody = v;
    if (auto* ref = dynamic_cast<TPrcData*>(RefObj())) ref->fRestoreBody = v;
}

void TPrcData::ClearParams() {
    Params.Clear();
    Returns.Clear();
}

static std::string JoinDefs(const TNamedList<TFldData>& list) {
    std::string s;
    for (int i = 0; i < list.Count(); ++i) {
        if (i) s += std::string(",") + CRLF;
        s += list[i]->Def();
    }
    return s;
}

std::string TPrcData::ParamDef() const {
    std::string s;
    if (!Params.Empty()) s += "(" + JoinDefs(Params) + ")" + CRLF;
    if (!Returns.Empty()) s += " RETURNS(" + JoinDefs(Returns) + ")" + CRLF;
    return s;
}

std::string TPrcData::Def() const {
    return "CREATE PROCEDURE " + QuoteIdent(ObjName) + ParamDef() + " AS" + CRLF + Body;
}

std::string TPrcData::AlterDef() const {
    return "ALTER PROCEDURE " + QuoteIdent(ObjName) + ParamDef() + " AS" + CRLF + Body;
}

std::string TPrcData::DropDef() const { return CompExclude ? std::string() : "DROP PROCEDURE " + QuoteIdent(ObjName); }

std::string TPrcData::EmptyDef() const {
    if (CompExclude) return "";
    return "CREATE PROCEDURE " + ObjFullName() + ParamDef() + " AS" + CRLF + EmptyBody();
}

std::string TPrcData::AlterEmptyDef() const {
    return "ALTER PROCEDURE " + ObjFullName() + ParamDef() + " AS" + CRLF + EmptyBody();
}

void TPrcData::AssignEmptyBody(bool GenSQL) {
    if (!ObjCreated() || Body == EmptyBody()) return;
    Body = EmptyBody();
    for (auto& e : UseOf()) e.Obj->Active = false;
    if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
        if (TPrcData* m = master->GetProcedure(ObjName)) m->SetRestoreBody(true);
    if (GenSQL) {
        AddStatement(AlterDef(), stProcedure, ObjName, dboProcedure, odbEmpty);
        CurrentDefinition = Def();
    }
}

void TPrcData::AddCreateStatement() {
    AddStatement(CreateDef(), stProcedure, ObjName, dboProcedure, odbCreate);
    if (!CompareObjects().Contains(coDescription)) return;
    if (!Description.empty()) AddDescription(this);
    for (auto& p : Params)
        if (!p.Obj->Description.empty()) AddDescription(p.Obj.get());
    for (auto& p : Returns)
        if (!p.Obj->Description.empty()) AddDescription(p.Obj.get());
}

void TPrcData::ProvideFor(TDbObj& user, TDependObj& L) {
    // A procedure the target does not have yet is declared with an empty body
    // first; its real body comes back once everything it uses exists.
    TCustomObjs* target = user.Objs() ? user.Objs()->ObjsTarget() : nullptr;
    if (!target || target->Prc.Contains(ObjName)) return;
    if (TScriptHolder* e = user.SQLExec()) e->Add(EmptyDef(), stProcedure, ObjName, dboProcedure, odbEmptyCreate, "", "");
    SetRestoreBody(true);
    SetObjCreated(true);
    L.Active = false;
}

void TPrcData::ReleaseFor(TDbObj&, TDependObj& L) {
    if (Body != EmptyBody()) AssignEmptyBody(true);
    L.Active = false;
}

void TPrcData::DoBeforeDrop() {
    DropDependants();
    // The empty body references nothing.
    if (Body != EmptyBody()) {
        Body = EmptyBody();
        for (auto& e : UseOf()) e.Obj->Active = false;
    }
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (L->Active && L->Obj && L->Obj->ObjCreated() && !L->Obj->IsField()) {
            L->Obj->DropDependDef();
            L->Active = false;
        }
    }
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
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

void TPrcData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    for (int i = 0; i < UseOf().Count(); ++i) {
        auto* V = dynamic_cast<TViwData*>(UseOf()[i]->Obj);
        if (!V) continue;
        if (!V->ObjCreated()) {
            AddComment("Create view: " + V->ObjName + " for procedure: " + ObjName);
            V->CreateDependDef();
        }
        TViwData* mv = master ? master->GetView(V->ObjName) : nullptr;
        TViwData* tv = target ? target->GetView(V->ObjName) : nullptr;
        if (mv && tv && mv->CurrentDefinition != tv->CurrentDefinition) {
            AddComment(GenComment("Alter view (drop/create): " + V->ObjName + " for procedure: " + ObjName));
            AddComment(GenComment("Alter view (drop): " + V->ObjName + " for procedure: " + ObjName));
            tv->DropDependDef();
            AddComment(GenComment("Alter view (create): " + V->ObjName + " for procedure: " + ObjName));
            mv->CreateDependDef();
            tv->CurrentDefinition = mv->CurrentDefinition;
        }
    }
}

}  // namespace dbc
