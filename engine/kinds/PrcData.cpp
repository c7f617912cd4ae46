/*
 * Builds the statements of a stored procedure and runs the passes that drop, create and alter
 * procedures. New procedures are first created with an empty body and flagged with RestoreBody;
 * the alteration pass later writes their real bodies, so CreateProcedures has to come before it.
 * Throughout, the CurrentDefinition of a target procedure records the text the database holds at
 * that point of the script. Each step that writes a procedure updates it, and later steps compare
 * against it to decide whether anything is left to do.
 */
#include "engine/kinds/PrcData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

TPrcData::TPrcData(TCustomObjs* aObjs) : TRoutineData(aObjs) { SetObjType(dboProcedure); }

TPrcData::~TPrcData() { ClearParams(); }

void TPrcData::ClearParams() {
    Params.Clear();
    Returns.Clear();
}

// This text is also what ParamsDiffer compares, so a changed name, type or order of parameters
// counts as a new signature. A procedure without parameters and results yields an empty string.
std::string TPrcData::ParamDef() const {
    std::string s;
    if (!Params.Empty()) s += "(" + ColumnDefList(Params) + ")" + CRLF;
    if (!Returns.Empty()) s += " RETURNS(" + ColumnDefList(Returns) + ")" + CRLF;
    return s;
}

std::string TPrcData::Text(const char* verb, const std::string& body) const {
    return std::string(verb) + " PROCEDURE " + QuoteIdent(ObjName) + ParamDef() + SqlSecurityClause() + " AS" + CRLF +
           body;
}

// The form used for comparison: it takes Body without Margins, so a difference in the margins
// alone does not make a procedure count as changed.
std::string TPrcData::Def() const { return Text("CREATE", Body); }

std::string TPrcData::CreateDef() {
    // An empty result from the base class means nothing is to be created, and that answer is
    // passed on.
    return TDbObj::CreateDef().empty() ? std::string() : Text("CREATE", Margins.Around(Body));
}

std::string TPrcData::AlterDef() const { return Text("ALTER", Margins.Around(Body)); }

std::string TPrcData::DropDef() const { return CompExclude ? std::string() : "DROP PROCEDURE " + QuoteIdent(ObjName); }

// Uses the CREATE verb like Def, so it can stand in a CurrentDefinition and be compared with Def
// later.
std::string TPrcData::EmptyDef() const {
    if (CompExclude) return "";
    return "CREATE PROCEDURE " + ObjFullName() + ParamDef() + SqlSecurityClause() + " AS" + CRLF + EmptyBody();
}

// Does not look at CompExclude, unlike EmptyDef; the caller has to rule out excluded procedures
// first.
std::string TPrcData::AlterEmptyDef() const {
    return "ALTER PROCEDURE " + ObjFullName() + ParamDef() + SqlSecurityClause() + " AS" + CRLF + EmptyBody();
}

// The descriptions follow the statement because a comment can only be put on a procedure that
// exists.
void TPrcData::AddCreateStatement() {
    AddStatement(CreateDef(), stProcedure, ObjName, dboProcedure, odbCreate);
    if (!CompareObjects().Contains(coDescription)) return;
    if (!Description.empty()) AddDescription(this);
    AddParamDescriptions();
}

// Writes non-empty descriptions only, so it cannot clear one; DescribeDifferences handles a
// description that became empty.
void TPrcData::AddParamDescriptions() {
    for (const TNamedList<TFldData>* list : {&Params, &Returns})
        for (auto& p : *list)
            if (!p.Obj->Description.empty()) AddDescription(p.Obj.get());
}

std::vector<const TDbObj*> TPrcData::DescribedParts() const {
    std::vector<const TDbObj*> parts;
    // Takes in every parameter, described or not.
    for (const TNamedList<TFldData>* list : {&Params, &Returns})
        for (auto& p : *list) parts.push_back(p.Obj.get());
    return parts;
}

