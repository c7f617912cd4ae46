#pragma once
// TGnrData: a generator (sequence). Only created and dropped: its current value
// stays with the database it belongs to.

#include "engine/model/DbObj.h"

namespace dbc {

class TCompareContext;

class TGnrData : public TDbObj {
public:
    explicit TGnrData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboGenerator); }
    std::string ClassName() const override { return "TGnrData"; }
    long long Value = 0;  // as extracted; never written into a script
    // Sequence options of other dialects.
    std::string MaxValue;
    std::string Cache = "20";
    bool NoCache = false;
    std::string MinValue, StartWith, IncrementBy, OwnedBy;
    bool NoMinValue = true, NoMaxValue = true;
    bool Order = false, Cycle = false, Temporary = false;

    // Comparison passes.
    static void CreateGenerators(TCompareContext& c);
    // The late pass: descriptions of generators both sides have, then the drop
    // of those the master lacks.
    static void DescribeAndDropGenerators(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboGenerator; }
    std::string Def() const override;
    std::string DropDef() const override;
};

}  // namespace dbc
