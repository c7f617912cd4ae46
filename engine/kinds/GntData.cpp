#include "engine/kinds/GntData.h"

#include <algorithm>

#include "engine/core/TextHelpers.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

std::string TGntData::FldsSeq() const {
    if (Flds.empty()) return "";
    std::string s = " (";
    for (size_t i = 0; i < Flds.size(); ++i) {
        if (i) s += ", ";
        s += QuoteIdent(Flds[i]);
    }
    return s + ")";
}

std::string TGntData::ObjKeyDef() const { return UnquotedDef(); }

bool TGntData::MergeFrom(const TDbObj& other) {
    if (other.CollectionKind() != dboGrant) return false;
    const auto& N = static_cast<const TGntData&>(other);
    // One GRANT says one DDL privilege: two cannot be merged into one statement.
    if (!DdlKind.empty() || !N.DdlKind.empty()) return false;
    if (GntObjName != N.GntObjName || User != N.User || Option != N.Option || Default != N.Default) return false;
    // A generator may share its name with a table: USAGE on one and SELECT
    // on the other are two statements. A script names a view as a table.
    const auto relation = [](TDbObject k) { return k == dboTable || k == dboView; };
    if (GntObjType != N.GntObjType && !(relation(GntObjType) && relation(N.GntObjType))) return false;
    if (Flds.empty() && N.Flds.empty()) {
        Privilege += N.Privilege;
        return true;
    }
    if (Privilege == N.Privilege && !Flds.empty() && !N.Flds.empty()) {
        for (const std::string& f : N.Flds)
            if (std::find(Flds.begin(), Flds.end(), f) == Flds.end()) Flds.push_back(f);
        return true;
    }
    return false;
}

void TGntData::ReleaseFor(TDbObj&, TDependObj& L) {
    // Granted again by the grant pass once its object is back.
    SetObjCreated(false);
    L.Active = false;
}

static const std::pair<TGrantPrivilege, const char*> kTablePrivileges[] = {
    {gntDelete, "DELETE"},       {gntInsert, "INSERT"},
    {gntSelect, "SELECT"},       {gntUpdate, "UPDATE"},
    {gntReferences, "REFERENCES"}, {gntTruncateTable, "TRUNCATE TABLE"},
    {gntUpdateStatistics, "UPDATE STATISTICS"}, {gntDeleteStatistics, "DELETE STATISTICS"}};

static bool ExactlyTableFive(const TGrantPrivilegeSet& p) {
    return p == TGrantPrivilegeSet{gntInsert, gntUpdate, gntDelete, gntSelect, gntReferences};
}

static std::string Join(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += ", ";
        s += parts[i];
    }
    return s;
}

std::string TGntData::PrivilegeList() const {
    if (Privilege.Contains(gntAll)) return "ALL";
    std::vector<std::string> names;
    if (GntObjType == dboTable || GntObjType == dboView || GntObjType == dboUnknown) {
        if (ExactlyTableFive(Privilege)) return "ALL";
        for (const auto& [p, n] : kTablePrivileges)
            if (Privilege.Contains(p)) names.push_back(n);
    }
    if (Privilege.Contains(gntConnect)) names.push_back("CONNECT");
    if (Privilege.Contains(gntExecute)) names.push_back("EXECUTE");
    if (Privilege.Contains(gntUsage)) names.push_back("USAGE");
    return Join(names);
}

const std::vector<std::string>& TGntData::DdlKinds() {
    static const std::vector<std::string> kinds = {
        "DATABASE", "TABLE",     "VIEW", "PROCEDURE",     "FUNCTION",  "PACKAGE", "SEQUENCE",
        "DOMAIN",   "EXCEPTION", "ROLE", "CHARACTER SET", "COLLATION", "FILTER"};
    return kinds;
}

std::string TGntData::DdlKindOf(const std::string& words) {
    if (words == "GENERATOR") return "SEQUENCE";
    const auto& kinds = DdlKinds();
    return std::find(kinds.begin(), kinds.end(), words) != kinds.end() ? words : std::string();
}

// The privilege with its kind: CREATE TABLE, ALTER ANY TABLE, DROP DATABASE.
std::string TGntData::DdlPrivilege() const {
    // The database is one object: it is altered or dropped, never "any".
    const std::string any = DdlKind == "DATABASE" ? " " : " ANY ";
    if (Privilege.Contains(gntAlterAny)) return "ALTER" + any + DdlKind;
    if (Privilege.Contains(gntDropAny)) return "DROP" + any + DdlKind;
    return "CREATE " + DdlKind;
}

// The word that names the kind of a granted object in GRANT and REVOKE;
// relations need none.
static std::string ObjectWord(TDbObject kind) {
    switch (kind) {
        case dboProcedure: return "PROCEDURE ";
        case dboFunction: return "FUNCTION ";
        case dboPackage: return "PACKAGE ";
        case dboGenerator: return "SEQUENCE ";
        case dboException: return "EXCEPTION ";
        default: return "";
    }
}

