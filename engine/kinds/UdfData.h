#pragma once
// TUdfData: an external function declared from a library, with its arguments
// and result. A changed declaration is dropped and declared again, after what
// uses the function has been emptied or dropped.

#include <memory>

#include "engine/kinds/FldData.h"

namespace dbc {

class TCompareContext;

class TUdfData : public TDbObj {
public:
    explicit TUdfData(TCustomObjs* aObjs);
    ~TUdfData() override;
    std::string ClassName() const override { return "TUdfData"; }

    TNamedList<TFldData> PrmList{false, true};  // arguments in declaration order, unnamed
    TFldData& RtnFld() { return *fRtnFld; }
    const TFldData& RtnFld() const { return *fRtnFld; }
    std::string EntryPoint;
    std::string ModuleName;
    bool FreeIt = false;

    // Comparison passes.
    static void DeclareFunctions(TCompareContext& c);
    static void RedeclareFunctions(TCompareContext& c);
    static void DropFunctions(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboFunction; }
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;

    // Empties or drops, with its comment, what uses a target function whose
    // declaration is about to change (external or PSQL alike).
    static void ReleaseUsersForRedeclare(TDbObj& function, TCompareContext& c);

private:
    std::unique_ptr<TFldData> fRtnFld;
};

}  // namespace dbc
