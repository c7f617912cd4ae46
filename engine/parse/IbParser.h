#pragma once

#include <optional>
// TIbParser: the InterBase/Firebird parser: its reserved words filtered by
// server version, the lexical extras of the dialect, the data-type reader that
// scripts and bodies share, and the linking of a whole structure after
// extraction. TIbExParser reads object bodies (procedures, triggers, views,
// computed columns, expression indices, checks, domains) and records what each
// uses as dependency links.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/NamedList.h"
#include "engine/core/Options.h"
#include "engine/parse/SQLParser.h"

namespace dbc {

class TCtrData;
class TGntData;
class TPrcData;
class TTrgData;
class TTblData;

class TIbParser : public TCustomSQLParser {
public:
    explicit TIbParser(TStructureExtractor* aExtractor);
    std::string ClassName() const override { return "TIbParser"; }

    TIBServerOptions& IBServerOptions() { return fIBServerOptions; }
    std::string QuoteIdent(const std::string& aIdent) const override;
    void ParseScript(const std::vector<std::string>& aScript, TCustomObjs* aObjs) override;
    std::string GetScriptInfo() const override;
    int FindResWord() override;
    // Reads a metadata script statement by statement (IbParserScript.cpp).
    void ParseText() override;

    // Classifies grants, removes indices that duplicate key constraints, links
    // the structure and records which columns and views use which domains.
    void Link_Depend() override;

    // Table and column of a CREATE TABLE being read, for error positions.
    std::string TableName, FieldName;
    bool AutoDDL = true;
    TStatement* fStatement = nullptr;
    // The dialect a script is read in until it sets its own.
    int InitialSQLDialect = 1;
    // The text a description statement sets, while the statement is handed on.
    std::string StatementDescription;

    // The data-type reader: from the type's first symbol to the symbol after
    // it, filling the field. With columnOptions the column options (DEFAULT,
    // NOT NULL, COLLATE, BY DESCRIPTOR/VALUE, CHECK text) follow.
    void ReadDataType(TFldData& f, bool columnOptions);
    // DEFAULT, NOT NULL, NULL, COLLATE, BY DESCRIPTOR/VALUE, CHECK and
    // GENERATED ... AS IDENTITY after a column's type, in any order.
    void ReadColumnOptions(TFldData& f);

protected:
    void InitResWords() override;
    void ScanSymbol() override;
    // Reads the body that follows AS in a script statement into obj's Body.
    virtual void ReadBody(TDbObj* obj, int start);
    // Reads a DEFAULT value and returns its text as written.
    virtual std::string ReadDefault(TDbObj* obj);
    // Reads the parenthesised expression of COMPUTED BY or CHECK, standing on
    // its "(", and returns its text with the parentheses.
    virtual std::string ReadParenExpr(TDbObj* obj);

    // A symbol that may stand for a name: an identifier, or a word Firebird
    // does not reserve.
    bool IsName() const { return Sy == syIdent || IbSymbolMayName(Sy); }
    // The name of the current symbol as the system tables store it.
    std::string NameText() const;
    // Whether the current symbol is the keyword sy. The extraction reads every
    // body under the structure's default server version, which leaves words
    // such as OPEN, FETCH, CROSS, USING and ROWS unreserved: they arrive as
    // identifiers, yet where the grammar expects the keyword they still are
    // one. A quoted identifier never is.
    bool IsWord(unsigned char sy) const;
    // Whether the name after a table reference is its alias rather than the
    // first of the words that may follow one.
    bool AtAlias() const { return IsName() && !IsWord(syROWS) && !IsWord(syCROSS) && !IsWord(syUSING); }

