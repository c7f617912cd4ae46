/*
 * Writes the SQL of stored functions and runs the passes that bring the target's functions to the
 * master's. The definitions, full or emptied, share one builder, so two functions can be compared
 * as text. The passes walk a list that also holds external functions and skip those. Bodies are
 * emptied or created empty first and written in full by AlterFunctions, which therefore has to run
 * after AlterSignatures and CreateFunctions. Between passes, RestoreBody, ObjCreated and the
 * target's CurrentDefinition carry what the script has done so far.
 */
#include "engine/kinds/FncData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/UdfData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

TFncData::TFncData(TCustomObjs* aObjs) : TRoutineData(aObjs), fRtnFld(std::make_unique<TFldData>(aObjs)) {
    SetObjType(dboFunction);
    fRtnFld->SetParamKind();
    // A back pointer that owns nothing: the result field is held by this function and goes with
    // it.
    fRtnFld->OwnObj = this;
}

TFncData::~TFncData() = default;

// Without parameters no parentheses are written, so the text starts at the line break before
// RETURNS. AlterSignatures compares this text, so whatever changes it counts as a new signature.
std::string TFncData::SignatureDef() const {
    std::string s;
    if (!Params.Empty()) s += "(" + ColumnDefList(Params) + ")";
    return s + CRLF + "RETURNS " + fRtnFld->ColumnDef(true);
}

std::string TFncData::Head(const char* verb, const std::string& body) const {
    return std::string(verb) + " FUNCTION " + QuoteIdent(ObjName) + SignatureDef() +
           (Deterministic ? " DETERMINISTIC" : "") + SqlSecurityClause() + CRLF + "AS" + CRLF + body;
}

// The body stands here without its Margins, which CreateDef and AlterDef put around it.
// AlterFunctions compares this form, so margins alone never make a function differ.
std::string TFncData::Def() const { return Head("CREATE", Body); }

std::string TFncData::CreateDef() {
    // The inherited text serves only as a switch: when it is empty nothing is created, otherwise
    // it is discarded for the function's own form.
    return TDbObj::CreateDef().empty() ? std::string() : Head("CREATE", Margins.Around(Body));
}

std::string TFncData::AlterDef() const { return Head("ALTER", Margins.Around(Body)); }

std::string TFncData::DropDef() const { return CompExclude ? std::string() : "DROP FUNCTION " + QuoteIdent(ObjName); }

// The comment form of the functions' system table names external functions.
std::string TFncData::DescriptionDef() const {
    if (CompExclude || !CompareObjects().Contains(coDescription) || UpdateDescriptionMode() != udComment)
        return TDbObj::DescriptionDef();
    return "COMMENT ON FUNCTION " + QuoteIdent(ObjName) + " IS" + CRLF + QuoteLiteral(Description);
}

std::string TFncData::EmptyDef() const { return CompExclude ? std::string() : Head("CREATE", EmptyBody()); }

// Emptying the body does not free a function whose result or arguments take their type from a
// table: the signature still names it.
bool TFncData::EmptyDefReadsTables() const {
    if (!fRtnFld->Extras().TypeOfTbl.empty()) return true;
    for (const auto& p : Params)
        if (!p.Obj->Extras().TypeOfTbl.empty()) return true;
    return false;
}

// Unlike EmptyDef this does not look at CompExclude, so the caller has to check it first, as
// AlterSignatures does.
std::string TFncData::AlterEmptyDef() const { return Head("ALTER", EmptyBody()); }

void TFncData::AddCreateStatement() {
    AddStatement(CreateDef(), stProcedure, ObjName, dboFunction, odbCreate);
    if (!CompareObjects().Contains(coDescription)) return;
    if (!Description.empty()) AddDescription(this);
    AddParamDescriptions();
}

void TFncData::AddParamDescriptions() {
    for (auto& p : Params)
        if (!p.Obj->Description.empty()) AddDescription(p.Obj.get());
}

std::vector<const TDbObj*> TFncData::DescribedParts() const {
    std::vector<const TDbObj*> parts;
    for (auto& p : Params) parts.push_back(p.Obj.get());
    return parts;
}

// ---- Comparison passes ----------------------------------------------------

namespace {

// Gives null for an external function and for a null pointer, so a missing counterpart can be
// passed straight in.
TFncData* AsFnc(TDbObj* o) { return dynamic_cast<TFncData*>(o); }

void Comment(TScriptHolder* exec, const std::string& words) { exec->AddComment("/* " + words + " */"); }

void Statement(TScriptHolder* exec, const TFncData& f, const std::string& text, TDbOperation op) {
    exec->Add(text, stProcedure, f.ObjName, dboFunction, op, "", "");
}

bool HasActiveLink(const TDependList& links) {
    for (const auto& e : links)
        if (e.Obj->Active) return true;
    return false;
}

}  // namespace

