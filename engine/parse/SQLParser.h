#pragma once
// TCustomSQLParser: what every SQL dialect's parser shares: comments, the
// statement terminator as a symbol, the stack of query scopes that says which
// tables a column reference can belong to, the resolution of column references,
// the operations that record dependency links, and the structural linking that
// needs no body text (indices, constraints, foreign keys, grants).

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/Options.h"
#include "engine/parse/CustomParser.h"

namespace dbc {

// One query scope: where its select list starts, and the tables, views and
// selectable procedures its FROM clause names.
struct TSelectContext {
    int SaveLine = 1, SaveChPos = 1, SaveIx = 1, SaveSyBegPos = 1;
    char SaveCh = '\0';
    unsigned char SaveSy = 0;
    std::string SaveIdent, SaveStrVal;
    long long SaveIntVal = 0;
    std::vector<std::string> SelectTables;
    std::vector<std::string> SelectAliases;  // "" where an entry has no alias
    // The object of each entry, looked up once when the entry is added (null
    // when the structure has none of that name).
    std::vector<TDbObj*> SelectObjs;
    bool SecondPass = false;
};

class TCustomSQLParser : public TCustomParser {
public:
    explicit TCustomSQLParser(TStructureExtractor* aExtractor);
    ~TCustomSQLParser() override;
    std::string ClassName() const override { return "TCustomSQLParser"; }

    TConnectionOptions& ConnectionOptions() { return fConnectionOptions; }
    void ParseScript(const std::vector<std::string>& aScript, TCustomObjs* aObjs) override;

    // Records that obj uses `used`, optionally through one named field; a pair
    // is linked once.
    void LinkDependObj(TDbObj* obj, TDbObj* used, const std::string& fieldName);
    // Records that obj uses the object of that name among the given kinds.
    void LinkDepend(TDbObj* obj, const std::string& name, TDbObjectSet kinds);
    // Object lookup by name: table, else view, else stored procedure.
    TDbObj* FindRelation(const std::string& name) const;

    void Link_Depend() override;
    virtual std::string QuoteIdent(const std::string& aIdent) const { return aIdent; }
    virtual void ParseObjBody(TDbObj* /*aObj*/) {}
    virtual void ParseObjTxt(TDbObj* /*aObj*/) {}

    // The text of the last comment read.
    std::string Comment;
    // The names of the local variables declared in the body being read.
    std::unordered_set<std::string> LocalVariables;
    bool IsLocalVariable(const std::string& name) const;
    int SelectCtxSize() const { return static_cast<int>(fSelectCtx.size()); }

protected:
    virtual bool ReadComment();
    bool SkipSpace() override;
    void ScanSymbol() override;
    bool CheckTerminator() override;
    // Reads symbols until one of the given codes (or the end of the text).
    virtual void SkipToSymbol(std::initializer_list<int> symbols);
    // The text from the 1-based index start up to the current symbol, trimmed.
    virtual std::string TextFrom(int start) const;
    // Records what a column reference in a body means: qualifier is the table
    // name or alias before the period ("" when none), field the column or "*".
    virtual void ResolveField(TDbObj* obj, const std::string& qualifier, const std::string& field);
    // Collects characters from the current one up to one of the words.
    std::string ExtractToTerm(const std::vector<std::string>& Term);

    TSelectContext& PushContext();
    void PopContext();
    TSelectContext* InnerContext() { return fSelectCtx.empty() ? nullptr : fSelectCtx.back().get(); }
    // Adds a table reference of a FROM clause to the context.
    void AddContextTable(TSelectContext& ctx, const std::string& name, const std::string& alias);
    void SaveContext(TSelectContext& ctx) const;
    void RestoreContext(const TSelectContext& ctx);
    // The table name a qualifier stands for in the open scopes, or "".
    std::string ResolveAlias(const std::string& qualifier, TDbObj** found = nullptr) const;
    // The first table of the scope whose columns (or procedure's outputs)
    // include the name.
    TDbObj* FieldOwner(const TSelectContext& ctx, const std::string& field) const;

    std::unique_ptr<TFldData> TempVar;

private:
    TConnectionOptions fConnectionOptions;
    std::vector<std::unique_ptr<TSelectContext>> fSelectCtx;
    std::set<std::pair<const TDbObj*, const TDbObj*>> fDomainsLinked;  // (view, table)

protected:
    // The links asked for since the current body began. A body names the same
    // column again and again; looking each request up here, instead of in the
    // object's growing list of links, keeps a body's reading linear in its size.
    std::set<std::tuple<const TDbObj*, const TDbObj*, std::string>> fLinkedInBody;
};

}  // namespace dbc