    TIBServerOptions fIBServerOptions;
    // Passes a balanced parenthesised group, standing on its "(".
    void SkipParenGroup();
    // (START WITH n INCREMENT BY m) of an identity column; anything else in
    // the group is the server's to read.
    void ReadIdentityOptions(TFldData& f);
    // SQL SECURITY DEFINER or INVOKER of a routine or trigger (Firebird 4).
    void ReadSqlSecurity(TDbObj& o);
    // ENABLE PUBLICATION or DISABLE PUBLICATION, when it stands here.
    std::optional<bool> ReadPublicationState();
    // The clauses after a CREATE TABLE's columns, in any order.
    void ReadTableAttributes(TTblData& t);
    // INCLUDE or EXCLUDE ALL or TABLE list TO / FROM PUBLICATION.
    void ReadPublicationTables(bool include);
    // Set while a CREATE DOMAIN is read: its CHECK may name VALUE.
    bool fReadingDomain = false;
    // A parenthesised parameter list, standing on its "(".
    void ReadParams(TDbObj* owner, TNamedList<TFldData>& into, TParamInOutType inOut,
                    const std::map<std::string, std::string>& keptDescriptions);

private:
    void ClassifyGrants();
    void RemoveConstraintIndices();
    void LinkDomainUse();

    // The statement level of a script (IbParserScript.cpp).
    void ReadScriptStatement();
    void ReadDataStatement(TStatType typ, TDbOperation op);
    // Ends the statement at the terminator (strict: nothing else may come
    // first) and, when asked, hands it to the add-statement event.
    void EndStatement(TStatType typ, const std::string& name, TDbObject kind, TDbOperation op,
                      const std::string& owner, bool report, bool strict);
    void SkipToTerm();
    // Takes the links of an object the script built and drops out of the
    // objects on their other side.
    void ForgetLinks(TDbObj* obj);
    // Adds what the script built to the collection; what it refuses (a
    // duplicate) is freed with its links forgotten. Null when refused.
    TDbObj* AddBuilt(std::unique_ptr<TDbObj> obj);
    // The name at the current symbol, which is passed; empty with an error
    // when there is none.
    std::string ReadName();
    // The current word as written in upper case.
    std::string WordText() const;
    void ReadNameList(std::vector<std::string>& into);
    char NextCharTaken();
    void ReadConnect(bool create);
    void ReadSetStatement();
    void ReadSetTerm();
    void ReadCreate();
    void ReadLaterStatement(TDbOperation op);
    void ReadCreateTable(bool temporary);
    std::unique_ptr<TFldData> ReadColumn(const std::string& table, int position,
                                         std::vector<std::unique_ptr<TCtrData>>& constraints);
    std::unique_ptr<TCtrData> ReadConstraint(const std::string& table, const std::string& name,
                                             const std::string& column);
    void ReadReferences(TCtrData& c);
    void AddConstraint(std::unique_ptr<TCtrData>& c);
    void ReadCreateIndex();
    void ReadCreateDomain();
    void ReadCreateException(bool alter);
    void ReadCreateGenerator();
    void ReadCreateRole();
    // ALTER ROLE: a change of its system privileges reaches the role read.
    void ReadAlterRole();
    // Standing after SET or DROP: whether SYSTEM PRIVILEGES follow, read.
    bool ReadSystemPrivilegesWords();
    // The names after SET SYSTEM PRIVILEGES TO.
    std::vector<std::string> ReadSystemPrivilegeNames();
    void ReadCreateCollation();
    void ReadAlterCharacterSet();
    void ReadProcedureHeader(TPrcData& p);
    void ReadCreateProcedure(TDbOperation op, bool orAlter);
    void ReadCreateFunction(TDbOperation op, bool orAlter);
    // CREATE [OR ALTER], RECREATE or ALTER PACKAGE [BODY], standing on PACKAGE.
    void ReadCreatePackage(TDbOperation op);
    void ReadTriggerHeader(TTrgData& t);
    // The events of a DDL trigger, after its BEFORE or AFTER, into its type.
    void ReadDdlTriggerEvents(TTrgData& t);
    void ReadCreateTrigger(bool orAlter, bool alterOnly);
    void ReadCreateView();
    void ReadAlterDatabase();
    void ReadDeclare();
    void ReadExecuteStatementLevel();
    void ReadAlter();
    void ReadAlterTable();
    void ReadDrop();
    void ReadGrant();
    // CREATE TABLE, ALTER ANY VIEW, DROP DATABASE: a DDL privilege of a GRANT.
    void ReadDdlPrivilege(TGntData& g);
    void ReadCommentOn();
    void ReadDescribe();