// Works in two rounds: every function the master lacks is emptied before the first one is dropped,
// so functions that call each other no longer stand in each other's way.
void TFncData::DropFunctions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    bool heading = false;
    for (auto& e : c.TObjs()->Udf) {
        TFncData* t = AsFnc(e.Obj.get());
        if (!t || t->CompExclude || t->RefObj() || !HasActiveLink(t->UseOf())) continue;
        // An empty body uses nothing, so what it used can go before it does.
        if (Trim(t->CurrentDefinition) != Trim(t->EmptyDef())) {
            if (!heading) Comment(exec, "Alter Function (Before Drop)...");
            heading = true;
            t->AssignEmptyBody(true);
        }
        // Also done for a function that was already empty, whose links would otherwise still count
        // as active.
        for (auto& u : t->UseOf()) u.Obj->Active = false;
    }
    heading = false;
    for (auto& e : c.TObjs()->Udf) {
        TFncData* t = AsFnc(e.Obj.get());
        // ObjCreated is false once the function is gone from the database, which keeps it from
        // being dropped twice.
        if (!t || t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        if (!heading) Comment(exec, "Drop Function...");
        heading = true;
        t->DropDependDef();
    }
}

void TFncData::AlterSignatures(TCompareContext& c) {
    // Computed columns, checks and views are written by the passes that
    // follow, against the functions as they are then: a function whose
    // arguments or result change takes them now, with a body that uses nothing
    // (what the real one reads may not exist yet), after what calls it has been
    // emptied or dropped so that it recompiles against the new ones.
    TScriptHolder* exec = c.SQLExec();
    for (auto& e : c.MObjs()->Udf) {
        TFncData* m = AsFnc(e.Obj.get());
        TFncData* t = m ? AsFnc(m->RefObj()) : nullptr;
        if (!t || m->CompExclude || m->SignatureDef() == t->SignatureDef()) continue;
        // With no users on either side nothing has to be released, and AlterFunctions makes the
        // change in one statement.
        if (m->UseIn().Empty() && t->UseIn().Empty()) continue;
        Comment(exec, "Alter empty function " + m->ObjName + " with new arguments");
        TUdfData::ReleaseUsersForRedeclare(*t, c);
        Statement(exec, *m, m->AlterEmptyDef(), odbEmpty);
        t->Body = t->EmptyBody();
        // Kept in the CREATE form because AlterFunctions compares it with Def. If the master's
        // body is BEGIN RETURN 1; END, the recorded BEGIN RETURN NULL; END differs and the real
        // body gets written.
        t->CurrentDefinition = m->EmptyDef();
        m->SetRestoreBody(true);
        if (c.CompareObjects().Contains(coDescription)) m->AddParamDescriptions();
    }
}

void TFncData::CreateFunctions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool heading = false;
    for (auto& e : c.MObjs()->Udf) {
        TFncData* m = AsFnc(e.Obj.get());
        if (!m || m->CompExclude || m->RefObj() || m->ObjCreated()) continue;
        if (!heading) Comment(exec, "Create Function...");
        heading = true;
        // Empty first: the real body may call routines created after it.
        Statement(exec, *m, m->EmptyDef(), odbEmptyCreate);
        // A new function has no counterpart to compare with, so this flag alone makes
        // AlterFunctions write its body.
        m->SetRestoreBody(true);
        m->SetObjCreated(true);
        if (describe) {
            if (!m->Description.empty()) exec->AddDescription(m);
            m->AddParamDescriptions();
        }
    }
}

void TFncData::AlterFunctions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    for (auto& e : c.MObjs()->Udf) {
        TFncData* m = AsFnc(e.Obj.get());
        if (!m || m->CompExclude) continue;
        TFncData* t = AsFnc(m->RefObj());
        const bool changed = t ? m->Def() != t->CurrentDefinition : m->RestoreBody();
        if (changed) {
            Comment(exec, (m->RestoreBody() ? "Restore function body: " : "Alter function: ") + m->ObjName);
            // The flag picks both the heading and the operation, so it is cleared only after this
            // statement.
            Statement(exec, *m, m->AlterDef(), m->RestoreBody() ? odbRestore : odbAlter);
            if (t) t->CurrentDefinition = m->Def();
            m->SetRestoreBody(false);
            // Altering a function writes its arguments anew.
            if (describe) {
                m->AddParamDescriptions();
                // Recorded so that the loop below does not send the same descriptions again.
                if (t)
                    for (auto& p : m->Params)
                        if (TFldData* g = t->Params.Find(p.Key)) g->Description = p.Obj->Description;
            }
        }
        // A function without a counterpart got its own description when it was created.
        if (!t || !describe) continue;
        if (m->Description != t->Description) {
            exec->AddDescription(m);
            t->Description = m->Description;
        }
        // Unlike AddParamDescriptions, this passes on an empty description too when the target
        // still has one.
        for (auto& p : m->Params)
            if (TFldData* g = t->Params.Find(p.Key); g && g->Description != p.Obj->Description) {
                exec->AddDescription(p.Obj.get());
                g->Description = p.Obj->Description;
            }
    }
}

}  // namespace dbc
