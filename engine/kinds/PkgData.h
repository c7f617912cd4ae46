#pragma once
// TPkgData: a package; InterBase/Firebird structures of this system hold none.

#include "engine/model/DbObj.h"

namespace dbc {

class TPkgData : public TDbObj {
public:
    explicit TPkgData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboPackage); }
    std::string ClassName() const override { return "TPkgData"; }
    TDbObject CollectionKind() const override { return dboPackage; }
    std::string Def() const override { return Body; }
    std::string DropDef() const override;
};

}  // namespace dbc
