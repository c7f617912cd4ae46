/*
 * Turns views into script statements and keeps the objects around them in a workable order.
 * CreateDependDef first brings in what the view reads, then writes the view and its triggers with
 * empty bodies; a drop first empties or drops the users. The passes compare CurrentDefinition of
 * the master view and its counterpart, together with the ReCreate flag, to decide what to rebuild.
 * Because one view can pull in another, code that creates a view out of turn also updates
 * ObjCreated and CurrentDefinition, so that later passes find nothing left to do.
 */
#include "engine/kinds/ViwData.h"

#include "engine/core/TextHelpers.h"
#include "engine/model/CompareContext.h"
#include "engine/model/ScriptHolder.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/model/Objs.h"

namespace dbc {

TViwData::TViwData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboView); }

TViwData::~TViwData() {
    Flds.Clear();
    Body.clear();
}

void TViwData::SetReCreate(bool v) {
    fReCreate = v;
    // The counterpart's field is written directly: calling its setter would lead back here if its
    // RefObj() is this view.
    if (auto* ref = dynamic_cast<TViwData*>(RefObj())) ref->fReCreate = v;
}

// Without columns the result is empty, not "()", and the view takes its column names from the
// query. Columns A and B give an opening parenthesis, then A with a comma and B with the closing
// parenthesis, each on a new line.
std::string TViwData::GetFlds() const {
    if (Flds.Empty()) return "";
    std::string s = "(";
    for (int i = 0; i < Flds.Count(); ++i) {
        s += std::string(CRLF) + QuoteIdent(Flds.Key(i));
        if (i + 1 < Flds.Count()) s += ",";
    }
    return s + ")";
}

std::string TViwData::Def() const {
    return "CREATE VIEW " + QuoteIdent(ObjName) + GetFlds() + CRLF + " AS " + CRLF + Body;
}

// The inherited text only decides whether there is something to create; when it is not empty,
// ScriptDef() takes its place.
std::string TViwData::CreateDef() { return TDbObj::CreateDef().empty() ? std::string() : ScriptDef(); }

// The server keeps all that follows AS, so the query goes with the margins the
// reference keeps; one blank parts AS from a query stored without any. A
// script holds the same text: isql runs it as it stands.
std::string TViwData::ScriptDef() const {
    // With no margins recorded, Def() puts the query on a line of its own after AS.
    if (Margins.Lead.empty() && Margins.Trail.empty()) return Def();
    return "CREATE VIEW " + QuoteIdent(ObjName) + GetFlds() + CRLF + " AS" + (Margins.Lead.empty() ? " " : "") +
           Margins.Around(Body);
}

std::string TViwData::DropDef() const { return CompExclude ? std::string() : "DROP VIEW " + ObjFullName(); }

void TViwData::CreateDependDef() {
    if (ObjCreated()) return;
    // Views may read each other, so creating this one can lead back here before ObjCreated() is
    // set. The guard ends that inner call, which would otherwise recurse without end.
    TWalkGuard guard(fCreating);
    if (!guard.Entered()) return;
    DoBeforeCreate();
    if (TScriptHolder* e = SQLExec()) e->SetCurrentSchema(Schema);
    AddComment(GenComment("Create view: " + ObjName + " (ViwData.CreateDependDef)"));
    AddStatement(CreateDef(), stStatement, ObjName, dboView, odbCreate);
    // Set before the triggers are written, so that a request for the view from here on returns at
    // once.
    SetObjCreated(true);
    TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    if (master) {
        for (int i = 0; i < master->Trg.Count(); ++i) {
            // Triggers are matched by the address of their owner. Their empty body reads no other
            // object, so they can be created now whatever the real body needs; RestoreBody records
            // that the real one is still owed.
            auto* t = static_cast<TTrgData*>(master->Trg[i]);
            if (t->OwnObj() != this || t->ObjCreated()) continue;
            std::string empty = t->EmptyDef();
            AddStatement(empty, stTrigger, t->ObjName, dboTrigger, odbEmptyCreate);
            t->SetRestoreBody(true);
            t->SetObjCreated(true);
            // The target's trigger is now the empty one, and its recorded definition has to say so
            // for later comparisons.
            if (TTrgData* tt = target ? target->GetTrigger(t->ObjName) : nullptr) tt->CurrentDefinition = empty;
        }
    }
    DoAfterCreate();
}

void TViwData::ProvideFor(TDbObj& user, TDependObj& L) {
    // A trigger of the view needs it (the link stays for the next step).
    if (user.ObjType() == dboTrigger) CreateDependDef();
    if (!L.Active || ObjCreated()) return;
    // A view that asks for a view of its own name is not answered with a creation; the link is
    // merely settled.
    if (!(user.ObjType() == dboView && ObjName == user.ObjName)) CreateDependDef();
    L.Active = false;
}

