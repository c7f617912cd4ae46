#pragma once
// TUdfData: an external function with its arguments and result.

#include <memory>

#include "engine/kinds/FldData.h"

namespace dbc {

class TUdfData : public TDbObj {
public:
    explicit TUdfData(TCustomObjs* aObjs);
    ~TUdfData() override;
    std::string ClassName() const override { return "TUdfData"; }

    TNamedList<TFldData> PrmList{false, true};  // arguments in declaration order
    TFldData& RtnFld() { return *fRtnFld; }
    const TFldData& RtnFld() const { return *fRtnFld; }
    std::string EntryPoint;
    std::string ModuleName;
    bool FreeIt = false;

    TDbObject CollectionKind() const override { return dboFunction; }
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;

private:
    std::unique_ptr<TFldData> fRtnFld;
};

}  // namespace dbc
