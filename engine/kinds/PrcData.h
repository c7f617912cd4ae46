#pragma once
// TPrcData: a stored procedure with its input and output parameters and body.
// A changed procedure is never dropped and created again (others may call it):
// new procedures are created with an empty body first, bodies that would block
// another change are emptied, and every real body comes back at the end.

#include "engine/kinds/FldData.h"
#include "engine/kinds/RoutineData.h"

namespace dbc {

class TCompareContext;

class TPrcData : public TRoutineData {
public:
    explicit TPrcData(TCustomObjs* aObjs);
    ~TPrcData() override;
    std::string ClassName() const override { return "TPrcData"; }

    std::string SourceBody;
    TNamedList<TFldData> Params{false, true};
    TNamedList<TFldData> Returns{false, true};

    std::string ParamDef() const;
    // The statement with this verb and body.
    std::string Text(const char* verb, const std::string& body) const;
    std::string EmptyBody() const override { return Returns.Empty() ? " BEGIN EXIT; END" : " BEGIN SUSPEND; END"; }
    std::string EmptyDef() const override;
    std::string AlterEmptyDef() const;
    void ClearParams();
    // The description statements of every parameter that has a description.
    void AddParamDescriptions();

    // Comparison passes.
    static void DropProcedures(TCompareContext& c);
    static void CreateProcedures(TCompareContext& c);
    static void AlterProcedures(TCompareContext& c);
    // The first alteration pass, which also creates the default constraints of
    // the dialects that have them once every procedure a default calls exists.
    static void AlterProceduresAndCreateDefaults(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboProcedure; }
    std::string GetCaption() const override { return ObjKeyDef(); }
    std::string ObjKeyDef() const override { return TDbObj::ObjKeyDef(); }
    std::string Def() const override;
    void DoBeforeCreate() override;
    std::string CreateDef() override;
    std::string DropDef() const override;
    std::string AlterDef() const override;
    std::vector<const TDbObj*> DescribedParts() const override;

protected:
    void AddCreateStatement() override;
};

}  // namespace dbc
