#pragma once
// TExcData: an exception with its message. A changed message is altered in
// place, so procedures and triggers that raise it are not touched.

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;

class TExcData : public TDbObj {
public:
    explicit TExcData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboException); }
    std::string ClassName() const override { return "TExcData"; }
    std::string Msg;
    bool Compare = false;

    // Comparison passes.
    static void DropExceptions(TCompareContext& c);
    static void CreateExceptions(TCompareContext& c);
    static void AlterExceptions(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboException; }
    std::string Def() const override;
    std::string AlterDef() const override;
};

}  // namespace dbc
