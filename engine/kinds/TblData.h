#pragma once
// TTblData: a table with its ordered list of columns.

#include <functional>
#include <optional>

#include "engine/kinds/FldData.h"

namespace dbc {

class TCompareContext;

using TFldList = TNamedList<TFldData>;  // position order, case-sensitive, owns the fields

class TTblData : public TDbObj {
public:
    explicit TTblData(TCustomObjs* aObjs);
    ~TTblData() override;
    std::string ClassName() const override { return "TTblData"; }

    TFldList Flds{false, true};
    bool Exists = false;
    bool Compare = false;
    TGrantPrivilegeSet Grant;
    std::string ExternalFile;
    bool GlobalTemporary = false;
    bool LocalTemporary = false;
    bool Temporary = false;
    TTblOnCommit TblOnCommit = tocUnknown;
    // Read without a record format (the leftover of a creation cut short, the
    // process killed), or without its pages (a drop cut short): it holds no
    // row and is created again whole.
    bool Damaged = false;
    // In the database's default publication (Firebird 4).
    bool Published = false;

    bool SkipComputedDef() const { return fSkipComputedDef; }
    void SetSkipComputedDef(bool v) { fSkipComputedDef = v; }
    bool UpdateFieldPosition() const { return fUpdFldPos; }
    // Raising or clearing the mark also raises the counterpart's. Raising it
    // says the script moves or takes away columns of the live table.
    void SetUpdateFieldPosition(bool v);
    // The script adds this column at the end of the live table, as ALTER TABLE
    // ADD does; marks the table as SetUpdateFieldPosition does.
    void NoteAppendedColumn(const std::string& name);

    TFldData* FieldByName(const std::string& name) const { return Flds.Find(name); }
    void CreateComputedFields();
    // Adds again the computed columns of the master's paired tables that a
    // change of the columns they read took away.
    static void RestoreComputedFields(TCompareContext& c);
    void SetViewsReCreateFlag();
    bool HasIdentity() const;
    bool HasComputedColumns() const;

    // Whether including or excluding all tables in the publication takes
    // this one along: the server does so only for lasting tables of its own.
    bool IncludedByAll() const { return !GlobalTemporary && ExternalFile.empty(); }
    // Whether the table is in the publication once its CREATE statement has
    // run on a database that adds new tables to it (`autoEnable`) or not.
    bool PublishedOnCreation(bool autoEnable) const;
    // The statement that puts the table in the publication or takes it out.
    std::string PublicationDef() const;

    // A drop cut short leaves the table defined while the engine has already
    // freed its pages and their rows in RDB$PAGES. Any read of the table then
    // stops the engine (a bugcheck, after which an embedded engine fails every
    // call of the process), even the preparing of a count; it holds no row.
    // Such a table lacks the row of its first pointer page. The ids of the
    // relations that have theirs:
    static const char* const kFirstPointerPagesSQL;
    // Gives a row when the table named by the SQL expression `name` (a
    // literal or a parameter) lost its pages so.
    static std::string LostPagesSQL(const std::string& name);
    // The table's rows by `count`, which runs a query of one number; none,
    // without reading it, for a table that lost its pages. Negative, with
    // `why`, when the count fails.
    using TCountQuery = std::function<long long(const std::string& query, std::string& why)>;
    static long long CountRows(const std::string& name, const std::string& quotedName, const TCountQuery& count,
                               std::string& why);

    // Comparison passes.
    static void PreCompare(TCompareContext& c);
    static void CreateTables(TCompareContext& c);
    // Drops the damaged tables of the target, so that the create pass makes
    // them again from the master.
    static void DropDamagedTables(TCompareContext& c);
    static void AlterTables(TCompareContext& c);
    static void DropTables(TCompareContext& c);
    static void UpdateFieldPositions(TCompareContext& c);
    // Puts each table in the publication or takes it out, once the live
    // database's automatic inclusion was `autoEnableBefore` when the tables
    // were created and `autoEnableNow` (when set) has just been applied.
    static void AlterPublications(TCompareContext& c, bool autoEnableBefore, std::optional<bool> autoEnableNow);

    TDbObject CollectionKind() const override { return dboTable; }
    int FieldCount() const override { return Flds.Count(); }
    TDbObj* FieldAt(int i) const override { return Flds[i]; }
    TDbObj* FindField(const std::string& name) const override { return Flds.Find(name); }
    void ProvideFor(TDbObj& user, TDependObj& L) override;
    bool GetObjCreated() const override { return fObjCreated; }
    std::string Def() const override;
    void CreateDependDef() override;
    void DoBeforeDrop() override;
    void DoBeforeCreate() override;
    void DoAfterCreate() override;
    std::string CreateDef() override { return Def(); }
    // A temporary table's statement has no publication clause.
    std::string ScriptFollowUpDef() const override;
    std::string DropDef() const override;

private:
    // The CREATE statement's publication clause: only where it differs from
    // what the database would do by itself, and never for a temporary table,
    // whose statement has none.
    std::string PublicationClause() const;

    // Whether the live table leaves the script with its columns already in
    // this (master) table's order: its columns as they were, then the ones
    // the script appended. Only when nothing else moved or took away one.
    bool OrderReachedByAppending() const;
    void ForgetColumnChanges();
    // Here and on the counterpart.
    void MarkOrderDisturbed();
    // The position mark of the counterpart, which both ways of marking raise.
    void RaiseCounterpartMark();

    bool fSkipComputedDef = false;
    bool fUpdFldPos = false;
    // What the script does to the live table's columns, for the position pass:
    // the columns it appends, in the order of their statements, and whether
    // anything else changes where the columns stand.
    std::vector<std::string> fAppended;
    bool fOrderDisturbed = false;
};

}  // namespace dbc
