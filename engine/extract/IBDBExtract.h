#pragma once
// TIBDBExtract: reads the metadata of one InterBase/Firebird database from its
// system tables into a structure: connect, probe which optional system-table
// columns the server has, run one reader per object kind, then let the body
// parser link the dependencies.
//
// The readers live in IBDBExtract*.cpp, one file per group of kinds; the
// decoding rules they share with each other are declared at the end.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/access/DBCConnection.h"
#include "engine/core/ServerGeneration.h"
#include "engine/core/SparseText.h"
#include "engine/core/SystemNameMap.h"
#include "engine/extract/CustomExtract.h"

namespace db {
class TField;
}  // namespace db

namespace dbc {

class TCtrData;
class TCustomObjs;
class TFldData;
class TGntData;
class TPrcData;
class TTblData;

// The rows of one query read for all owners at once (the columns of every
// table, the key columns of every index), grouped by owner name: one query
// instead of a detail query, and a round trip into the engine, per owner.
template <class T>
class TOwnerGroups {
public:
    // The group of owner while the rows are read. The rows of one owner need
    // not come together: a query that leaves the order to the client spares
    // the server a sort of every wide row.
    std::vector<T>& Of(const std::string& owner) {
        if (!fGroups.empty() && fGroups.back().first == owner) return fGroups.back().second;
        auto [at, added] = fIndex.try_emplace(owner, fGroups.size());
        if (added) fGroups.emplace_back(owner, std::vector<T>());
        return fGroups[at->second].second;
    }
    // After the last row: sorted by name (byte order) for the lookups.
    void Sort() {
        fIndex.clear();
        std::sort(fGroups.begin(), fGroups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // The same, with each owner's rows put in order too.
    template <class Less>
    void Sort(Less rowLess) {
        Sort();
        for (auto& g : fGroups) std::stable_sort(g.second.begin(), g.second.end(), rowLess);
    }
    std::vector<T>* Find(const std::string& owner) {
        auto g = std::lower_bound(fGroups.begin(), fGroups.end(), owner,
                                  [](const auto& e, const std::string& key) { return e.first < key; });
        return g == fGroups.end() || g->first != owner ? nullptr : &g->second;
    }
    bool Empty() const { return fGroups.empty(); }
    // Every group in turn, with its owner's name.
    template <class Visit>
    void ForEach(Visit visit) {
        for (auto& g : fGroups) visit(g.first, g.second);
    }
    std::vector<T> Take(const std::string& owner) {
        std::vector<T>* g = Find(owner);
        return g ? std::move(*g) : std::vector<T>();
    }
    void Clear() {
        fGroups.clear();
        fIndex.clear();
    }

private:
    std::vector<std::pair<std::string, std::vector<T>>> fGroups;
    std::unordered_map<std::string, size_t> fIndex;
};

// The same values read out of a row, for a type kept beyond its row.
struct TTypeValues {
    int Type = 0, Length = 0, CharLength = 0, SubType = 0, Scale = 0, Precision = 0, Segment = 0;
    bool HasPrecision = false;  // the server has the column
};

class TIBDBExtract : public TCustomExtract {
public:
    explicit TIBDBExtract(TComponent* owner = nullptr);
    ~TIBDBExtract() override;
    std::string ClassName() const override { return "TIBDBExtract"; }

    TDBCCustomConnection* DBCConnection() const { return fConnection.get(); }
    void SetDBCConnection(TDBCCustomConnection* value) { fConnection = value; }

    // Clears the structure and fills it from the database; false after any
    // error, which has then been reported through DoErrorMessage. The
    // connection is left disconnected in every case.
    bool ExtractDatabase() override;

    // What the last capability probe found (all false before the first run).
    bool RdbRoles() const { return fRdbRoles; }
    bool RdbFldPrecision() const { return fRdbFldPrecision; }
    bool RdbUdfPrecision() const { return fRdbUdfPrecision; }
    bool RdbPrcPrecision() const { return fRdbPrcPrecision; }
    bool RdbGnrDescription() const { return fRdbGnrDescription; }
    bool RdbRolDescription() const { return fRdbRolDescription; }
    bool RdbRolSysFlag() const { return fRdbRolSysFlag; }
    bool RdbRelationType() const { return fRdbRelationType; }
    bool RdbUpdateRule() const { return fRdbUpdateRule; }
    bool RdbDeleteRule() const { return fRdbDeleteRule; }
    bool RdbProcParamParameterMechanism() const { return fRdbProcParamParameterMechanism; }
    bool RdbProcParamDefaultSource() const { return fRdbProcParamDefaultSource; }
    bool RdbProcParamCollationID() const { return fRdbProcParamCollationID; }
    bool RdbRelFldGeneratorName() const { return fRdbRelFldGeneratorName; }
    bool RdbRelFldIdentityType() const { return fRdbRelFldIdentityType; }
    bool RdbParamTableColumn() const { return fRdbParamTableColumn; }

protected:
    using TReader = void (TIBDBExtract::*)();

    void RunSteps();
    void ProbeCapabilities();
    // The properties of the database itself (Firebird 3 LINGER).
    void ExtractDatabaseProperties();
    void ParseBodiesAndLink();

    void ExtractDomains();
    void ExtractTables();
    // The columns of every table, in one query: a detail query per table cost
    // a round trip into the engine per table. Grouped by table name (byte
    // order), each group in column order, not yet owned by a table.
    using TColumnGroups = TOwnerGroups<std::unique_ptr<TFldData>>;
    TColumnGroups ExtractTableFields();
    // Which domain a column is typed by, or that it has none (with its check);
    // the error to say when its domain is missing, else empty.
    std::string ResolveColumnDomain(TFldData& f, const std::string& tableName);
    // What the column pass, which reads the columns of every relation, leaves
    // for the steps after it: the columns of the relations that are not tables
    // (the views', which the views step then reads from here instead of
    // scanning every column again); the (relation, column) pairs the server
    // keeps without a position, or without a field source (a table has no
    // such column, a view keeps it); and the errors of missing domains by
    // relation, said only for the tables taken.
    struct TColumnPass {
        std::optional<TColumnGroups> Others;
        std::set<std::pair<std::string, std::string>> Unplaced, Sourceless;
        std::map<std::string, std::vector<std::string>> Errors;
    };
    std::unique_ptr<TColumnPass> fColumnPass;
    // What a column or a routine's parameter takes from its field source
    // (RDB$FIELDS): its type, character set and collation, check, default
    // and computation.
    struct TFieldSource {
        TTypeValues Type;
        bool HasCharSet = false, HasCollation = false;
        int CharSetId = 0, CollationId = 0;
        TSparseText Validation, Default, Computed;
        bool Dimensions = false;
    };
    using TFieldSources = TSystemNameMap<TFieldSource>;
    // Every field source by name, read in one pass on first use and kept up
    // to the procedures, the last step to type anything from them. Joined in
    // the server, every column or parameter looked its source up through an
    // index: a third of the time of reading the columns, two fifths of
    // reading the parameters.
    const TFieldSources& FieldSources();
    // The one named, from those read or, when it came after them, from the
    // database; null when there is none.
    const TFieldSource* FieldSource(const std::string& name);
    std::optional<TFieldSources> fFieldSources;
    std::unique_ptr<TDBCQuery> fFieldSourceQuery;
    void ExtractIndices();
    void ExtractUniques();
    void ExtractPrimaryKeys();
    void ExtractForeignKeys();
    void ExtractChecks();
    void ExtractFunctions();
    void ExtractViews();
    void ExtractGenerators();
    void ExtractProcedures();
    // The inputs and outputs of every procedure, or the arguments and results
    // of every PSQL function, in one query.
    void ExtractRoutineParameters(TColumnGroups& inputs, TColumnGroups& outputs, bool packages, bool functions);
    void ExtractTriggers();
    // Servers before 2.1 hand exception messages over in the connection's
    // character set: they are read over a connection without one.
    void ExtractExceptions();
    void ExtractRoles();
    // Firebird 4 and later: the system privileges of the roles read.
    void ExtractRoleSystemPrivileges();
    // User-defined collations, and the character sets whose default collation
    // is another than their own-named one.
    void ExtractCollations();
    void ExtractPackages();
    // Privilege rows folded into grants of one grantee, object and option.
    void ExtractGrants();
    // The one owner of each owned kind's objects, when one owns them all.
    std::vector<std::string> SoleOwners(int odsMajor);
    // The text of the grant query for this on-disk structure.
    std::vector<std::string> GrantQuery(int odsMajor, const std::vector<std::string>& soleOwners) const;
    // Whether a grant's object and its grantee, when that is an object of
    // the database, are in the selection of the run.
    bool GrantSelected(const TGntData& g);
    // The name of each system privilege by its number, as a grant to one
    // records it (RDB$USER holds "18" for MODIFY_ANY_OBJECT_IN_DATABASE).
    std::unordered_map<std::string, std::string> SystemPrivilegeNames();

    TCustomObjs& Objs() const;
    bool IgnoreIBEObjects() const;
    // The generation the database's on-disk structure belongs to, which
    // says what its system tables record.
    TIBSQLServerVersionType DatabaseGeneration() const;
    // Whether the database read keeps SQL SECURITY of routines, triggers and
    // tables (RDB$SQL_SECURITY, a Firebird 4 column).
    bool ReadsSqlSecurity() const;
    // Whether the database read has a default publication (Firebird 4).
    bool ReadsPublications() const;
    // DEFINER, INVOKER or empty (no value: the database's default) of a
    // RDB$SQL_SECURITY column; empty without the column.
    static std::string SqlSecurityOf(const db::TField* f);
    // A query of the current run, bound to the connection; the caller owns it.
    std::unique_ptr<TDBCQuery> NewQuery(const std::vector<std::string>& lines = {});
    // The run happens on the user-interface thread: the window must stay alive.
    void ProcessMessages() {
        if (OnProcessMessages) OnProcessMessages();
    }
    // Closes the shared query and empties its text, as each reader leaves it.
    void ResetSharedQuery();
    // Count(*) of a query text on the shared query, for detailed progress.
    int CountRows(const std::vector<std::string>& lines);
    bool WantsDetailedProgress() const { return static_cast<bool>(OnProgressUpdateEx); }
    // The last step of every object: into the collection when accepted (and
    // taken there), otherwise freed; then pending window messages.
    void Store(std::unique_ptr<TDbObj> obj, bool accepted);

    TCompRef<TDBCCustomConnection> fConnection{this};
    std::unique_ptr<TDBCQuery> fQ;

    bool fRdbRoles = false;
    bool fRdbFldPrecision = false;
    bool fRdbUdfPrecision = false;
    bool fRdbPrcPrecision = false;
    bool fRdbGnrDescription = false;
    bool fRdbRolDescription = false;
    bool fRdbRolSysFlag = false;
    bool fRdbRelationType = false;
    bool fRdbUpdateRule = false;
    bool fRdbDeleteRule = false;
    bool fRdbProcParamParameterMechanism = false;
    bool fRdbProcParamDefaultSource = false;
    bool fRdbProcParamCollationID = false;
    bool fRdbRelFldGeneratorName = false;
    bool fRdbRelFldIdentityType = false;
    bool fRdbParamTableColumn = false;

private:
    // The key columns of an index, in position order. The first call of an
    // extraction reads the segments of every index in one query: one detail
    // query per index cost a round trip into the engine per index, and a large
    // schema has thousands of them.
    std::vector<std::string> IndexSegments(const std::string& indexName);
    // Index name -> key columns, sorted by index name; filled on first use.
    TOwnerGroups<std::string> fIndexSegments;
    bool fIndexSegmentsRead = false;
    // The names of the character sets and collations by their numbers, read
    // once per extraction: the column query names them from here, where a
    // subquery of each per row cost a fifth of that query, the largest.
    struct TCharSetNames {
        std::unordered_map<int, std::string> CharSets;
        std::map<std::pair<int, int>, std::string> Collations;  // by character set and collation
        bool Read = false;
    };
    const TCharSetNames& CharSetNames();
    // The name of the character set numbered by charSetId, and of its
    // collation numbered by collationId; empty where the database has none.
    std::string CharSetName(int charSetId);
    std::string CollationName(int charSetId, int collationId);
    TCharSetNames fCharSetNames;
    bool AcceptConstraint(const TCtrData& c);
};

// Decoding rules shared by every reader that types a column, a parameter or an
// argument from the system tables.

// The columns of a query that give a data type (RDB$FIELDS), found once per
// query. Precision is null where the server has no such column.
struct TTypeColumns {
    db::TField* Type = nullptr;
    db::TField* Length = nullptr;
    db::TField* CharLength = nullptr;
    db::TField* SubType = nullptr;
    db::TField* Scale = nullptr;
    db::TField* Precision = nullptr;
    db::TField* Segment = nullptr;
};

// The type columns of a query under the names of RDB$FIELDS.
TTypeColumns FieldTypeColumns(TDBCQuery& q, bool precision);
TTypeValues TypeValuesOf(const TTypeColumns& row);

// Types f from the current row: type code, length, character length (the
// byte length where an old server has none), numeric precision and scale,
// BLOB sub type and segment size.
void DecodeFieldType(TFldData& f, const TTypeColumns& row, bool odsGe10);
void DecodeFieldType(TFldData& f, const TTypeValues& type, bool odsGe10);

// Turns the type already decoded into f.FieldType from its system-table code
// into NUMERIC/DECIMAL with precision and scale where the codes say so.
// precision counts only when hasPrecisionColumn; a null precision is 0.
void DecodeNumericType(TFldData& f, int subType, int scale, bool hasPrecisionColumn, int precision, bool odsGe10);

// A name as the system tables store it: padded with blanks on the right. A
// name may begin with a blank of its own, which must stay.
std::string SystemName(const db::TField* f);
// The same of a column read through StoredName, as its bytes: refused with
// an error when they are no UTF-8.
std::string StoredNameOf(const db::TField* f);

// A stored default source as the kinds expect it: block comments outside
// literals removed, without the keyword DEFAULT or a leading "=".
std::string NormalizeDefaultSource(std::string_view source);

// A validation source without a leading CONSTRAINT keyword and without CHECK.
std::string StripDomainCheck(std::string_view source);

// The select item of a text BLOB column of the system tables (a source, a
// description) under its own name, in the character set NONE, whose BLOBs
// the connection reads as stored. The system tables keep such texts in
// UNICODE_FSS, whose bytes are the UTF-8 the connection reads anyway; in the
// connection's UTF8 the server would copy every value into a new BLOB through
// its transliteration, at the cost of several system calls each.
std::string StoredText(std::string_view column, std::string_view name);

// The select item of a name column of the system tables (CHAR(31) in
// UNICODE_FSS, CHAR(63) in UTF8 from Firebird 4) under its own name, in the
// character set NONE: the same bytes, padding and all, as the connection's
// UTF8 gives. Translated to UTF8, each name went through the server's
// conversion to UTF-16 and back, a third of the time of reading the columns.
std::string StoredName(std::string_view column, std::string_view name);

}  // namespace dbc
