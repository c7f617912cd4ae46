/*
 * Writes the script statements that bring the target's exceptions in line with the master's. Three
 * passes split the exceptions by name: those only the target has are dropped, those only the
 * master has are created, and those on both sides are altered where they differ. The passes share
 * no state beyond the compare context and the objects' created flags.
 */
#include "engine/kinds/ExcData.h"

#include "engine/core/TextHelpers.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

// Also the comparison key of AlterExceptions: whatever is added to this text counts as a
// difference there.
std::string TExcData::Def() const { return "CREATE EXCEPTION " + QuoteIdent(ObjName) + " " + QuoteLiteral(Msg); }

std::string TExcData::AlterDef() const { return "ALTER EXCEPTION " + QuoteIdent(ObjName) + " " + QuoteLiteral(Msg); }

// ---- Comparison passes ----------------------------------------------------

void TExcData::DropExceptions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const TObjList& master = c.MObjs()->Exc;
    bool any = false;
    for (auto& e : c.TObjs()->Exc) {
        TDbObj* t = e.Obj.get();
        // An exception no longer marked as created is passed over, so it is not dropped twice.
        if (t->CompExclude || master.Contains(t->ObjName) || !t->ObjCreated()) continue;
        // The heading waits for the first real drop, so a pass without differences writes nothing.
        if (!any) exec->AddComment("/* Drop Exception... */");
        any = true;
        // Procedures and triggers that raise it are emptied first.
        t->DropDependDef();
    }
    if (any) exec->AddComment(CRLF);
}

void TExcData::CreateExceptions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    const TObjList& target = c.TObjs()->Exc;
    bool any = false;
    for (auto& e : c.MObjs()->Exc) {
        TDbObj* m = e.Obj.get();
        if (m->CompExclude || target.Contains(m->ObjName)) continue;
        if (!any) exec->AddComment("/* Create Exception... */");
        any = true;
        exec->Add(m->Def(), stStatement, m->ObjName, dboException, odbCreate, "", "");
        m->SetObjCreated(true);
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

void TExcData::AlterExceptions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    const TObjList& target = c.TObjs()->Exc;
    bool any = false;
    for (auto& e : c.MObjs()->Exc) {
        TDbObj* m = e.Obj.get();
        TDbObj* t = target.Find(m->ObjName);
        if (m->CompExclude || !t) continue;
        // The names already match, so a message 'Too low' against 'Too high' gives one ALTER
        // EXCEPTION.
        if (m->Def() != t->Def()) {
            if (!any) exec->AddComment("/* Alter Exception... */");
            any = true;
            exec->Add(m->AlterDef(), stStatement, m->ObjName, dboException, odbAlter, "", "");
        }
        // Checked apart from the message: a description may differ alone, and an empty one in the
        // master counts too.
        if (describe && m->Description != t->Description) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

}  // namespace dbc
