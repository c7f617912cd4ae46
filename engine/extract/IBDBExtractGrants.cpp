// Readers of roles with their system privileges and of every privilege a
// grant statement can give: on relations and their columns, procedures,
// functions, packages, generators and exceptions, the DDL privileges and the
// role memberships.

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/TextHelpers.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "platform/db/DataSet.h"

namespace dbc {

namespace {

// Type codes of RDB$USER_PRIVILEGES (RDB$USER_TYPE, RDB$OBJECT_TYPE), alike
// from Firebird 2.5 to 5.
constexpr int kSysRelation = 0;
constexpr int kSysView = 1;
constexpr int kSysTrigger = 2;
constexpr int kSysProcedure = 5;
constexpr int kSysException = 7;
constexpr int kSysUser = 8;
constexpr int kSysDomain = 9;
constexpr int kSysRole = 13;
constexpr int kSysGenerator = 14;
constexpr int kSysFunction = 15;
constexpr int kSysPackage = 18;
constexpr int kSysPrivilege = 20;  // Firebird 4: a system privilege as grantee
int FirstDdlKindCode(int odsMajor) { return odsMajor >= 13 ? 21 : 20; }

// The kind words of a DDL privilege row, or empty for any other row.
std::string DdlKindOfRow(int objectType, const std::string& letter, int firstCode) {
    const auto& kinds = TGntData::DdlKinds();
    const int at = objectType - firstCode;
    if (at < 0 || at >= static_cast<int>(kinds.size())) return {};
    if (letter != "C" && letter != "L" && letter != "O") return {};
    return kinds[static_cast<size_t>(at)];
}

TGrantPrivilegeSet DdlPrivilegeOfLetter(char letter) {
    switch (letter) {
        case 'C': return {gntCreate};
        case 'L': return {gntAlterAny};
        default: return {gntDropAny};  // 'O'
    }
}

TDbObject SystemObjectKind(int code) {
    static const TDbObject kKinds[] = {
        dboTable, dboView,  dboTrigger, dboComputed, dboValidation, dboProcedure, dboExprIndex, dboException,
        dboUser,  dboField, dboIndex,   dboCount,    dboUserGroup,  dboRole,      dboGenerator, dboFunction,
        dboUnknown, dboUnknown, dboPackage, dboUnknown, dboSystemPrivilege};  // 16 blob filter, 17 collation
    if (code < 0 || code >= static_cast<int>(std::size(kKinds))) return dboUnknown;
    return kKinds[code];
}

TGrantPrivilegeSet PrivilegeOfLetter(char letter) {
    switch (letter) {
        case 'S': return {gntSelect};
        case 'I': return {gntInsert};
        case 'U': return {gntUpdate};
        case 'D': return {gntDelete};
        case 'X': return {gntExecute};
        case 'R': return {gntReferences};
        case 'G': return {gntUsage};
        default: return {};  // 'M': a role membership
    }
}

// The kinds of object whose owner holds privileges of his own on them, which
// are no grant: each with the condition that picks its rows and the system
// table that names its owner.
struct TOwnedKind {
    std::string Rows;        // condition on PRV
    const char* Table;
    const char* NameColumn;
    std::string Condition;   // further condition on OBJ, or empty
};

std::vector<TOwnedKind> OwnedKinds(int odsMajor) {
    std::vector<TOwnedKind> kinds = {
        // The relation is found by its name alone: the object type keeps out
        // a generator or exception of the same name. Firebird 2.5 gives
        // PUBLIC SELECT on three system tables whose security classes look
        // like those of user tables.
        {"PRV.RDB$OBJECT_TYPE IN (0, 1) AND PRV.RDB$PRIVILEGE <> 'M'", "RDB$RELATIONS", "RDB$RELATION_NAME",
         "OBJ.RDB$SECURITY_CLASS STARTING WITH 'SQL$' AND (OBJ.RDB$SYSTEM_FLAG = 0 OR OBJ.RDB$SYSTEM_FLAG IS NULL)"},
        // A packaged procedure is granted through its package; naming the
        // package (none) lets the lookup use the index of the procedures.
        {"PRV.RDB$OBJECT_TYPE = 5 AND PRV.RDB$PRIVILEGE = 'X'", "RDB$PROCEDURES", "RDB$PROCEDURE_NAME",
         odsMajor >= 12 ? "OBJ.RDB$PACKAGE_NAME IS NULL" : ""}};
    // Recorded from Firebird 3 on.
    if (odsMajor >= 12) {
        kinds.push_back({"PRV.RDB$OBJECT_TYPE = " + IntToStr(kSysException), "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", ""});
        kinds.push_back({"PRV.RDB$OBJECT_TYPE = " + IntToStr(kSysGenerator), "RDB$GENERATORS", "RDB$GENERATOR_NAME", ""});
        // A packaged function is granted through its package.
        kinds.push_back({"PRV.RDB$OBJECT_TYPE = " + IntToStr(kSysFunction), "RDB$FUNCTIONS", "RDB$FUNCTION_NAME",
                         "OBJ.RDB$PACKAGE_NAME IS NULL"});
        kinds.push_back({"PRV.RDB$OBJECT_TYPE = " + IntToStr(kSysPackage), "RDB$PACKAGES", "RDB$PACKAGE_NAME", ""});
    }
    return kinds;
}

// Rows the statements of a grant cannot stand for, taken as they are alike on
// both sides and never revoked or granted: privileges the server gave itself
// (no grantor; from Firebird 3 on, every user may read the system tables
// through grants to PUBLIC), and grantees a GRANT cannot name (user groups).
bool Writable(bool systemGrant, int userType, int objectType, bool ddl) {
    if (systemGrant) return false;
    switch (userType) {
        case kSysView:
        case kSysTrigger:
        case kSysProcedure:
        case kSysUser:
        case kSysRole:
        case kSysFunction:
        case kSysPackage:
        case kSysPrivilege: break;
        default: return false;
    }
    switch (objectType) {
        case kSysRelation:
        case kSysView:
        case kSysProcedure:
        case kSysException:
        case kSysRole:
        case kSysGenerator:
        case kSysFunction:
        case kSysPackage: return true;
        default: return ddl;
    }
}

}  // namespace

void TIBDBExtract::ExtractRoles() {
    if (!fRdbRoles) return;
    DoLogNextLine("Extracting roles...");
    std::vector<std::string> lines = {"Select R.* from RDB$Roles R"};
    if (fRdbRolSysFlag) lines.emplace_back("where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null)");
    lines.emplace_back("Order By R.Rdb$Role_Name");
    fQ->Close();
    fQ->SQL() = lines;
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$ROLE_NAME");
    db::TField* fOwner = fQ->FieldByName("RDB$OWNER_NAME");
    db::TField* fDescription = fRdbRolDescription ? fQ->FieldByName("RDB$DESCRIPTION") : nullptr;
    for (; !fQ->Eof(); fQ->Next()) {
        auto rol = std::make_unique<TRolData>(&Objs());
        rol->ObjName = SystemName(fName);
        rol->OwnName = SystemName(fOwner);
        if (fDescription) rol->Description = fDescription->AsString();
        if (ShowFullLog) DoLogNextLine("--- " + rol->ObjName);
        // The collection applies the name test.
        Objs().AddObj(std::move(rol));
        ProcessMessages();
    }
    ResetSharedQuery();
    if (HasSystemPrivileges(DatabaseGeneration())) ExtractRoleSystemPrivileges();
}

// The mask holds privilege n in bit n % 8 of byte n / 8; the server's own
// list of names decodes it, so a privilege a later server adds reads too.
void TIBDBExtract::ExtractRoleSystemPrivileges() {
    fQ->Close();
    fQ->SQL() = {"select R.RDB$ROLE_NAME, T.RDB$TYPE_NAME from RDB$ROLES R join RDB$TYPES T on",
                 " T.RDB$FIELD_NAME = 'RDB$SYSTEM_PRIVILEGES' and",
                 " bin_and(ascii_val(substring(R.RDB$SYSTEM_PRIVILEGES from T.RDB$TYPE / 8 + 1 for 1)),",
                 "         bin_shl(1, mod(T.RDB$TYPE, 8))) <> 0"};
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$ROLE_NAME");
    db::TField* fPrivilege = fQ->FieldByName("RDB$TYPE_NAME");
    std::unordered_map<std::string, std::vector<std::string>> held;
    for (; !fQ->Eof(); fQ->Next()) held[SystemName(fName)].push_back(SystemName(fPrivilege));
    ResetSharedQuery();
    for (auto& [name, privileges] : held)
        if (TRolData* rol = Objs().GetRole(name)) rol->SetSystemPrivileges(std::move(privileges));
}

std::unordered_map<std::string, std::string> TIBDBExtract::SystemPrivilegeNames() {
    std::unordered_map<std::string, std::string> names;
    if (!HasSystemPrivileges(DatabaseGeneration())) return names;
    fQ->Close();
    fQ->SQL() = {"select T.RDB$TYPE, T.RDB$TYPE_NAME from RDB$TYPES T",
                 " where T.RDB$FIELD_NAME = 'RDB$SYSTEM_PRIVILEGES'"};
    fQ->Open();
    db::TField* fNumber = fQ->FieldByName("RDB$TYPE");
    db::TField* fName = fQ->FieldByName("RDB$TYPE_NAME");
    for (; !fQ->Eof(); fQ->Next()) names[IntToStr(fNumber->AsInteger())] = SystemName(fName);
    ResetSharedQuery();
    return names;
}

// For each owned kind, the one owner of all its objects that a row may name,
// or empty when they have more than one (or none): that owner's rows are all
// his own, and are put aside before any of them is looked up.
std::vector<std::string> TIBDBExtract::SoleOwners(int odsMajor) {
    const std::vector<TOwnedKind> kinds = OwnedKinds(odsMajor);
    std::string sql = "SELECT ";
    for (size_t i = 0; i < kinds.size(); ++i) {
        const TOwnedKind& k = kinds[i];
        if (i > 0) sql += ", ";
        sql += std::string("(SELECT IIF(MIN(OBJ.RDB$OWNER_NAME) = MAX(OBJ.RDB$OWNER_NAME), MIN(OBJ.RDB$OWNER_NAME), "
                           "NULL) FROM ") +
               k.Table + " OBJ" + (k.Condition.empty() ? "" : " WHERE " + k.Condition) + ")";
    }
    sql += " FROM RDB$DATABASE";
    std::unique_ptr<TDBCQuery> q = NewQuery({sql});
    q->Open();
    std::vector<std::string> owners(kinds.size());
    for (size_t i = 0; i < kinds.size() && !q->Eof(); ++i)
        if (db::TField* f = q->Fields().Items(static_cast<int>(i)); !f->IsNull()) owners[i] = SystemName(f);
    q->Close();
    return owners;
}

// One pass over RDB$USER_PRIVILEGES, each kind of row kept by its own
// condition: a union of one select per kind read the table, which holds a
// row for every column of every table, once per kind. The owner of each kept
// row is looked up by its name through the object's index; a kind's sole
// owner (soleOwners, by the order of the owned kinds) is told from his rows
// without it. Every column has a domain of its own and its owner a USAGE row
// on it, which no kind takes: they are put aside before the kinds' tests.
std::vector<std::string> TIBDBExtract::GrantQuery(int odsMajor, const std::vector<std::string>& soleOwners) const {
    std::vector<std::string> lines = {" SELECT DISTINCT PRV.RDB$USER, PRV.RDB$GRANTOR, PRV.RDB$PRIVILEGE,",
                                      " PRV.RDB$GRANT_OPTION, PRV.RDB$RELATION_NAME, PRV.RDB$FIELD_NAME,",
                                      " PRV.RDB$USER_TYPE, PRV.RDB$OBJECT_TYPE, Cast(0 as integer) SRT",
                                      " FROM RDB$USER_PRIVILEGES PRV",
                                      " WHERE PRV.RDB$OBJECT_TYPE <> " + IntToStr(kSysDomain) + " AND ("};
    bool first = true;
    auto kind = [&](const std::vector<std::string>& condition) {
        lines.emplace_back(std::exchange(first, false) ? "  (" : "  OR (");
        lines.insert(lines.end(), condition.begin(), condition.end());
        lines.emplace_back("  )");
    };
    // Firebird 4 also makes roles members of roles.
    kind({"  PRV.RDB$OBJECT_TYPE = 13 AND ", "  PRV.RDB$USER_TYPE IN (8, 13) AND ", "  PRV.RDB$PRIVILEGE = 'M' "});
    const std::vector<TOwnedKind> kinds = OwnedKinds(odsMajor);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const TOwnedKind& k = kinds[i];
        const std::string& sole = i < soleOwners.size() ? soleOwners[i] : std::string();
        std::vector<std::string> condition = {"  " + k.Rows + " AND "};
        if (!sole.empty()) condition.push_back("  PRV.RDB$USER <> " + QuoteLiteral(sole) + " AND ");
        condition.insert(condition.end(),
                         {std::string("  EXISTS (SELECT 1 FROM ") + k.Table + " OBJ WHERE",
                          std::string("  PRV.RDB$RELATION_NAME = OBJ.") + k.NameColumn + " AND ",
                          "  OBJ.RDB$OWNER_NAME <> PRV.RDB$USER" + (k.Condition.empty() ? "" : " AND " + k.Condition) +
                              ") "});
        kind(condition);
    }
    if (odsMajor >= 12) {
        const int first = FirstDdlKindCode(odsMajor);
        kind({"  PRV.RDB$OBJECT_TYPE BETWEEN " + IntToStr(first) + " AND " +
                  IntToStr(first + static_cast<int>(TGntData::DdlKinds().size()) - 1) + " AND",
              "  PRV.RDB$PRIVILEGE IN ('C', 'L', 'O') "});
    }
    lines.emplace_back(" )");
    if (IgnoreIBEObjects()) lines.emplace_back(" and PRV.RDB$RELATION_NAME not like 'IBE$%' ");
    lines.emplace_back(" ORDER BY  9, 1, 6, 4");
    return lines;
}

