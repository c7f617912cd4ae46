#include "engine/kinds/DbsData.h"

#include <vector>

#include "engine/core/TextHelpers.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

TDbsData::TDbsData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    SetObjType(dboDatabase);
    // One per structure: the name pairs the master's with the target's.
    ObjName = "DATABASE";
}

TDbsData& TDbsData::Of(TCustomObjs& objs) {
    if (TDbObj* held = objs.Dbs.Find("DATABASE")) return static_cast<TDbsData&>(*held);
    std::unique_ptr<TDbObj> made = std::make_unique<TDbsData>(&objs);
    auto& d = static_cast<TDbsData&>(*made);
    // Straight into its list: name masks select objects in the database, and
    // the database is none of them.
    objs.Dbs.Add(d.ObjName, std::move(made));
    return d;
}

std::string TDbsData::Def() const { return Linger > 0 ? "ALTER DATABASE SET LINGER TO " + IntToStr(Linger) : ""; }

std::string TDbsData::SqlSecurityDef(const std::string& security) {
    return "ALTER DATABASE SET DEFAULT SQL SECURITY " + security;
}

std::string TDbsData::DropDef() const { return "ALTER DATABASE DROP LINGER"; }

void TDbsData::AlterDatabase(TCompareContext& c) {
    // Older servers have none of these properties, and no statement for them.
    if (c.DatabaseType() != dbInterBase || !HasDatabaseProperties(c.IBServerOptions().SQLServerVersion)) return;
    auto first = [](TCustomObjs* objs) -> TDbsData* {
        return objs && !objs->Dbs.Empty() ? static_cast<TDbsData*>(objs->Dbs[0]) : nullptr;
    };
    TDbsData* m = first(c.MObjs());
    TDbsData* t = first(c.TObjs());
    if ((m && m->CompExclude) || (t && t->CompExclude)) return;
    std::vector<std::string> texts;
    const int wanted = m ? m->Linger : 0;
    if (wanted != (t ? t->Linger : 0)) texts.push_back(wanted > 0 ? m->Def() : t->DropDef());
    const std::string security = m ? m->SqlSecurity : std::string();
    if (security != (t ? t->SqlSecurity : std::string()))
        texts.push_back(SqlSecurityDef(security.empty() ? "INVOKER" : security));
    if (texts.empty()) return;
    TScriptHolder* exec = c.SQLExec();
    exec->AddComment("/* Alter database... */");
    for (const std::string& text : texts) exec->Add(text, stStatement, "DATABASE", dboDatabase, odbAlter, "", "");
    exec->AddComment(CRLF);
}

}  // namespace dbc
