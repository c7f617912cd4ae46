#pragma once
// TRolData: a role (the logins and users of other dialects share the class).

#include "engine/model/DbObj.h"

namespace dbc {


class TRolData : public TDbObj {
public:
    explicit TRolData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboRole); }
    std::string ClassName() const override { return "TRolData"; }

    std::string OwnName;
    int IsAppRole = 0;
    std::string LoginName;
    TUserType UserType = usrRol;

    TDbObject CollectionKind() const override { return dboRole; }
    std::string GetCaption() const override { return TDbObj::GetCaption(); }
    std::string ObjKeyDef() const override;
    std::string Def() const override;
    std::string CreateDef() override { return Def(); }
    std::string DropDef() const override;
};

}  // namespace dbc