bool TIBDBExtract::GrantSelected(const TGntData& g) {
    auto selected = [this](const std::string& name, TDbObject kind) {
        if (kind != dboTable && kind != dboView) return Selected(name, kind);
        // The server records privileges on views as on tables: a relation
        // that was not read is of a kind left out only when one of them is.
        if (Objs().GetTable(name) || Objs().GetView(name)) return true;
        return Selected(name, dboTable) && Selected(name, dboView);
    };
    if (!g.DdlKind.empty() || selected(g.GntObjName, g.GntObjType)) {
        switch (g.GntUserType) {
            case dboUser:
            case dboSystemPrivilege: return true;  // no object of the database
            default: return selected(g.User, g.GntUserType);
        }
    }
    return false;
}

void TIBDBExtract::ExtractGrants() {
    DoLogNextLine("Extracting grants...");
    const int ods = Objs().IBServerOptions().IBDatabaseOptions.ODSMajorVersion;
    const int firstDdlCode = FirstDdlKindCode(ods);
    const std::unordered_map<std::string, std::string> privilegeNames = SystemPrivilegeNames();
    const std::vector<std::string> lines = GrantQuery(ods, SoleOwners(ods));
    fQ->Close();
    fQ->SQL() = lines;
    fQ->Open();
    db::TField* fUser = fQ->FieldByName("RDB$USER");
    db::TField* fGrantor = fQ->FieldByName("RDB$GRANTOR");
    db::TField* fPrivilege = fQ->FieldByName("RDB$PRIVILEGE");
    db::TField* fOption = fQ->FieldByName("RDB$GRANT_OPTION");
    db::TField* fObject = fQ->FieldByName("RDB$RELATION_NAME");
    db::TField* fField = fQ->FieldByName("RDB$FIELD_NAME");
    db::TField* fUserType = fQ->FieldByName("RDB$USER_TYPE");
    db::TField* fObjectType = fQ->FieldByName("RDB$OBJECT_TYPE");

    std::unique_ptr<TGntData> g;
    auto finish = [&] {
        if (!g) return;
        if (!g->User.empty() && GrantSelected(*g)) Objs().AddGrant(g);
        g.reset();  // merged into a grant already listed, without a grantee, or left out
    };
    for (; !fQ->Eof(); fQ->Next()) {
        const int userType = fUserType->AsInteger();
        const int objectType = fObjectType->AsInteger();
        const std::string letter = Trim(fPrivilege->AsString());
        const std::string ddlKind = DdlKindOfRow(objectType, letter, firstDdlCode);
        if (!Writable(fGrantor->IsNull(), userType, objectType, !ddlKind.empty())) continue;
        std::string user = SystemName(fUser);
        if (userType == kSysPrivilege) {
            auto name = privilegeNames.find(user);
            if (name == privilegeNames.end()) continue;  // one this reader's server does not know
            user = name->second;
        }
        const std::string object = ddlKind.empty() ? SystemName(fObject) : std::string();
        std::string field = fField->IsNull() ? std::string() : SystemName(fField);
        // A role membership marks in the field that it is taken up at login.
        const bool defaultRole = objectType == kSysRole && field == "D";
        if (objectType == kSysRole) field.clear();
        // Servers record WITH ADMIN OPTION as 2; the grant knows only with or without.
        const int option = fOption->AsInteger() != 0 ? 1 : 0;
        const char first = letter.empty() ? ' ' : letter[0];
        const TGrantPrivilegeSet privilege = ddlKind.empty() ? PrivilegeOfLetter(first) : DdlPrivilegeOfLetter(first);

        TDbObject objectKind = ddlKind.empty() ? SystemObjectKind(objectType) : dboUnknown;
        // The server records privileges on views as on tables. Views are read
        // by now: a grant on one must be linked to it, so that dropping the
        // view takes the grant along instead of leaving it to be revoked from
        // a view that no longer exists.
        if (objectKind == dboTable && Objs().GetView(object)) objectKind = dboView;

        if (g && ddlKind.empty() && g->DdlKind.empty() && g->User == user && g->GntObjName == object &&
            g->GntObjType == objectKind && g->Option == option) {
            if (field.empty() && g->Flds.empty()) {
                g->Privilege += privilege;
                ProcessMessages();
                continue;
            }
            if (!field.empty() && g->Privilege == privilege) {
                if (std::find(g->Flds.begin(), g->Flds.end(), field) == g->Flds.end()) g->Flds.push_back(field);
                ProcessMessages();
                continue;
            }
        }
        finish();
        g = std::make_unique<TGntData>(&Objs());
        g->User = user;
        g->GntObjName = object;
        g->DdlKind = ddlKind;
        g->GntUserType = SystemObjectKind(userType);
        g->GntObjType = objectKind;
        g->Option = option;
        g->Default = defaultRole;
        g->CmpGrantType = userType == kSysUser ? coUserGrant : userType == kSysRole ? coRoleGrant : coObjGrant;
        if (!field.empty()) g->Flds.push_back(field);
        g->Privilege = privilege;
        ProcessMessages();
    }
    finish();
    ResetSharedQuery();
    Objs().SortGrants();
}

}  // namespace dbc
