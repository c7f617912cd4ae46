#pragma once
// TGnrData: a generator (sequence).

#include "engine/model/DbObj.h"

namespace dbc {

class TGnrData : public TDbObj {
public:
    explicit TGnrData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboGenerator); }
    std::string ClassName() const override { return "TGnrData"; }
    long long Value = 0;
    std::string MaxValue;
    std::string Cache = "20";
    bool NoCache = false;
    std::string MinValue, StartWith, IncrementBy, OwnedBy;
    bool NoMinValue = true, NoMaxValue = true;
    bool Order = false, Cycle = false, Temporary = false;
    TDbObject CollectionKind() const override { return dboGenerator; }
    std::string Def() const override;
    std::string CreateDef() override { return Def(); }
    std::string DropDef() const override;
};

}  // namespace dbc
