/*
 * Writes the SQL text for roles and the script steps that bring a target database's roles in line
 * with the master's. The static passes walk the master's or the target's role list, find the
 * paired object through RefObj, and pass the statements to the script holder. Creating and
 * dropping both follow the kUserKinds table, while altering covers plain roles alone. The
 * ObjCreated marks tell the passes which paired roles still need a statement and which target
 * roles are still there to drop.
 */
#include "engine/kinds/RolData.h"

#include <algorithm>
#include <iterator>

#include "engine/core/TextHelpers.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

std::string TRolData::ObjKeyDef() const {
    switch (UserType) {
        case usrLgn: return "Login: " + ObjName;
        case usrUsr: return "User: " + ObjName;
        default: return "Role: " + ObjName;
    }
}

// Sorting comes first because unique removes equal neighbours only: B, A, B becomes A, B, B and
// then A, B. AlterRoles compares these vectors element by element, so an unsorted list would read
// as a difference.
void TRolData::SetSystemPrivileges(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    SystemPrivileges = std::move(names);
}

namespace {

std::string SetSystemPrivilegesClause(const std::vector<std::string>& names) {
    return " SET SYSTEM PRIVILEGES TO " + JoinLines(names, ", ");
}

}  // namespace

std::string TRolData::Def() const {
    std::string s;
    if (!OwnName.empty()) s = "/* Role: " + ObjName + ", Owner: " + OwnName + " */" + CRLF;
    s += "CREATE ROLE " + QuoteIdent(ObjName);
    if (!SystemPrivileges.empty()) s += SetSystemPrivilegesClause(SystemPrivileges);
    return s;
}

// SET replaces the whole set; an empty one is said by DROP.
std::string TRolData::AlterDef() const {
    const std::string s = "ALTER ROLE " + QuoteIdent(ObjName);
    if (SystemPrivileges.empty()) return s + " DROP SYSTEM PRIVILEGES";
    return s + SetSystemPrivilegesClause(SystemPrivileges);
}

std::string TRolData::DropDef() const { return "DROP ROLE " + QuoteIdent(ObjName); }

// ---- Comparison passes ----------------------------------------------------

namespace {

// The cast is unchecked, so it is meant for entries of the Rol lists and their counterparts. A
// null counterpart stays null and can still be tested.
TRolData* AsRole(TDbObj* o) { return static_cast<TRolData*>(o); }

struct TUserKind {
    TUserType type;
    const char* createHeading;
    const char* dropHeading;
};

// Creation order; dropping runs the other way round, so that users go before
// the logins they belong to.
const TUserKind kUserKinds[] = {
    {usrRol, "/* Creating roles */", "/* Dropping roles */"},
    {usrLgn, "/* Creating logins */", "/* Dropping logins */"},
    {usrUsr, "/* Creating users */", "/* Dropping users */"},
};

}  // namespace

void TRolData::CreateRoles(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    for (const TUserKind& kind : kUserKinds) {
        bool any = false;
        for (auto& e : c.MObjs()->Rol) {
            TRolData* m = AsRole(e.Obj.get());
            if (m->CompExclude || m->UserType != kind.type) continue;
            // A paired role is passed over once it is marked created; one without a counterpart is
            // created whatever its mark.
            if (m->RefObj() && m->ObjCreated()) continue;
            if (!any) exec->AddComment(kind.createHeading);
            any = true;
            exec->Add(m->CreateDef(), stStatement, m->ObjName, dboRole, odbCreate, "", "");
            m->SetObjCreated(true);
            if (describe && !m->Description.empty()) exec->AddDescription(m);
        }
        if (any) exec->AddComment(CRLF);
    }
    // Paired roles that were already there got no statement above, so their changed descriptions
    // are written here. The test is inequality, so a description emptied in the master counts as a
    // change too.
    if (!describe) return;
    for (auto& e : c.MObjs()->Rol) {
        TRolData* m = AsRole(e.Obj.get());
        if (m->CompExclude || m->UserType != usrRol) continue;
        if (TDbObj* t = m->RefObj(); t && t->Description != m->Description) exec->AddDescription(m);
    }
}

void TRolData::AlterRoles(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    bool any = false;
    for (auto& e : c.MObjs()->Rol) {
        TRolData* m = AsRole(e.Obj.get());
        const TRolData* t = AsRole(m->RefObj());
        // Master A, B against target A writes SET with both names; an empty master list against
        // target A writes DROP SYSTEM PRIVILEGES.
        if (m->CompExclude || m->UserType != usrRol || !t || t->SystemPrivileges == m->SystemPrivileges) continue;
        if (!any) exec->AddComment("/* Altering roles */");
        any = true;
        exec->Add(m->AlterDef(), stStatement, m->ObjName, dboRole, odbAlter, "", "");
    }
    if (any) exec->AddComment(CRLF);
}

void TRolData::DropRoles(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    // Logins and roles of these two servers are kept (other dialects).
    const bool usersOnly = c.DatabaseType() == dbMSSQL || c.DatabaseType() == dbSybaseASE;
    for (auto kind = std::rbegin(kUserKinds); kind != std::rend(kUserKinds); ++kind) {
        if (usersOnly && kind->type != usrUsr) continue;
        bool any = false;
        for (auto& e : c.TObjs()->Rol) {
            TRolData* t = AsRole(e.Obj.get());
            // A role goes when the master has no counterpart for it and it is still marked as
            // existing in the target.
            if (t->CompExclude || t->UserType != kind->type || t->RefObj() || !t->ObjCreated()) continue;
            if (!any) exec->AddComment(kind->dropHeading);
            any = true;
            t->DropDependDef();
        }
        if (any) exec->AddComment(CRLF);
    }
}

}  // namespace dbc
