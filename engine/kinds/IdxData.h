#pragma once
// TIdxData: a user index of a table (constraint indices belong to the constraint).

#include "engine/kinds/FldData.h"

namespace dbc {

class TCompareContext;

class TIdxData : public TDbObj {
public:
    explicit TIdxData(TCustomObjs* aObjs);
    ~TIdxData() override;
    std::string ClassName() const override { return "TIdxData"; }

    bool Unique = false;
    bool Desc = false;
    std::string TblName;
    // Index columns in key order; each field carries the name and IndexSortType.
    TNamedList<TFldData> Flds{false, true};
    TNamedList<TFldData> IncludeCols{false, true};
    bool Active = true;
    // The search condition of a partial index (Firebird 5), without its
    // WHERE; empty for an index over every row.
    std::string Condition;
    int SegmentCount = 0;
    // Created by this comparison's create pass: the alter pass leaves it alone.
    bool CreatedInScript = false;

    void ClearFlds();
    std::string FieldsSeq() const;
    // The bytes an index entry over those columns of the table takes on disk:
    // the columns' stored lengths and the engine's own per-entry overhead.
    static unsigned KeyBytes(const TCustomObjs* objs, const std::string& table, const std::vector<std::string>& columns);

    // Comparison passes.
    static void DropIndices(TCompareContext& c);
    static void CreateIndices(TCompareContext& c);
    static void AlterIndices(TCompareContext& c);

    TDbObject CollectionKind() const override { return dboIndex; }
    std::pair<std::string, TDbObject> AcceptKey() const override { return {TblName, dboTable}; }
    std::string OwnerName() const override { return TblName; }
    std::string ObjKeyDef() const override { return TDbObj::ObjKeyDef(); }
    std::string Def() const override;
    TRowWork CreateWork() const override;
    void DoBeforeDrop() override;
    std::string DropDef() const override;
};

}  // namespace dbc
