#pragma once
// TExcData: an exception with its message.

#include "engine/model/DbObj.h"

namespace dbc {

class TExcData : public TDbObj {
public:
    explicit TExcData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboException); }
    std::string ClassName() const override { return "TExcData"; }
    std::string Msg;
    bool Compare = false;
    TDbObject CollectionKind() const override { return dboException; }
    std::string Def() const override;
    std::string AlterDef() const override;
};

}  // namespace dbc
