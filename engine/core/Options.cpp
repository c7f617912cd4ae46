/*
 * Resets and copies the option objects and turns them into the SQL text that opens a script. The
 * Def methods return a bare statement, or an empty string when there is nothing to write, and
 * ConnectHeaderDef joins them and adds the terminators. Connection values come in as a separate
 * TConnectionOptions, while the character set is kept in the server options in upper case.
 */
#include "engine/core/Options.h"

#include <cstdio>

#include "engine/core/TextHelpers.h"

namespace dbc {

void TConnectionOptions::Clear() {
    DatabaseName.clear();
    UserName.clear();
    Password.clear();
    RoleName.clear();
    DBUserName.clear();
    DBPassword.clear();
    DBRoleName.clear();
    Port = 0;
    HostName.clear();
    Protocol = ptLocal;
    UseWindowsAuthentication = false;
    ConnectionString.clear();
    ClientLibrary.clear();
}

void TIBCompareOptions::Assign(const TIBCompareOptions& src) {
    // Saved first because the whole-object copy below overwrites it; that copy also picks up
    // fields added later.
    bool keep = UseRECONNECT;
    *this = src;
    UseRECONNECT = keep;
}

void TIBCompareOptions::Clear() {
    UseRECONNECT = true;
    DbCharsetCompare = false;
    FldCharsetCompare = false;
    UpdateDescriptionMode = udSysTables;
    UpdateFieldPosition = true;
    ExtractOnlyComparedObjects = true;
    IgnoreIBEObjects = true;
}

std::string TIBDatabaseOptions::Def() const {
    std::string s;
    if (!ServerVersion.empty()) s += "   Server version: " + ServerVersion + " \r\n";
    // A major version of 0 means the database facts were not filled in, so this part is left out.
    if (ODSMajorVersion > 0) {
        char buf[512];
        // Widened before multiplying, since the byte count can exceed an int: 200000 buffers of
        // 16384 bytes give 3200000 Kb.
        long long kb = static_cast<long long>(NumBuffers) * PageSize / 1024;
        std::snprintf(buf, sizeof buf,
                      "   SQLDialect: %d. ODS: %d.%d. Forced writes: %s. Sweep inteval: %d.\r\n"
                      "   Page size: %d. Cache pages: %d (%lld Kb). Read-only: %s. ",
                      DBSQLDialect, ODSMajorVersion, ODSMinorVersion, ForcedWrites ? "On" : "Off",
                      SweepInterval, PageSize, NumBuffers, kb, ReadOnly ? "True" : "False");
        s += buf;
    }
    if (s.empty()) return s;
    return "/*" + s.substr(2) + "*/";
}

void TIBServerOptions::SetDBCharSet(const std::string& v) { fDBCharSet = UpperCase(v); }

// Goes field by field so that the compare options pass through their own Assign and the target
// keeps its UseRECONNECT; plain operator= would copy that too.
void TIBServerOptions::Assign(const TIBServerOptions& src) {
    SQLServerVersion = src.SQLServerVersion;
    SQLDialect = src.SQLDialect;
    fDBCharSet = src.fDBCharSet;
    IBCompareOptions.Assign(src.IBCompareOptions);
    IBDatabaseOptions.Assign(src.IBDatabaseOptions);
}

void TIBServerOptions::Clear() {
    SQLDialect = 3;
    fDBCharSet.clear();
    IBDatabaseOptions.Clear();
    // This puts UpdateDescriptionMode back to udSysTables whatever the version, so
    // UseServerVersion has to be called after Clear, not before.
    IBCompareOptions.Clear();
}

void TIBServerOptions::UseServerVersion(TIBSQLServerVersionType version) {
    SQLServerVersion = version;
    IBCompareOptions.UpdateDescriptionMode = RefusesSystemTableWrites(version) ? udComment : udSysTables;
}

bool TIBServerOptions::ODS_GE10() const {
    // Either source is enough: with no ODS read (0), the configured server version decides, which
    // relies on the order of the version enumerators.
    if (IBDatabaseOptions.ODSMajorVersion >= 10) return true;
    return SQLServerVersion >= st_InterBase_6x;
}

std::string TIBServerOptions::DBCharSetDef() const {
    // The exact comparison with "NONE" works because SetDBCharSet stores upper case.
    if (fDBCharSet.empty() || fDBCharSet == "NONE") return "";
    return "SET NAMES " + fDBCharSet;
}

std::string TIBServerOptions::SQLDialectDef() const {
    return SQLDialect == 3 ? "SET SQL DIALECT 3" : "";
}

std::string TIBServerOptions::ConnectDatabaseDef(const TConnectionOptions& co) const {
    if (co.DatabaseName.empty()) return "";
    std::string s = "CONNECT " + QuoteLiteral(co.DatabaseName);
    if (!co.UserName.empty()) s += " USER " + QuoteLiteral(co.UserName);
    if (!co.Password.empty()) s += " PASSWORD " + QuoteLiteral(co.Password);
    if (!co.RoleName.empty()) s += " ROLE " + QuoteLiteral(co.RoleName);
    return s;
}

std::string TIBServerOptions::CreateDatabaseDef(const TConnectionOptions& co) const {
    if (co.DatabaseName.empty()) return "";
    std::string s = "CREATE DATABASE " + QuoteLiteral(co.DatabaseName);
    if (!co.UserName.empty() || !co.Password.empty()) {
        s += CRLF;
        if (!co.UserName.empty()) s += " USER " + QuoteLiteral(co.UserName);
        if (!co.Password.empty()) s += " PASSWORD " + QuoteLiteral(co.Password);
    }
    // A page size of 0 leaves the clause out and the choice to the server.
    if (IBDatabaseOptions.PageSize != 0) s += std::string(CRLF) + "PAGE_SIZE " + IntToStr(IBDatabaseOptions.PageSize);
    // Unlike DBCharSetDef, this writes NONE out as well, as it is a valid default for a new
    // database.
    if (!fDBCharSet.empty()) s += "  DEFAULT CHARACTER SET " + fDBCharSet;
    return s;
}

// The character set and dialect come before CONNECT because they apply to the connection being
// opened. Each statement brings its own leading line break, so the header starts with one when
// there is no database comment.
std::string TIBServerOptions::ConnectHeaderDef(const TConnectionOptions& co) const {
    std::string s = DBInfoDef();
    std::string cs = DBCharSetDef();
    if (!cs.empty()) s += std::string(CRLF) + cs + ";";
    std::string dia = SQLDialectDef();
    if (!dia.empty()) s += std::string(CRLF) + dia + ";";
    std::string con = ConnectDatabaseDef(co);
    if (!con.empty()) s += std::string(CRLF) + con + ";";
    return s;
}

void TIBServerOptions::ExtractDatabaseParams(const std::vector<std::string>& aParams, TConnectionOptions& co) {
    // Parameters missing from the list end up empty, and DatabaseName is cleared too, so a caller
    // must set it after this call. The character set lives outside co and keeps its value unless
    // LC_CTYPE appears.
    co.Clear();
    for (const std::string& line : aParams) {
        // Splitting at the first '=' lets a value contain more of them: "PASSWORD=a=b" yields
        // "a=b". Lines without one are skipped, and a repeated name takes its last value.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (SameText(name, "USER_NAME")) co.UserName = value;
        else if (SameText(name, "PASSWORD")) co.Password = value;
        else if (SameText(name, "SQL_ROLE_NAME")) co.RoleName = value;
        else if (SameText(name, "LC_CTYPE")) SetDBCharSet(value);
    }
}

}  // namespace dbc