std::string TGntData::Grantee() const {
    switch (GntUserType) {
        case dboProcedure: case dboFunction: case dboPackage: return ObjectWord(GntUserType) + QuoteIdent(User);
        case dboTrigger: return "TRIGGER " + QuoteIdent(User);
        case dboView: return "VIEW " + QuoteIdent(User);
        // A bare name is taken for a user while no role of that name exists:
        // a grant run before its role is created would go to a user.
        case dboRole: return "ROLE " + QuoteIdent(User);
        // A name of the server's own list, never quoted.
        case dboSystemPrivilege: return "SYSTEM PRIVILEGE " + User;
        default: return QuoteIdent(User);
    }
}

std::string TGntData::Def() const {
    if (GntObjType == dboRole) {
        std::string s = std::string("GRANT ") + (Default ? "DEFAULT " : "") + QuoteIdent(GntObjName);
        s += " TO " + Grantee();
        if (Option == 1) s += " WITH ADMIN OPTION";
        return s;
    }
    if (GntObjType == dboUnknown && !Body.empty()) return Body;
    if (!DdlKind.empty())
        return "GRANT " + DdlPrivilege() + " TO " + Grantee() + (Option == 1 ? " WITH GRANT OPTION" : "");
    std::string s = "GRANT " + PrivilegeList() + FldsSeq();
    if (!GntObjName.empty())
        s += " ON " + ObjectWord(GntObjType) + QuoteIdent(GntObjName);
    s += " TO " + Grantee();
    if (Option == 1) s += " WITH GRANT OPTION";
    return s;
}

std::string TGntData::DropDef() const {
    if (GntObjType == dboRole) return "REVOKE " + QuoteIdent(GntObjName) + " FROM " + Grantee();
    // Without GRANT OPTION FOR: that would revoke the option alone and leave
    // the privilege, which the master does not hold in that form either.
    if (!DdlKind.empty()) return "REVOKE " + DdlPrivilege() + " FROM " + Grantee();
    std::string s;
    if (Privilege.Contains(gntExecute)) {
        s = "EXECUTE ON " + (GntObjType == dboUnknown ? std::string("PROCEDURE ") : ObjectWord(GntObjType)) +
            QuoteIdent(GntObjName);
    } else if (Privilege.Contains(gntUsage)) {
        s = "USAGE ON " + ObjectWord(GntObjType) + QuoteIdent(GntObjName);
    } else {
        std::vector<std::string> names;
        if (GntObjType == dboTable && ExactlyTableFive(Privilege)) {
            names.push_back("ALL");
        } else {
            for (const auto& [p, n] : kTablePrivileges)
                if (Privilege.Contains(p)) names.push_back(n);
        }
        s = Join(names) + " ON " + QuoteIdent(GntObjName);
    }
    s += " FROM " + Grantee();
    if (Option == 1) s = "GRANT OPTION FOR " + s;
    return "REVOKE " + s;
}

// ---- Comparison pass -------------------------------------------------------

namespace {

TGntData* AsGrant(TDbObj* o) { return static_cast<TGntData*>(o); }

// A grant of a category left out of the comparison is neither revoked nor
// granted; an unclassified one always takes part.
bool Compared(const TGntData& g, const TCmpObjSetType& objs) {
    switch (g.CmpGrantType) {
        case coRoleGrant:
        case coUserGrant:
        case coObjGrant: return objs.Contains(g.CmpGrantType);
        default: return true;
    }
}

}  // namespace

void TGntData::RevokeAndGrant(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const TCmpObjSetType objs = c.CompareObjects();
    bool any = false;
    for (auto& e : c.TObjs()->Gnt) {
        TGntData* t = AsGrant(e.Obj.get());
        if (t->CompExclude || !Compared(*t, objs) || !t->ObjCreated()) continue;
        const std::string def = t->Def();
        if (t->RefObj() && t->RefObj()->Def() == def) continue;
        any = true;
        exec->AddComment("/* DROP: -- " + def + " */");
        exec->Add(t->DropDef(), stStatement, def, dboGrant, odbDrop, "", "");
        // Gone from the database: a counterpart that reads otherwise is granted below.
        t->SetObjCreated(false);
    }
    if (any) exec->AddComment(CRLF);

    any = false;
    for (auto& e : c.MObjs()->Gnt) {
        TGntData* m = AsGrant(e.Obj.get());
        if (m->CompExclude || !Compared(*m, objs)) continue;
        if (m->RefObj() && m->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Create(Add) Crant */");
        any = true;
        const std::string def = m->Def();
        exec->Add(m->CreateDef(), stStatement, def, dboGrant, odbCreate, "", "");
        m->SetObjCreated(true);
    }
    if (any) exec->AddComment(CRLF);
}

}  // namespace dbc
