#include "engine/kinds/TrgData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

TTrgData::TTrgData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboTrigger); }

void TTrgData::SetOwnName(const std::string& name) {
    if (name != fOwnName || !fOwnObj) {
        fOwnObj = nullptr;
        if (Objs()) {
            fOwnObj = Objs()->GetTable(name);
            if (!fOwnObj) fOwnObj = Objs()->GetView(name);
        }
    }
    fOwnName = name;
}

void TTrgData::SetRestoreBody(bool v) {
    fRestoreBody = v;
    if (auto* ref = dynamic_cast<TTrgData*>(RefObj())) ref->fRestoreBody = v;
}

static const char* EventWord(int code) {
    switch (code) {
        case 1: return "INSERT";
        case 2: return "UPDATE";
        case 3: return "DELETE";
        default: return "";
    }
}

// The events of a table trigger's type, in the order it names them: up to
// three slots of two bits above the BEFORE/AFTER bit (1 INSERT, 2 UPDATE, 3 DELETE).
static std::vector<int> EventCodes(int typ) {
    std::vector<int> codes;
    const int c = typ + 1;
    for (int shift : {1, 3, 5}) {
        const int ev = (c >> shift) & 3;
        if (ev == 0) break;
        codes.push_back(ev);
    }
    return codes;
}

bool TTrgData::FiresOnUpdate() const {
    if (fOwnName == "DATABASE" || !EventType.empty()) return false;
    for (int ev : EventCodes(Typ))
        if (ev == 2) return true;
    return false;
}

std::vector<TTrgData*> TTrgData::UpdateTriggersOf(const TCustomObjs& objs, const TDbObj& table) {
    std::vector<TTrgData*> found;
    for (auto& e : objs.Trg) {
        auto* t = static_cast<TTrgData*>(e.Obj.get());
        if (t->OwnObj() == &table && t->ObjCreated() && t->Active && t->FiresOnUpdate()) found.push_back(t);
    }
    return found;
}

void TTrgData::AddActivityStatement(bool active) {
    AddStatement("ALTER TRIGGER " + QuoteIdent(ObjName) + (active ? " ACTIVE" : " INACTIVE"), stStatement, ObjName,
                 dboTrigger, odbAlter);
}

std::string TTrgData::Header() const {
    const bool database = fOwnName == "DATABASE";
    std::string s = "CREATE TRIGGER " + QuoteIdent(ObjName);
    s += database ? std::string(CRLF) : " FOR " + QuoteIdent(fOwnName) + CRLF;
    s += Active ? "ACTIVE " : "INACTIVE ";
    if (database) {
        s += "ON " + EventType + CRLF;
    } else {
        s += (Typ % 2 == 1) ? "BEFORE " : "AFTER ";
        bool first = true;
        for (int ev : EventCodes(Typ)) {
            if (!first) s += " OR ";
            s += EventWord(ev);
            first = false;
        }
    }
    s += " POSITION " + IntToStr(Position) + " " + CRLF;
    return s;
}

std::string TTrgData::Def() const { return Header() + Body; }

std::string TTrgData::SourceDef() const { return Header() + (SourceBody.empty() ? Body : SourceBody); }

std::string TTrgData::EmptyDef() const { return Header() + EmptyBody(); }

std::string TTrgData::AlterDef() const { return "ALTER TRIGGER " + QuoteIdent(ObjName) + CRLF + Body; }

std::string TTrgData::DropDef() const { return "DROP TRIGGER " + QuoteIdent(ObjName); }

void TTrgData::AssignEmptyBody() {
    if (!ObjCreated() || Body == EmptyBody()) return;
    Body = EmptyBody();
    for (auto& e : UseOf()) e.Obj->Active = false;
    if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
        if (TTrgData* m = master->GetTrigger(ObjName)) m->SetRestoreBody(true);
    AddStatement(AlterDef(), stTrigger, ObjName, dboTrigger, odbAlter);
}

void TTrgData::AddCreateStatement() {
    AddStatement(CreateDef(), stTrigger, ObjName, dboTrigger, odbCreate);
    CreateBody = Body;
    for (auto& e : UseIn()) e.Obj->Active = false;
}