void TViwData::ReleaseFor(TDbObj& used, TDependObj& L) {
    // Two views that read each other cannot be dropped: the server follows
    // the cycle until its request depth runs out. This one stops reading the
    // other instead, which then goes; this one goes in its own turn.
    bool cycle = false;
    // `used` is about to go and this view reads it; if `used` reads this view as well, the two
    // form a cycle. The cut also needs a column list, since the replacement query is built from
    // it.
    for (const auto& e : used.UseOf()) cycle = cycle || e.Obj->Obj == this;
    if (cycle && used.ObjType() == dboView && !Flds.Empty()) {
        const std::string cut = ReadingNothingDef();
        AddStatement(cut, stStatement, ObjName, dboView, odbAlter);
        // ObjCreated() stays true on this path, because the view still exists and must be dropped
        // later.
        CurrentDefinition = cut;
        L.Active = false;
        return;
    }
    DropDependDef();
    SetObjCreated(false);
    L.Active = false;
}

// The view with its columns as typed NULLs of one row of RDB$DATABASE, as the
// empty bodies of procedures read nothing.
std::string TViwData::ReadingNothingDef() const {
    // Columns ID of type BIGINT and X of unknown type give "SELECT CAST(NULL AS BIGINT), CAST(NULL
    // AS INTEGER)", so the number of columns still matches the list.
    std::string s = "ALTER VIEW " + QuoteIdent(ObjName) + GetFlds() + CRLF + " AS" + CRLF + "SELECT ";
    // The view goes, or is made again, in this script: a column whose type
    // the structure does not hold reads as an INTEGER meanwhile.
    for (int i = 0; i < Flds.Count(); ++i) {
        const TFldData* f = Flds[i];
        const std::string type = f && f->FieldType != iftUnknown ? f->FieldTypeWithCharSetDef() : "INTEGER";
        s += std::string(i ? ", " : "") + "CAST(NULL AS " + type + ")";
    }
    return s + " FROM RDB$DATABASE";
}

// Sees to it that the views, table columns and generators this view reads exist before its own
// statement is written.
void TViwData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    for (int i = 0; i < UseOf().Count(); ++i) {
        TDependObj* L = UseOf()[i];
        if (auto* W = dynamic_cast<TViwData*>(L->Obj)) {
            if (!W->ObjCreated()) {
                AddComment(GenComment("Create view: " + W->ObjName + " for view: " + ObjName));
                W->CreateDependDef();
            }
            TViwData* mw = master ? master->GetView(W->ObjName) : nullptr;
            TViwData* tw = target ? target->GetView(W->ObjName) : nullptr;
            // A view that is read here but has changed is brought up to date now, not in its later
            // turn, so that this view is built on the new shape.
            if (mw && tw && mw->CurrentDefinition != tw->CurrentDefinition) {
                AddComment(GenComment("Alter view (drop/create): " + W->ObjName + " for view: " + ObjName));
                AddComment(GenComment("Alter view (drop): " + W->ObjName + " for view: " + ObjName));
                tw->DropDependDef();
                AddComment(GenComment("Alter view (create): " + W->ObjName + " for view: " + ObjName));
                mw->CreateDependDef();
                // With equal definitions, neither the next reader of W nor AlterViews rebuilds it,
                // unless it is flagged for recreation.
                tw->CurrentDefinition = mw->CurrentDefinition;
            }
        } else if (auto* T = dynamic_cast<TTblData*>(L->Obj); T && !L->ObjField.empty()) {
            for (auto& fe : T->Flds) {
                TFldData* F = fe.Obj.get();
                if (F->ObjName.str() != L->ObjField.str()) continue;
                TFldData* tf = target ? target->GetTableField(T->ObjName, F->ObjName) : nullptr;
                // Covers a column the target knows but that is not marked as created there. One
                // that uses other objects itself is not created here.
                if (tf && !tf->ObjCreated() && F->UseOf().Empty()) {
                    F->CreateDependDef();
                    // Both sides are marked, so the next view reading this column does not add it
                    // again.
                    F->SetObjCreated(true);
                    tf->SetObjCreated(true);
                }
            }
        } else if (dynamic_cast<TGnrData*>(L->Obj)) {
            L->Obj->CreateDependDef();
        }
    }
}

// Creation makes the links to views and domains that use this view active again, in both
// directions: in its own UseIn() and in the user's UseOf(). Otherwise a link settled earlier would
// be skipped by a later drop.
void TViwData::DoAfterCreate() {
    TDbObj::DoAfterCreate();
    for (auto& e : UseIn()) {
        TDependObj* L = e.Obj.get();
        if (!dynamic_cast<TViwData*>(L->Obj) && !dynamic_cast<TDmnData*>(L->Obj)) continue;
        L->Active = true;
        for (auto& u : L->Obj->UseOf())
            if (u.Obj->Obj == this) u.Obj->Active = true;
    }
}