// Brings the views this procedure uses to their final shape before its body is compiled. A view
// not yet created is created, and one whose definition differs between master and target is
// dropped and created again. The alteration pass calls this directly before its ALTER statement.
void TPrcData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    // Without a collection both pointers stay null, and the drop and create step below is skipped.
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
        // The old view has to go before the new one is created, since both carry the same name.
        if (mv && tv && mv->CurrentDefinition != tv->CurrentDefinition) {
            AddComment(GenComment("Alter view (drop/create): " + V->ObjName + " for procedure: " + ObjName));
            AddComment(GenComment("Alter view (drop): " + V->ObjName + " for procedure: " + ObjName));
            tv->DropDependDef();
            AddComment(GenComment("Alter view (create): " + V->ObjName + " for procedure: " + ObjName));
            mv->CreateDependDef();
            // Records the new view on the target side, so the next procedure that uses it does not
            // drop and create it again.
            tv->CurrentDefinition = mv->CurrentDefinition;
        }
    }
}

}  // namespace dbc

// ---- Comparison passes ----------------------------------------------------

namespace dbc {

namespace {

// An unchecked cast, valid only for objects taken from a Prc list.
TPrcData* AsProc(TDbObj* o) { return static_cast<TPrcData*>(o); }

void Comment(TScriptHolder* exec, const std::string& words) { exec->AddComment("/* " + words + " */"); }

bool ParamsDiffer(const TPrcData& a, const TPrcData& b) { return a.ParamDef() != b.ParamDef(); }

// A link is switched off once its dependency has been dealt with, so this tells whether the object
// still uses something that matters to the script.
bool HasActiveLink(const TDependList& links) {
    for (const auto& e : links)
        if (e.Obj->Active) return true;
    return false;
}

// Counts links whether active or not, unlike HasActiveLink, because an earlier step may have
// switched them off.
bool CalledByProcedure(const TPrcData& p) {
    for (const auto& e : p.UseIn())
        if (e.Obj->Obj && e.Obj->Obj->CollectionKind() == dboProcedure) return true;
    return false;
}

// Writes a heading comment before the first statement of a run of a pass.
class TOnce {
public:
    TOnce(TScriptHolder* exec, std::string words) : fExec(exec), fWords(std::move(words)) {}
    void Write() {
        if (!fDone) Comment(fExec, fWords);
        fDone = true;
    }
    // Tells the pass whether it wrote anything, so that a closing blank line is added only after a
    // heading.
    bool Done() const { return fDone; }

private:
    TScriptHolder* fExec;
    std::string fWords;
    bool fDone = false;
};

// The four steps of one run of the alteration pass.
class TProcedureAlteration {
public:
    explicit TProcedureAlteration(TCompareContext& cmp)
        : c(cmp),
          exec(cmp.SQLExec()),
          M(*cmp.MObjs()),
          T(*cmp.TObjs()),
          describe(cmp.CompareObjects().Contains(coDescription)) {}

    // The order matters. Suppose Q calls P and P gains a parameter: Q is emptied first so that P
    // can change, P takes the new parameters with an empty body if procedures call it, then
    // changed procedures get their real text, and flagged bodies still outstanding are written
    // last.
    void Run() {
        EmptyCallersOfChangedSignatures();
        EmptyProceduresCalledWithNewSignatures();
        AlterChanged();
        RestoreBodies();
    }

private:
    // Works in both directions, from master to target and back; a procedure without a counterpart
    // gives null.
    static TPrcData* Twin(TPrcData* p) { return dynamic_cast<TPrcData*>(p->RefObj()); }
    // P's definition is not the one its target namesake has at this point of the script.
    static bool Changed(const TPrcData& p, const TPrcData* t) { return !t || p.Def() != t->CurrentDefinition; }
    static bool SignatureChanges(const TPrcData& p, const TPrcData& t) {
        // The target's parameter lists keep their old form during the whole pass, so ParamsDiffer
        // stays true even after the change is written. The second test is what can end the
        // difference.
        return ParamsDiffer(p, t) && p.CurrentDefinition != t.CurrentDefinition;
    }
    void Emptied(TPrcData& x) {
        x.AssignEmptyBody(true);
        // Def now yields the emptied text. With that recorded, Changed sees a difference from the
        // master and step C writes the real body if the procedure's turn is still to come.
        x.CurrentDefinition = x.Def();
    }
    void Statement(const TPrcData& p, const std::string& text, TDbOperation op) {
        exec->Add(text, stProcedure, p.ObjName, dboProcedure, op, "", "");
    }

