#pragma once
// TViwData: a view with its query text and column list. The server has no
// ALTER VIEW here: a changed view is dropped and created again.

#include "engine/kinds/FldData.h"
#include "engine/model/SourceMargins.h"

namespace dbc {

class TCompareContext;

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* aObjs);
    ~TViwData() override;
    std::string ClassName() const override { return "TViwData"; }

    TNamedList<TFldData> Flds{false, true};
    // Around the query in the statement that creates the view.
    TSourceMargins Margins;
    bool ReCreate() const { return fReCreate; }
    void SetReCreate(bool v);  // also on the counterpart
    std::string GetFlds() const;
    // ALTER VIEW to columns that read nothing, which cuts a cycle of views.
    std::string ReadingNothingDef() const;
    TFldData* FieldByName(const std::string& name) const { return Flds.Find(name); }

    // Comparison passes. CreateViews runs twice: views whose creation failed or
    // waited for something the first time are created by the second run.
    static void DropViews(TCompareContext& c);
    static void CreateViews(TCompareContext& c);
    static void AlterViews(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboView; }
    int FieldCount() const override { return Flds.Count(); }
    TDbObj* FieldAt(int i) const override { return Flds[i]; }
    TDbObj* FindField(const std::string& name) const override { return Flds.Find(name); }
    void ProvideFor(TDbObj& user, TDependObj& L) override;
    void ReleaseFor(TDbObj& used, TDependObj& L) override;
    std::string Def() const override;
    std::string CreateDef() override;
    std::string ScriptDef() const override;
    TSourceMargins* SourceMargins() override { return &Margins; }
    std::string DropDef() const override;
    void CreateDependDef() override;
    void DoBeforeCreate() override;
    void DoAfterCreate() override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;

private:
    bool fReCreate = false;
};

}  // namespace dbc
