#pragma once
// TRolData: a role (the logins and users of other dialects share the class).
// Roles come first in a comparison, so that anything may be granted to them,
// and go last, once nothing is granted to them any more.

#include <string>
#include <vector>

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;

class TRolData : public TDbObj {
public:
    explicit TRolData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboRole); }
    std::string ClassName() const override { return "TRolData"; }

    std::string OwnName;
    int IsAppRole = 0;
    std::string LoginName;
    std::string Password;
    std::string EncryptedPassword;
    TUserType UserType = usrRol;
    // Firebird 4 and later: the system privileges the role holds, by name, in
    // the order of their names, so that two roles holding the same ones read
    // alike whichever way they were listed.
    std::vector<std::string> SystemPrivileges;
    void SetSystemPrivileges(std::vector<std::string> names);

    // Comparison passes: the roles the target lacks, with the descriptions that
    // changed; then, at the very end, the roles the master lacks.
    static void CreateRoles(TCompareContext& c);
    // The roles of both whose system privileges differ, altered in place:
    // dropping one would take its grants along.
    static void AlterRoles(TCompareContext& c);
    static void DropRoles(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboRole; }
    std::string GetCaption() const override { return TDbObj::GetCaption(); }
    std::string ObjKeyDef() const override;
    std::string Def() const override;
    std::string CreateDef() override { return Def(); }
    std::string AlterDef() const override;
    std::string DropDef() const override;
};

}  // namespace dbc