    // A. Callers of a procedure whose parameters change would no longer
    // compile against it: their bodies go first.
    void EmptyCallersOfChangedSignatures() {
        for (auto& e : M.Prc) {
            TPrcData* p = AsProc(e.Obj.get());
            TPrcData* t = Twin(p);
            if (p->CompExclude || !t || !SignatureChanges(*p, *t)) continue;
            for (int i = 0; i < t->UseIn().Count(); ++i) {
                TDependObj* L = t->UseIn()[i];
                // An inactive link has been handled already, which also keeps a second run from
                // emptying the same caller again.
                if (!L->Active || !L->Obj) continue;
                // A calling procedure or function.
                if (auto* x = dynamic_cast<TRoutineData*>(L->Obj); x && x->Body != x->EmptyBody()) {
                    Comment(exec, " Empty " + x->ObjName + " for " + t->ObjName + "(param list change) ");
                    x->AssignEmptyBody(true);
                    L->Active = false;
                }
                // Triggers are emptied as well, and their CurrentDefinition then records the
                // emptied text.
                if (auto* r = dynamic_cast<TTrgData*>(L->Obj); r && L->Active) {
                    r->AssignEmptyBody();
                    r->CurrentDefinition = r->Def();
                    L->Active = false;
                }
            }
        }
    }

    // B. A procedure that others call takes its new parameters with an empty
    // body, so that the callers can be restored against it before its own
    // body (which may call them in turn) comes back.
    void EmptyProceduresCalledWithNewSignatures() {
        for (auto& e : T.Prc) {
            TPrcData* t = AsProc(e.Obj.get());
            TPrcData* p = Twin(t);
            // The callers are looked up on the master's side, since those are the ones that must
            // compile against the new parameters.
            if (!p || p->CompExclude || !SignatureChanges(*p, *t) || !CalledByProcedure(*p)) continue;
            Comment(exec, "Alter empty procedure " + p->ObjName + " with new param-list");
            Statement(*p, p->AlterEmptyDef(), odbEmpty);
            t->AssignEmptyBody(false);
            // The target now has the master's new parameters with an empty body. It is recorded in
            // CREATE form although an ALTER was written, because Changed compares it with Def.
            t->CurrentDefinition = p->EmptyDef();
            if (describe) p->AddParamDescriptions();
        }
    }

    // C. Every procedure whose definition changed is altered, after what it
    // calls and what calls it have been brought to a state that compiles.
    void AlterChanged() {
        TOnce heading(exec, "Alter Procedure...");
        for (auto& e : M.Prc) {
            TPrcData* p = AsProc(e.Obj.get());
            if (p->CompExclude) continue;
            TPrcData* t = Twin(p);
            // A procedure without a counterpart counts as changed too. What it uses is provided
            // here, but its body is left to step D.
            if (Changed(*p, t)) {
                heading.Write();
                if (t) {
                    EmptyIfCalleeSignatureChanges(*t);
                    EmptyCallers(*p, *t);
                }
                ProvideUsedObjects(*p);
                // Tested again because the steps above may have altered the target's record. If a
                // procedure has an active link to itself, for example, ProvideUsedObjects may
                // already have written its new text.
                if (t && Changed(*p, t)) {
                    p->DoBeforeCreate();
                    Comment(exec, "Alter (" + p->ObjName + ")");
                    Statement(*p, p->AlterDef(), odbAlter);
                    t->CurrentDefinition = p->Def();
                    // The real body has just been written, so step D must not write it a second
                    // time.
                    p->SetRestoreBody(false);
                    p->SetObjCreated(true);
                    // Altering a procedure writes its parameters anew.
                    if (describe) p->AddParamDescriptions();
                }
            }
            // Done for unchanged procedures as well, since a description may differ while the
            // definition does not.
            if (t && describe) DescribeDifferences(*p, *t);
        }
    }

