#pragma once
// Option objects: connection parameters, the InterBase/Firebird server options
// with their comparison switches and database facts, and the script options.
// They are plain values copied between components with Assign.

#include <string>
#include <vector>

#include "engine/core/ServerGeneration.h"
#include "engine/core/Types.h"

namespace dbc {

// What a script's statement text holds in place of a password read from it:
// statement texts are logged, shown and written out.
inline constexpr const char* kHiddenPassword = "********";

class TConnectionOptions {
public:
    std::string DatabaseName;
    std::string UserName;
    std::string Password;
    std::string RoleName;
    std::string DBUserName, DBPassword, DBRoleName;
    int Port = 0;
    std::string HostName;
    TDBCProtocol Protocol = ptTCP;
    bool UseWindowsAuthentication = false;
    std::string ConnectionString;
    std::string ClientLibrary;

    void Assign(const TConnectionOptions& src) { *this = src; }
    // Note: Clear leaves ptLocal where construction leaves ptTCP.
    void Clear();
};

class TIBCompareOptions {
public:
    bool DbCharsetCompare = false;
    bool FldCharsetCompare = false;
    TUpdateDescriptionType UpdateDescriptionMode = udSysTables;
    bool ModifySystemTables = false;
    bool GenerateCOMMIT = false;
    bool UseRECONNECT = true;
    bool AllowDataTypeConversion = false;
    bool UpdateFieldPosition = true;
    bool ExtractOnlyComparedObjects = true;
    bool IgnoreIBEObjects = true;

    // Copies every switch except UseRECONNECT.
    void Assign(const TIBCompareOptions& src);
    void AssignTo(TIBCompareOptions& dest) const { dest.Assign(*this); }
    void Clear();
};

class TIBDatabaseOptions {
public:
    std::string ServerVersion;
    std::string ServerImplementation;
    int DBImplementationNo = 0;
    int DBImplementationClass = 0;
    int ODSMajorVersion = 0;
    int ODSMinorVersion = 0;
    int PageSize = 0;
    int ForcedWrites = 0;
    int SweepInterval = 0;
    int ReadOnly = 0;
    int NumBuffers = 0;
    int DBSQLDialect = 0;

    void Assign(const TIBDatabaseOptions& src) { *this = src; }
    void Clear() { *this = TIBDatabaseOptions(); }
    // The database information comment ("/* Server version: ... */"), or empty.
    std::string Def() const;
};

class TIBServerOptions {
public:
    TIBServerOptions() = default;
    TIBServerOptions(const TIBServerOptions&) = default;
    TIBServerOptions& operator=(const TIBServerOptions&) = default;
    virtual ~TIBServerOptions() = default;

    TIBSQLServerVersionType SQLServerVersion = st_FireBird_15;
    int SQLDialect = 3;
    TIBCompareOptions IBCompareOptions;
    TIBDatabaseOptions IBDatabaseOptions;

    const std::string& DBCharSet() const { return fDBCharSet; }
    void SetDBCharSet(const std::string& v);  // stored upper-cased

    void Assign(const TIBServerOptions& src);
    void AssignTo(TIBServerOptions& dest) const { dest.Assign(*this); }
    // Dialect 3, no character set, database and compare options cleared; the
    // server version stays.
    void Clear();

    bool ODS_GE10() const;
    bool CollationStatements() const { return HasCollationStatements(SQLServerVersion); }
    // Whether a column's or domain's collation counts as a difference. Where
    // the server has collations of its own it always does: a column with
    // another collation orders, compares and keeps unique other values than
    // the reference's, and statements give a column its collation.
    bool CollationCompare() const { return IBCompareOptions.FldCharsetCompare || CollationStatements(); }
    // Writes for this server from now on, with the description form it
    // accepts: where no statement may change a system table, descriptions go
    // in with COMMENT ON.
    void UseServerVersion(TIBSQLServerVersionType version);
    std::string DBCharSetDef() const;
    std::string SQLDialectDef() const;
    std::string ConnectDatabaseDef(const TConnectionOptions& co) const;
    std::string CreateDatabaseDef(const TConnectionOptions& co) const;
    std::string DBInfoDef() const { return IBDatabaseOptions.Def(); }
    std::string ConnectHeaderDef(const TConnectionOptions& co) const;
    // name=value lines (USER_NAME, PASSWORD, SQL_ROLE_NAME, LC_CTYPE).
    void ExtractDatabaseParams(const std::vector<std::string>& aParams, TConnectionOptions& co);

private:
    std::string fDBCharSet;
};

// Variants that differ only in which properties a component publishes.
class TIBComparerOptions : public TIBServerOptions {};
class TIBSQLExecOptions : public TIBServerOptions {};
class TIBEngineOptions : public TIBServerOptions {};

class TScriptOptions {
public:
    bool GenerateScript = true;
    bool Connect = true;
    bool SQLDialect = true;
    bool DBCharSet = true;
    bool LocalSQL = false;
    std::string FloatFormat, DateFormat, TimeFormat, DateTimeFormat;

    void Assign(const TScriptOptions& src) { *this = src; }
    void AssignTo(TScriptOptions& dest) const { dest = *this; }
};

}  // namespace dbc
