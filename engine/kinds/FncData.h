#pragma once
// TFncData: a stored function written in PSQL, with its arguments, result and
// body; a routine like a procedure (TRoutineData). It shares the list of
// functions with the external ones (TUdfData), as the server gives both one
// name space.

#include <memory>

#include "engine/kinds/FldData.h"
#include "engine/kinds/RoutineData.h"

namespace dbc {

class TCompareContext;

class TFncData : public TRoutineData {
public:
    explicit TFncData(TCustomObjs* aObjs);
    ~TFncData() override;
    std::string ClassName() const override { return "TFncData"; }

    TNamedList<TFldData> Params{false, true};
    TFldData& RtnFld() { return *fRtnFld; }
    const TFldData& RtnFld() const { return *fRtnFld; }
    bool Deterministic = false;

    // What a caller compiles against: the arguments and the result.
    std::string SignatureDef() const;
    std::string EmptyBody() const override { return "BEGIN RETURN NULL; END"; }
    std::string EmptyDef() const override;
    bool EmptyDefReadsTables() const override;
    std::string AlterEmptyDef() const;
    // The description statements of every argument that has a description.
    void AddParamDescriptions();

    // Comparison passes.
    static void DropFunctions(TCompareContext& c);
    static void AlterSignatures(TCompareContext& c);
    static void CreateFunctions(TCompareContext& c);
    static void AlterFunctions(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboFunction; }
    std::string Def() const override;
    std::string AlterDef() const override;
    std::string DropDef() const override;
    std::string DescriptionDef() const override;
    std::string CreateDef() override;
    std::vector<const TDbObj*> DescribedParts() const override;

protected:
    void AddCreateStatement() override;

private:
    std::string Head(const char* verb, const std::string& body) const;
    std::unique_ptr<TFldData> fRtnFld;
};

}  // namespace dbc
