// Readers of roles and of the privileges granted on tables, views and
// procedures, of DDL privileges and of role memberships.

#include <algorithm>
#include <iterator>
#include <memory>

#include "engine/core/TextHelpers.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "platform/db/DataSet.h"

namespace dbc {

namespace {

// Type codes of RDB$USER_PRIVILEGES (RDB$USER_TYPE, RDB$OBJECT_TYPE).
constexpr int kSysRelation = 0;
constexpr int kSysView = 1;
constexpr int kSysTrigger = 2;
constexpr int kSysProcedure = 5;
constexpr int kSysUser = 8;
constexpr int kSysRole = 13;
// Firebird 3 records a DDL privilege on a kind of objects as one on a system
// object of that kind (SQL$TABLES), with type codes from 20 in the order of
// TGntData::DdlKinds; Firebird 4 took 20 for a kind of its own and moved them
// up by one (ODS 13).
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
        dboUnknown, dboUnknown, dboPackage};  // 16 blob filter, 17 collation, 18 package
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
        default: return {};  // 'M': a role membership
    }
}

// Rows the statements of a grant cannot stand for, taken as they are alike on
// both sides and never revoked or granted:
// - privileges the server gave itself (no grantor): from Firebird 3 on, every
//   user may read the system tables through grants to PUBLIC;
// - grantees that a GRANT of these statements cannot name (Firebird 3
//   functions and packages), and objects that are neither relations,
//   procedures nor roles (Firebird 3 USAGE on generators and exceptions,
//   privileges on functions and packages), which the query lets through
//   when such an object shares a relation's name. DDL privileges come
//   through as a kind of their own.
bool Writable(bool systemGrant, int userType, int objectType, bool ddl) {
    if (systemGrant) return false;
    switch (userType) {
        case kSysView:
        case kSysTrigger:
        case kSysProcedure:
        case kSysUser:
        case kSysRole: break;
        default: return false;
    }
    return ddl || objectType == kSysRelation || objectType == kSysView || objectType == kSysProcedure ||
           objectType == kSysRole;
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
}

void TIBDBExtract::ExtractGrants() {
    DoLogNextLine("Extracting grants...");
    const bool ibe = IgnoreIBEObjects();
    static const char* const kIBE = " and PRV.RDB$RELATION_NAME not like 'IBE$%' ";
    static const char* const kColumns[] = {" SELECT PRV.RDB$USER, PRV.RDB$GRANTOR, PRV.RDB$PRIVILEGE,",
                                           " PRV.RDB$GRANT_OPTION, PRV.RDB$RELATION_NAME, PRV.RDB$FIELD_NAME,",
                                           " PRV.RDB$USER_TYPE, PRV.RDB$OBJECT_TYPE, Cast(0 as integer) SRT"};
    std::vector<std::string> lines;
    auto select = [&](std::initializer_list<const char*> rest) {
        lines.insert(lines.end(), std::begin(kColumns), std::end(kColumns));
        lines.insert(lines.end(), rest.begin(), rest.end());
        if (ibe) lines.emplace_back(kIBE);
    };
    select({" FROM RDB$USER_PRIVILEGES PRV", " WHERE ", "  PRV.RDB$OBJECT_TYPE = 13 AND ",
            "  PRV.RDB$USER_TYPE = 8 AND ", "  PRV.RDB$PRIVILEGE = 'M' "});
    lines.emplace_back(" UNION");
    select({" FROM RDB$USER_PRIVILEGES PRV, RDB$RELATIONS REL", " WHERE",
            "  PRV.RDB$RELATION_NAME = REL.RDB$RELATION_NAME and", "  PRV.RDB$PRIVILEGE <> 'M' AND",
            "  REL.RDB$OWNER_NAME <> PRV.RDB$USER AND", "  REL.RDB$SECURITY_CLASS STARTING WITH 'SQL$' AND",
            // Firebird 2.5 gives PUBLIC SELECT on three system tables whose
            // security classes look like those of user tables.
            "  (REL.RDB$SYSTEM_FLAG = 0 OR REL.RDB$SYSTEM_FLAG IS NULL) "});
    lines.emplace_back(" UNION");
    select({" FROM RDB$USER_PRIVILEGES PRV, RDB$PROCEDURES PRC", " WHERE", "  PRV.RDB$OBJECT_TYPE = 5 AND ",
            "  PRV.RDB$RELATION_NAME = PRC.RDB$PROCEDURE_NAME AND ", "  PRV.RDB$PRIVILEGE = 'X' AND ",
            "  PRC.RDB$OWNER_NAME <> PRV.RDB$USER "});
    const int ods = Objs().IBServerOptions().IBDatabaseOptions.ODSMajorVersion;
    const int firstDdlCode = FirstDdlKindCode(ods);
    const std::string ddlCodes = "  PRV.RDB$OBJECT_TYPE BETWEEN " + IntToStr(firstDdlCode) + " AND " +
                                 IntToStr(firstDdlCode + static_cast<int>(TGntData::DdlKinds().size()) - 1) + " AND";
    if (ods >= 12) {
        lines.emplace_back(" UNION");
        select({" FROM RDB$USER_PRIVILEGES PRV", " WHERE", ddlCodes.c_str(), "  PRV.RDB$PRIVILEGE IN ('C', 'L', 'O') "});
    }
    lines.emplace_back(" ORDER BY  9, 1, 6, 4");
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
        if (!g->User.empty()) Objs().AddGrant(g);
        g.reset();  // merged into a grant already listed, or without a grantee
    };
    for (; !fQ->Eof(); fQ->Next()) {
        const int userType = fUserType->AsInteger();
        const int objectType = fObjectType->AsInteger();
        const std::string letter = Trim(fPrivilege->AsString());
        const std::string ddlKind = DdlKindOfRow(objectType, letter, firstDdlCode);
        if (!Writable(fGrantor->IsNull(), userType, objectType, !ddlKind.empty())) continue;
        const std::string user = SystemName(fUser);
        const std::string object = ddlKind.empty() ? SystemName(fObject) : std::string();
        const std::string field = fField->IsNull() ? std::string() : SystemName(fField);
        // Servers record WITH ADMIN OPTION as 2; the grant knows only with or without.
        const int option = fOption->AsInteger() != 0 ? 1 : 0;
        const char first = letter.empty() ? ' ' : letter[0];
        const TGrantPrivilegeSet privilege = ddlKind.empty() ? PrivilegeOfLetter(first) : DdlPrivilegeOfLetter(first);

        if (g && ddlKind.empty() && g->DdlKind.empty() && g->User == user && g->GntObjName == object &&
            g->Option == option) {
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
        g->GntObjType = ddlKind.empty() ? SystemObjectKind(objectType) : dboUnknown;
        // The server records privileges on views as on tables. Views are read
        // by now: a grant on one must be linked to it, so that dropping the
        // view takes the grant along instead of leaving it to be revoked from
        // a view that no longer exists.
        if (g->GntObjType == dboTable && Objs().GetView(object)) g->GntObjType = dboView;
        g->Option = option;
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