void TTrgData::ReleaseFor(TDbObj&, TDependObj& L) {
    if (Body != EmptyBody()) {
        Body = EmptyBody();
        AddStatement(AlterDef(), stTrigger, ObjName, dboTrigger, odbEmpty);
    }
    L.Active = false;
}

void TTrgData::DoBeforeDrop() {
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    if (TViwData* view = target ? target->GetView(fOwnName) : nullptr) {
        for (int i = 0; i < view->UseIn().Count(); ++i) {
            TDependObj* L = view->UseIn()[i];
            auto* other = dynamic_cast<TTrgData*>(L->Obj);
            if (L->Active && other && other->ObjName != ObjName && other->ObjCreated() &&
                other->Body != other->EmptyBody()) {
                other->AssignEmptyBody();
                L->Active = false;
            }
        }
    }
    TDbObj::DoBeforeDrop();
}

}  // namespace dbc

// ---- Comparison passes ----------------------------------------------------

namespace dbc {

namespace {

TTrgData* AsTrigger(TDbObj* o) { return static_cast<TTrgData*>(o); }

void Comment(TScriptHolder* exec, const std::string& words) { exec->AddComment("/* " + words + " */"); }

}  // namespace

void TTrgData::EmptyBeforeDrop(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    for (auto& e : c.TObjs()->Trg) {
        TTrgData* t = AsTrigger(e.Obj.get());
        if (t->CompExclude || t->RefObj() || !t->OwnObj() || t->OwnObj()->CollectionKind() != dboView) continue;
        if (Trim(t->Body) == Trim(t->EmptyBody())) continue;
        t->Body = t->EmptyBody();
        Comment(exec, "Empty trigger body before drop...");
        exec->Add(t->AlterDef(), stTrigger, t->ObjName, dboTrigger, odbEmptyDrop, "", "");
    }
}

void TTrgData::DropTriggers(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    bool any = false;
    for (auto& e : c.TObjs()->Trg) {
        TTrgData* t = AsTrigger(e.Obj.get());
        if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        if (!any) Comment(exec, "Drop Trigger...");
        any = true;
        t->DropDependDef();
    }
    if (any) exec->AddComment(CRLF);
}

void TTrgData::CreateTriggers(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Trg) {
        TTrgData* m = AsTrigger(e.Obj.get());
        // Also a trigger whose namesake went with its table or view in this
        // script: nothing else would bring it back.
        if (m->CompExclude || m->ObjCreated()) continue;
        if (!any) Comment(exec, "Create trigger...");
        any = true;
        m->CreateDependDef();
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

void TTrgData::AlterTriggers(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    const TIBSQLServerVersionType version = c.IBServerOptions().SQLServerVersion;
    const bool hasAlterBody = version > st_InterBase_5x;
    for (auto& e : c.MObjs()->Trg) {
        TTrgData* m = AsTrigger(e.Obj.get());
        if (m->CompExclude) continue;
        auto* t = dynamic_cast<TTrgData*>(m->RefObj());
        bool work = false;
        if (t && t->Def() != m->Def()) {
            Comment(exec, "Alter exist trigger...");
            work = true;
        }
        if (t && m->RestoreBody()) work = true;
        if (!t && m->ObjCreated() && m->CreateBody != m->Body) {
            Comment(exec, "Alter created trigger...");
            work = true;
        }
        if (!work) {
            if (describe && t && m->Description != t->Description) exec->AddDescription(m);
            continue;
        }
        if (t && t->EmptyDef() != m->EmptyDef()) {
            // The header changed: ALTER TRIGGER cannot say all of it.
            t->DropDependDef();
            m->CreateDependDef();
        } else if (hasAlterBody) {
            if (!t || t->Body != m->Body || m->RestoreBody()) {
                m->DoBeforeCreate();
                exec->Add(m->AlterDef(), stTrigger, m->ObjName, dboTrigger, odbAlter, "", "");
                m->DoAfterCreate();
            }
        } else {
            if (t) t->DropDependDef();
            m->DoBeforeCreate();
            if (m->ObjCreated()) {
                exec->Add(m->AlterDef(), stTrigger, m->ObjName, dboTrigger, odbCreate, "", "");
            } else {
                exec->Add(m->Def(), stTrigger, m->ObjName, dboTrigger, odbCreate, "", "");
                m->DoAfterCreate();
            }
        }
        m->SetRestoreBody(false);
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
}

}  // namespace dbc