    // Empties the target's version of a procedure when something it calls has different parameters
    // on the two sides, so the old body does not stand in the way of that change.
    void EmptyIfCalleeSignatureChanges(TPrcData& t) {
        for (int i = 0; i < t.UseOf().Count(); ++i) {
            auto* r = dynamic_cast<TPrcData*>(t.UseOf()[i]->Obj);
            if (!r) continue;
            TPrcData* mr = M.GetProcedure(r->ObjName);
            TPrcData* tr = T.GetProcedure(r->ObjName);
            // The test on Body makes this happen once: with two changed callees, the first empties
            // the procedure and the second finds it empty.
            if (mr && tr && ParamsDiffer(*mr, *tr) && t.Body != t.EmptyBody()) {
                Comment(exec, "Params list changed into " + c.QuoteIdent(r->ObjName) + "... ");
                Comment(exec, "Empty: " + t.ObjName);
                Emptied(t);
            }
        }
    }

    void EmptyCallers(const TPrcData& p, TPrcData& t) {
        // A caller compiles against the parameters alone: a new body with the
        // same ones leaves every caller as it is.
        if (!ParamsDiffer(p, t)) return;
        for (int i = 0; i < t.UseIn().Count(); ++i) {
            TDbObj* user = t.UseIn()[i]->Obj;
            // Only calling procedures are handled here; functions and triggers are left to step A.
            if (!user || user->CollectionKind() != dboProcedure) continue;
            // Looked up by key, so that the object changed is the one in the target's own list.
            auto* x = static_cast<TPrcData*>(T.Prc.Find(user->ObjKeyDef()));
            // A caller the master does not have is passed over, as there would be no body to
            // restore it from.
            if (!x || !M.GetProcedure(x->ObjName) || x->Body == x->EmptyBody()) continue;
            Comment(exec, "empty dependent procedure body");
            Comment(exec, "Clear: " + x->ObjName + " for: " + p.ObjName);
            Emptied(*x);
        }
    }

    // Prepares what the new body refers to: views and tables not yet created are created, and
    // called procedures with other parameters are altered first. Only direct callees are altered
    // here, not the procedures those call in turn.
    void ProvideUsedObjects(TPrcData& p) {
        for (int i = 0; i < p.UseOf().Count(); ++i) {
            TDependObj* L = p.UseOf()[i];
            TDbObj* used = L->Obj;
            if (!L->Active || !used) continue;
            const TDbObject kind = used->CollectionKind();
            if ((kind == dboView || kind == dboTable) && !used->ObjCreated()) {
                used->CreateDependDef();
            } else if (kind == dboProcedure) {
                auto* r = static_cast<TPrcData*>(used);
                TPrcData* tr = T.GetProcedure(r->ObjName);
                if (tr && ParamsDiffer(*r, *tr) && tr->CurrentDefinition != r->CurrentDefinition) {
                    Statement(*r, r->AlterDef(), odbAlter);
                    // Recording the new text keeps the next caller of the same procedure from
                    // altering it again, although its parameter lists still differ.
                    tr->CurrentDefinition = r->CurrentDefinition;
                }
            }
        }
    }

    // The target takes each description written, so that the second run of
    // the pass finds nothing left to describe.
    void DescribeDifferences(TPrcData& p, TPrcData& t) {
        if (p.Description != t.Description) {
            exec->AddDescription(&p);
            t.Description = p.Description;
        }
        auto describeList = [&](const TNamedList<TFldData>& mine, TNamedList<TFldData>& theirs) {
            // Parameters are matched by name. One that is new in the master finds no partner and
            // is skipped, having been described when the procedure was altered. A description that
            // became empty counts as a difference and is written.
            for (auto& f : mine)
                if (TFldData* g = theirs.Find(f.Key); g && g->Description != f.Obj->Description) {
                    exec->AddDescription(f.Obj.get());
                    g->Description = f.Obj->Description;
                }
        };
        describeList(p.Params, t.Params);
        describeList(p.Returns, t.Returns);
    }

