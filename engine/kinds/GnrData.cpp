#include "engine/kinds/GnrData.h"

#include "engine/core/TextHelpers.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

// Only Firebird 3 databases keep a start value and a step other than 1
// (StartWith and IncrementBy stay empty for older ones, which write the plain
// form). The start value only shapes a generator being created: one that
// exists keeps its current value, which numbers the store's rows.
std::string TGnrData::Def() const {
    std::string s = "CREATE GENERATOR " + QuoteIdent(ObjName);
    if (!StartWith.empty()) s += " START WITH " + StartWith;
    if (!IncrementBy.empty()) s += " INCREMENT BY " + IncrementBy;
    return s;
}

std::string TGnrData::DropDef() const {
    TIBSQLServerVersionType v = Objs() ? Objs()->IBServerOptions().SQLServerVersion : st_FireBird_15;
    if (v >= st_FireBird_1x) return "DROP GENERATOR " + QuoteIdent(ObjName);
    // InterBase has no DROP GENERATOR: the row goes instead.
    return "/* Drop generator: " + QuoteIdent(ObjName) + " */" + CRLF +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuoteLiteral(ObjName);
}

// ---- Comparison passes ----------------------------------------------------

void TGnrData::CreateGenerators(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Gnr) {
        TDbObj* m = e.Obj.get();
        // A view that needed it may have created it already.
        if (m->CompExclude || m->RefObj() || m->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Create generator... */");
        any = true;
        exec->Add(m->CreateDef(), stStatement, m->ObjName, dboGenerator, odbCreate, "", "");
        m->SetObjCreated(true);
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

void TGnrData::DescribeAndDropGenerators(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    for (auto& e : c.MObjs()->Gnr) {
        auto* m = static_cast<TGnrData*>(e.Obj.get());
        auto* t = static_cast<TGnrData*>(m->RefObj());
        if (m->CompExclude || !t) continue;
        // The step changes in place; the current value stays.
        if (m->IncrementBy != t->IncrementBy)
            exec->Add("ALTER SEQUENCE " + m->QuoteIdent(m->ObjName) + " INCREMENT BY " +
                          (m->IncrementBy.empty() ? std::string("1") : m->IncrementBy),
                      stStatement, m->ObjName, dboGenerator, odbAlter, "", "");
        if (describe && m->Description != t->Description) exec->AddDescription(m);
    }
    bool any = false;
    for (auto& e : c.TObjs()->Gnr) {
        TDbObj* t = e.Obj.get();
        if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Drop generator... */");
        any = true;
        t->DropDependDef();
    }
    if (any) exec->AddComment(CRLF);
}

}  // namespace dbc
