#pragma once
// TDmnData: a domain, a named data type with default, nullability, check,
// character set and collation.

#include <memory>

#include "engine/kinds/FldData.h"

namespace dbc {

class TCompareContext;

class TDmnData : public TDbObj {
public:
    explicit TDmnData(TCustomObjs* aObjs);
    ~TDmnData() override;
    std::string ClassName() const override { return "TDmnData"; }

    // The domain's type; its owner is the domain and its SysName the domain name.
    TFldData& Data() { return *fData; }
    const TFldData& Data() const { return *fData; }
    std::string TypeDef() const { return fData->TypeDef(); }

    // Comparison passes.
    static void CreateDomains(TCompareContext& c);
    static void AlterDomains(TCompareContext& c);
    static void DropDomains(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboDomain; }
    std::string GetCaption() const override { return ObjName; }
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;
    void DoBeforeCreate() override;
    std::string DropDef() const override;

private:
    void AlterFrom(TDmnData& target, TCompareContext& c);
    std::unique_ptr<TFldData> fData;
};

}  // namespace dbc