    // Where the password literal of the CONNECT being read begins and ends.
    int fPasswordFrom = 0, fPasswordTo = 0;
    // Tables given a primary key by the script.
    std::set<std::string> fPKeyTables;
};

class TIbExParser : public TIbParser {
public:
    explicit TIbExParser(TStructureExtractor* aExtractor);
    std::string ClassName() const override { return "TIbExParser"; }

    void ErrMsg(const std::string& Msg) override;
    // Parses the body of one object and records its dependencies.
    void ParseObjBody(TDbObj* aObj) override;
    // Parses the loaded text as the body of aObj.
    void ParseObjTxt(TDbObj* aObj) override;
    // Every body of the collection in the extraction's order: domains,
    // procedures, triggers, views, indices, then computed columns table by
    // table, then checks.
    void ParseAllBodies();

    TDbObj* ParsedObj = nullptr;

protected:
    void ReadBody(TDbObj* obj, int start) override;
    std::string ReadDefault(TDbObj* obj) override;
    std::string ReadParenExpr(TDbObj* obj) override;

private:
    // Body level (IbExParser.cpp).
    void ReadDeclarations();
    void ReadBlock();
    void ReadStatement();
    void ReadAssignment(const std::string& name);
    void ReadCursorStatement(bool fetch);
    void ReadExecute();
    void ReadExecuteStatement();
    void ReadExecuteBlock();
    void ReadFor();
    void ReadInsert();
    void ReadUpdate();
    void ReadDelete();
    void ReadMerge();
    void ReadWhen();
    void ReadSet();
    void ReadTargets();
    // The target of INSERT, UPDATE, DELETE or MERGE: linked as a table, else
    // a view; with pushScope a scope holding it is opened for its columns.
    TSelectContext* ReadDmlTarget(bool pushScope);
    TDbObj* DmlTargetObj(const std::string& name) const;
    void ReadColumnList(TDbObj* target);
    void ReadSetList(TDbObj* target);
    void ReadReturning(TDbObj* target, const std::string& table);
    void ReadWhereTail(TDbObj* target, const std::string& table);
    // A declared type that names a domain or a table's column links it.
    void LinkDataType(const TFldData& t);
    // A package's header or body: the routines it declares and implements.
    void ReadPackageText();
    // A routine called through its package, standing on the "." after the
    // package's name: links the package and passes the routine's name.
    void ReadPackagedName(const std::string& package);
    // Standing on a ".": whether a name and "(" follow, which after a name
    // makes a packaged function's call rather than a qualified column.
    bool NextIsPackagedCall() const;
    void SkipSubscript();

    // Queries and expressions (IbExParserQuery.cpp).
    void ReadQuery();
    void ReadSelect();
    void ReadSelectListAndFrom(TSelectContext& ctx);
    void ReadFromList(TSelectContext& ctx);
    void ReadFromPrimary(TSelectContext& ctx);
    void ReadPlan();
    void ReadPlanExpr();
    void ReadQueryTail();
    void ReadOrderAndRows();
    void ReadExprList(bool orderBy);
    void ReadCondition();
    void ReadConjunction();
    void ReadPredicate();
    void ReadExpr();
    void ReadTerm();
    void ReadFactor();
    void ReadArgs();
    void ReadCase();
    void ReadFunction(const std::string& name);
    void ReadNewOld(const std::string& column);
    bool ReadTimePart(const char* error);
    std::string ColumnText() const;
    // Expects "(" then reads a query or a list of expressions up to ")".
    void ReadParenQueryOrList();

    // Whether a query may read its select list a second time: only while the
    // body being read has produced no error of its own.
    bool SecondPassAllowed() const { return fErrorCount == fBodyErrorStart; }
    // Guards the recursive readers against texts nested deeper than any real
    // body: the text is reported and its rest skipped.
    class TDepthGuard {
    public:
        explicit TDepthGuard(TIbExParser& p);
        ~TDepthGuard() { --fP.fDepth; }
        bool Ok() const { return fOk; }

    private:
        TIbExParser& fP;
        bool fOk;
    };
    int fDepth = 0;
    int fBodyErrorStart = 0;
    bool fAbandoned = false;
    bool fDomainBody = false;
    // Queries whose first pass is under way: a query inside one of them need
    // not resolve anything, as the enclosing second pass reads it again.
    int fCollecting = 0;
};

}  // namespace dbc