    // D. Bodies emptied or created empty and not yet written back.
    void RestoreBodies() {
        for (auto& e : M.Prc) {
            TPrcData* p = AsProc(e.Obj.get());
            if (p->CompExclude || !p->RestoreBody()) continue;
            TPrcData* t = Twin(p);
            // A flagged procedure may have received its final text in an earlier step; then there
            // is nothing to restore.
            if (t && p->Def() == t->CurrentDefinition) continue;
            Comment(exec, "Restore proc. body: " + p->ObjName);
            Statement(*p, p->AlterDef(), odbRestore);
            // The database holds the real body now; a later run of the pass
            // must not write it again.
            if (t) t->CurrentDefinition = p->Def();
            // A new procedure has no counterpart to record the text on, so clearing this flag is
            // all that stops a later run from writing its body again.
            p->SetRestoreBody(false);
            if (describe) p->AddParamDescriptions();
        }
    }

    // The context and both collections are held by reference, so an instance must not outlive the
    // comparison it was made for.
    TCompareContext& c;
    TScriptHolder* exec;
    TCustomObjs& M;
    TCustomObjs& T;
    bool describe;
};

}  // namespace

// Works in two rounds over target procedures without a counterpart: the first empties those that
// still use something, the second drops them. If A and B call each other, neither could go first
// with its body in place; once both are empty, the order no longer matters.
void TPrcData::DropProcedures(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    TOnce emptied(exec, "Alter Procedure (Before Drop)...");
    for (auto& e : c.TObjs()->Prc) {
        TPrcData* t = AsProc(e.Obj.get());
        if (t->CompExclude || t->RefObj() || !HasActiveLink(t->UseOf())) continue;
        // An empty body uses nothing, so what it used can go before it does.
        if (Trim(t->CurrentDefinition) != Trim(t->EmptyDef())) {
            emptied.Write();
            t->AssignEmptyBody(true);
        }
        // Switched off even when the body was empty already, so this procedure no longer counts as
        // a user of those objects.
        for (auto& u : t->UseOf()) u.Obj->Active = false;
    }
    if (emptied.Done()) exec->AddComment(CRLF);

    TOnce dropped(exec, "Drop Procedure...");
    for (auto& e : c.TObjs()->Prc) {
        TPrcData* t = AsProc(e.Obj.get());
        // Dropping one procedure may take others with it, so each is checked again when its turn
        // comes.
        if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        dropped.Write();
        t->DropDependDef();
    }
    if (dropped.Done()) exec->AddComment(CRLF);
}

void TPrcData::CreateProcedures(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    TOnce heading(exec, "Create Procedure...");
    for (auto& e : c.MObjs()->Prc) {
        TPrcData* p = AsProc(e.Obj.get());
        // Procedures with a counterpart belong to the alteration pass.
        if (p->CompExclude || p->RefObj() || p->ObjCreated()) continue;
        heading.Write();
        // Empty first: the real body may call procedures created after it.
        exec->Add(p->EmptyDef(), stProcedure, p->ObjFullName(), dboProcedure, odbEmptyCreate, "", "");
        // Hands the procedure over to RestoreBodies, which writes the real body once all the new
        // procedures exist.
        p->SetRestoreBody(true);
        p->SetObjCreated(true);
        if (describe) {
            if (!p->Description.empty()) exec->AddDescription(p);
            p->AddParamDescriptions();
        }
    }
    if (heading.Done()) exec->AddComment(CRLF);
}

void TPrcData::AlterProcedures(TCompareContext& c) { TProcedureAlteration(c).Run(); }

void TPrcData::AlterProceduresAndCreateDefaults(TCompareContext& c) {
    AlterProcedures(c);
    const TCmpObjSetType objs = c.CompareObjects();
    // One of the four constraint kinds being compared is enough. The defaults come after the
    // procedures have been altered.
    if (objs.Contains(coPrimaryKey) || objs.Contains(coForeignKey) || objs.Contains(coUnique) || objs.Contains(coCheck))
        TCtrData::CreateDefaults(c);
}

}  // namespace dbc
