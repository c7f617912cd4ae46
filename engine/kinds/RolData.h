#pragma once
// TRolData: a role (the logins and users of other dialects share the class).
// Roles come first in a comparison, so that anything may be granted to them,
// and go last, once nothing is granted to them any more.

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

    // Comparison passes: the roles the target lacks, with the descriptions that
    // changed; then, at the very end, the roles the master lacks.
    static void CreateRoles(TCompareContext& c);
    static void DropRoles(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboRole; }
    std::string GetCaption() const override { return TDbObj::GetCaption(); }
    std::string ObjKeyDef() const override;
    std::string Def() const override;
    std::string CreateDef() override { return Def(); }
    std::string DropDef() const override;
};

}  // namespace dbc
