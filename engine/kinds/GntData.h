#pragma once
// TGntData: one grant of privileges on an object, or a role membership.
// Grants are keyed by their statement text, so a grant that changed in any
// part pairs with nothing: the old one is revoked and the new one granted.

#include <string>
#include <vector>

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;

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
    // A role membership of Firebird 4 and later that is taken up at login
    // without the role being named (GRANT DEFAULT).
    bool Default = false;
    std::vector<std::string> Flds;
    TCmpObjType CmpGrantType = coGrant;
    // A DDL privilege (Firebird 3) is on no object but on a kind of them, as
    // GRANT names it ("TABLE", "CHARACTER SET", "DATABASE"); empty for every
    // other grant. Its Privilege holds one of gntCreate, gntAlterAny and
    // gntDropAny, and GntObjName stays empty.
    std::string DdlKind;

    // The kinds a DDL privilege may be on, in the order of their system type
    // codes (20 for the database, 21 for tables, ..., 32 for filters).
    static const std::vector<std::string>& DdlKinds();
    // The kind words of a statement as DdlKind keeps them (GENERATOR and
    // SEQUENCE are one kind); empty when they name no kind.
    static std::string DdlKindOf(const std::string& words);

    // Comparison pass, late in the run when every object exists: revokes the
    // target's grants the master lacks, then grants the master's the target
    // lacks or lost with an object dropped and created again.
    static void RevokeAndGrant(TCompareContext& c);

    std::string FldsSeq() const;
    TDbObject CollectionKind() const override { return dboGrant; }
    bool MergeFrom(const TDbObj& other) override;
    void ReleaseFor(TDbObj& used, TDependObj& L) override;
    std::string ObjKeyDef() const override;
    std::string Def() const override;
    std::string DropDef() const override;

private:
    std::string PrivilegeList() const;
    std::string DdlPrivilege() const;
    std::string Grantee() const;
};

}  // namespace dbc
