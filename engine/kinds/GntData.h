#pragma once
// TGntData: one grant of privileges on an object, or a role membership.

#include <string>
#include <vector>

#include "engine/model/DbObj.h"

namespace dbc {

class TGntData : public TDbObj {
public:
    explicit TGntData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboGrant); }
    std::string ClassName() const override { return "TGntData"; }

    TGrantPrivilegeSet Privilege;
    std::string User;
    TDbObject GntUserType = dboUser;
    std::string GntObjName;
    TDbObject GntObjType = dboUnknown;
    int Option = 0;
    std::vector<std::string> Flds;
    TCmpObjType CmpGrantType = coGrant;

    std::string FldsSeq() const;
    TDbObject CollectionKind() const override { return dboGrant; }
    bool MergeFrom(const TDbObj& other) override;
    void ReleaseFor(TDbObj& used, TDependObj& L) override;
    std::string ObjKeyDef() const override;
    std::string Def() const override;
    std::string DropDef() const override;

private:
    std::string PrivilegeList() const;
    std::string Grantee() const;
};

}  // namespace dbc
