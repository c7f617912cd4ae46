#include "engine/kinds/GnrData.h"

#include "engine/core/TextHelpers.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

std::string TGnrData::Def() const { return "CREATE GENERATOR " + QuoteIdent(ObjName); }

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
    if (c.CompareObjects().Contains(coDescription))
        for (auto& e : c.MObjs()->Gnr) {
            TDbObj* m = e.Obj.get();
            if (!m->CompExclude && m->RefObj() && m->Description != m->RefObj()->Description)
                exec->AddDescription(m);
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
