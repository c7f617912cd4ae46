/*
 * Writes the ALTER DATABASE statements for properties of the database itself: linger time, default
 * SQL security and publication. A structure holds its database object in Dbs under a fixed name,
 * made on demand by Of and removed by DropIfDefault once nothing is set, so a missing object means
 * defaults throughout. Def joins the set properties into one statement, while the two comparison
 * passes read both sides, treat a missing one as defaults and write a statement for each
 * difference.
 */
#include "engine/kinds/DbsData.h"

#include <vector>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/TblData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

namespace {

const char* const kAlterDatabase = "ALTER DATABASE ";

std::string LingerClause(int linger) { return "SET LINGER TO " + IntToStr(linger); }
std::string DefaultSecurityClause(const std::string& security) { return "SET DEFAULT SQL SECURITY " + security; }
std::string ActiveClause(bool active) { return active ? "ENABLE PUBLICATION" : "DISABLE PUBLICATION"; }
std::string AutoEnableClause(bool autoEnable) {
    return autoEnable ? "INCLUDE ALL TO PUBLICATION" : "EXCLUDE ALL FROM PUBLICATION";
}

// The database object on each side of a comparison, null where it has none;
// false when either side is left out of it.
bool BothSides(TCompareContext& c, TDbsData*& m, TDbsData*& t) {
    // Of looks for the entry by name before it adds one, so the first entry is the database
    // object.
    auto first = [](TCustomObjs* objs) -> TDbsData* {
        return objs && !objs->Dbs.Empty() ? static_cast<TDbsData*>(objs->Dbs[0]) : nullptr;
    };
    m = first(c.MObjs());
    t = first(c.TObjs());
    return !((m && m->CompExclude) || (t && t->CompExclude));
}

void WriteDatabaseTexts(TCompareContext& c, const std::vector<std::string>& texts) {
    // Without a difference not even the heading comment is written.
    if (texts.empty()) return;
    TScriptHolder* exec = c.SQLExec();
    exec->AddComment("/* Alter database... */");
    for (const std::string& text : texts) exec->Add(text, stStatement, "DATABASE", dboDatabase, odbAlter, "", "");
    exec->AddComment(CRLF);
}

}  // namespace

TDbsData::TDbsData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    SetObjType(dboDatabase);
    // One per structure: the name pairs the master's with the target's.
    ObjName = "DATABASE";
}

// The object belongs to the list in objs. DropIfDefault clears that list, so a reference must not
// be kept past that call.
TDbsData& TDbsData::Of(TCustomObjs& objs) {
    if (TDbObj* held = objs.Dbs.Find("DATABASE")) return static_cast<TDbsData&>(*held);
    std::unique_ptr<TDbObj> made = std::make_unique<TDbsData>(&objs);
    auto& d = static_cast<TDbsData&>(*made);
    // Straight into its list: name masks select objects in the database, and
    // the database is none of them.
    objs.Dbs.Add(d.ObjName, std::move(made));
    return d;
}

const TDbsData* TDbsData::Find(const TCustomObjs* objs) {
    return objs && !objs->Dbs.Empty() ? static_cast<const TDbsData*>(objs->Dbs[0]) : nullptr;
}

bool TDbsData::AutoEnablesPublication(const TCustomObjs* objs) {
    const TDbsData* d = Find(objs);
    return d && d->PublicationAutoEnable;
}

bool TDbsData::AtDefaults() const {
    // A property added to the class has to be tested here too, or DropIfDefault would throw away
    // an object that still carries it.
    return Linger == 0 && SqlSecurity.empty() && !PublicationActive && !PublicationAutoEnable;
}

void TDbsData::DropIfDefault(TCustomObjs& objs) {
    if (const TDbsData* d = Find(&objs); d && d->AtDefaults()) objs.Dbs.Clear();
}

std::string TDbsData::Def() const {
    std::vector<std::string> clauses;
    if (Linger > 0) clauses.push_back(LingerClause(Linger));
    if (!SqlSecurity.empty()) clauses.push_back(DefaultSecurityClause(SqlSecurity));
    if (PublicationActive) clauses.push_back(ActiveClause(true));
    // Before any table is created: each then joins the publication unless
    // its own statement says otherwise.
    if (PublicationAutoEnable) clauses.push_back(AutoEnableClause(true));
    std::string s;
    // The first clause gets the ALTER DATABASE prefix and later ones a space: linger 30 with
    // publication active gives ALTER DATABASE SET LINGER TO 30 ENABLE PUBLICATION.
    for (const std::string& clause : clauses) s += (s.empty() ? kAlterDatabase : " ") + clause;
    return s;
}

std::string TDbsData::SqlSecurityDef(const std::string& security) {
    return kAlterDatabase + DefaultSecurityClause(security);
}

std::string TDbsData::PublicationActiveDef(bool active) { return kAlterDatabase + ActiveClause(active); }

std::string TDbsData::PublicationAutoEnableDef(bool autoEnable) {
    return kAlterDatabase + AutoEnableClause(autoEnable);
}

std::string TDbsData::DropDef() const { return "ALTER DATABASE DROP LINGER"; }

void TDbsData::AlterDatabase(TCompareContext& c) {
    // Older servers have none of these properties, and no statement for them.
    if (c.DatabaseType() != dbInterBase || !HasDatabaseProperties(c.IBServerOptions().SQLServerVersion)) return;
    TDbsData *m, *t;
    if (!BothSides(c, m, t)) return;
    std::vector<std::string> texts;
    const int wanted = m ? m->Linger : 0;
    // When the wanted value is 0 and the sides differ, the target must have a linger set, so t is
    // not null where DropDef is called. Master 0 against target 60 gives DROP LINGER; master 30
    // gives SET LINGER TO 30.
    if (wanted != (t ? t->Linger : 0)) texts.push_back(wanted > 0 ? kAlterDatabase + LingerClause(wanted) : t->DropDef());
    const std::string security = m ? m->SqlSecurity.str() : std::string();
    // An empty value means the server's default, which the statement has to name: master empty
    // against target DEFINER writes INVOKER.
    if (security != (t ? t->SqlSecurity.str() : std::string()))
        texts.push_back(SqlSecurityDef(security.empty() ? "INVOKER" : security));
    WriteDatabaseTexts(c, texts);
}

void TDbsData::AlterPublication(TCompareContext& c) {
    if (c.DatabaseType() != dbInterBase || !HasPublications(c.IBServerOptions().SQLServerVersion)) return;
    TDbsData *m, *t;
    if (!BothSides(c, m, t)) return;
    std::vector<std::string> texts;
    const bool active = m && m->PublicationActive;
    if (active != (t && t->PublicationActive)) texts.push_back(PublicationActiveDef(active));
    const bool autoEnable = m && m->PublicationAutoEnable;
    const bool autoEnableBefore = t && t->PublicationAutoEnable;
    if (autoEnable != autoEnableBefore) texts.push_back(PublicationAutoEnableDef(autoEnable));
    WriteDatabaseTexts(c, texts);
    // Runs even when the database itself gets no statement. It is handed the target's setting from
    // before this pass, and the new one just when a statement above changes it.
    TTblData::AlterPublications(c, autoEnableBefore,
                                autoEnable != autoEnableBefore ? std::optional<bool>(autoEnable) : std::nullopt);
}

}  // namespace dbc
