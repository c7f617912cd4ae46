#pragma once
// TCtrData: a table constraint (primary key, unique key, foreign key, check).

#include <string>
#include <vector>

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;

enum TConstraintType { ctKey, ctPKey, ctUnique, ctFKey, ctCheck, ctDefault, ctNotNull, ctReferences };
enum TUDAction { udaNoAction, udaRestrict, udaCascade, udaDefault, udaNull };
enum TMatchAction { maNone, maFull, maPartial, maSimple };

class TCtrData : public TDbObj {
public:
    explicit TCtrData(TCustomObjs* aObjs);
    std::string ClassName() const override { return "TCtrData"; }

    TConstraintType ctType() const { return fCtType; }
    void SetCtType(TConstraintType t);  // also sets the object kind

    std::string TblName;
    std::string RefTblName;
    std::vector<std::string> Flds;     // columns in key order
    std::vector<std::string> RefFlds;  // referenced columns of a foreign key
    TUDAction OnUpdate = udaNoAction;
    TUDAction OnDelete = udaNoAction;
    bool UsingDescIndex = false;
    std::string UsingIndex;
    // A check's source as the database stores it ("check (a > 0)"); the
    // creating statement writes it back as it is. Def, which comparisons use,
    // keeps "CHECK" + Body.
    std::string CheckSource;
    // An unnamed constraint whose definition another unnamed constraint of the
    // structure already has is listed as its n-th occurrence (2, 3, ...), so
    // that none of the copies is lost and copies pair one by one.
    int KeyOccurrence = 1;

    std::string FieldsSeq() const;
    std::string RefFldsSeq() const;
    std::string ConstraintDef(bool ForField) const;

    // Comparison passes.
    static void DropConstraints(TCompareContext& c);
    static void CreateConstraints(TCompareContext& c);
    static void CreateDefaults(TCompareContext& c);
    // Whether the comparison covers constraints of this type.
    static bool TypeSelected(TConstraintType t, const TCmpObjSetType& objs);

    TDbObject CollectionKind() const override { return dboConstraint; }
    std::pair<std::string, TDbObject> AcceptKey() const override { return {TblName, dboTable}; }
    std::string OwnerName() const override { return TblName; }
    bool NextKeyOccurrence() override {
        ++KeyOccurrence;
        return true;
    }
    std::string GetCaption() const override;
    TRowWork CreateWork() const override;
    std::string ObjKeyDef() const override;
    std::string Def() const override;
    std::string CreateDef() override;
    void DoBeforeDrop() override;
    void DoBeforeCreate() override;
    std::string DropDef() const override;

private:
    TConstraintType fCtType = ctFKey;
};

}  // namespace dbc