// Triggers and procedures that read the view survive with empty bodies, while constraints are
// dropped. Links to other kinds of users are still active when the inherited method runs at the
// end.
void TViwData::DoBeforeDrop() {
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        // A view linked to itself must not hold up, or set off again, its own drop.
        if (L->Obj == this) L->Active = false;
        if (!L->Active || !L->Obj) continue;
        if (auto* t = dynamic_cast<TTrgData*>(L->Obj)) {
            t->AssignEmptyBody();
            L->Active = false;
        } else if (auto* p = dynamic_cast<TPrcData*>(L->Obj)) {
            p->AssignEmptyBody(true);
            L->Active = false;
        } else if (dynamic_cast<TCtrData*>(L->Obj)) {
            L->Obj->DropDependDef();
            L->Active = false;
        }
    }
    // The view's own triggers go as well, whether or not a link in UseIn() mentions them.
    if (TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr) {
        for (int i = 0; i < target->Trg.Count(); ++i) {
            auto* t = static_cast<TTrgData*>(target->Trg[i]);
            if (t->OwnObj() == this && t->ObjCreated()) t->DropDependDef();
        }
    }
    TDbObj::DoBeforeDrop();
}

// The server removes the privileges on a view together with it, so the master's grants on that
// name are marked as not created and can be written again.
void TViwData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr) {
        for (auto& e : master->Gnt) {
            auto* g = static_cast<TGntData*>(e.Obj.get());
            if (g->GntObjName == ObjName) g->SetObjCreated(false);
        }
    }
}

}  // namespace dbc

// ---- Comparison passes ----------------------------------------------------

namespace dbc {

namespace {

// The cast is unchecked, so it may be used only on entries of a Viw collection or on objects known
// to be views.
TViwData* AsView(TDbObj* o) { return static_cast<TViwData*>(o); }

void Comment(TScriptHolder* exec, const std::string& words) { exec->AddComment("/* " + words + " */"); }

}  // namespace

void TViwData::DropViews(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    bool any = false;
    for (auto& e : c.TObjs()->Viw) {
        TViwData* t = AsView(e.Obj.get());
        // ObjCreated() is false for a view that went earlier as a user of something else, so it is
        // not dropped twice.
        if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        if (!any) Comment(exec, "Drop View...");
        any = true;
        t->DropDependDef();
        t->CurrentDefinition.clear();
    }
    if (any) exec->AddComment(CRLF);
}

void TViwData::CreateViews(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Viw) {
        TViwData* m = AsView(e.Obj.get());
        // A view created already, by the first run of this pass or by what
        // needed it, has nothing left to do here.
        if (m->CompExclude || m->ObjCreated()) continue;
        // The heading waits for the first view that needs work, so an idle pass leaves no trace in
        // the script.
        if (!any) Comment(exec, "Create Views...");
        any = true;
        m->CreateDependDef();
        // Clearing the flag and copying the definition to the counterpart below keep AlterViews
        // from dropping and creating the view once more.
        m->SetReCreate(false);
        if (describe && !m->Description.empty()) exec->AddDescription(m);
        if (TDbObj* t = m->RefObj()) t->CurrentDefinition = m->CurrentDefinition;
    }
    if (any) exec->AddComment(CRLF);
}

void TViwData::AlterViews(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Viw) {
        TViwData* m = AsView(e.Obj.get());
        auto* t = dynamic_cast<TViwData*>(m->RefObj());
        if (m->CompExclude || !t) continue;
        // Equal definitions are not enough: a view dropped because a function it uses was
        // redeclared has the same text on both sides and is recognised only by ReCreate().
        if (m->CurrentDefinition == t->CurrentDefinition && !m->ReCreate()) {
            if (!describe) continue;
            if (m->Description != t->Description) {
                exec->AddDescription(m);
                exec->AddComment(CRLF);
            }
            // Columns are paired by name, and one the target lacks is passed over.
            for (auto& f : m->Flds)
                if (TFldData* tf = f.Obj ? t->FieldByName(f.Key) : nullptr; tf && tf->Description != f.Obj->Description)
                    exec->AddDescription(f.Obj.get());
            continue;
        }
        if (!any) Comment(exec, "Alter View (Drop, Create)...");
        any = true;
        const std::string recreate = m->ReCreate() ? " (recreate)" : "";
        Comment(exec, "Drop altered view: " + t->ObjName + recreate);
        t->DropDependDef();
        t->CurrentDefinition.clear();
        // Without this reset CreateDependDef would return at once, and the view would stay
        // dropped.
        m->SetObjCreated(false);
        Comment(exec, "Create altered view: " + t->ObjName + recreate);
        m->CreateDependDef();
        t->CurrentDefinition = m->CurrentDefinition;
        m->SetReCreate(false);
        // Descriptions disappear with the dropped view, so here the non-empty ones are written
        // without comparing them to the target.
        if (describe) {
            if (!m->Description.empty()) exec->AddDescription(m);
            for (auto& f : m->Flds)
                if (f.Obj && !f.Obj->Description.empty()) exec->AddDescription(f.Obj.get());
        }
    }
}

}  // namespace dbc
