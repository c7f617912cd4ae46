#include "engine/kinds/TrgData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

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

std::string TTrgData::Header() const {
    const bool database = fOwnName == "DATABASE";
    std::string s = "CREATE TRIGGER " + QuoteIdent(ObjName);
    s += database ? std::string(CRLF) : " FOR " + QuoteIdent(fOwnName) + CRLF;
    s += Active ? "ACTIVE " : "INACTIVE ";
    if (database) {
        s += "ON " + EventType + CRLF;
    } else {
        s += (Typ % 2 == 1) ? "BEFORE " : "AFTER ";
        const int c = Typ + 1;
        bool first = true;
        for (int shift : {1, 3, 5}) {
            int ev = (c >> shift) & 3;
            if (ev == 0) break;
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
