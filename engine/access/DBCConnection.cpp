/*
 * Gives connections and queries a base behaviour that works with no database behind it:
 * connections report themselves closed, result sets are at their end and lookups find nothing. The
 * parts that do real work are the copying of options, the building of the connection string, the
 * report on a connected database and the passing on of events. A derived connection calls the
 * before and after relays around its own connecting and disconnecting, since the base SetConnected
 * calls none of them. Errors go through DoErrorMessage, which falls back to the standard error
 * stream.
 */
#include "engine/access/DBCConnection.h"

#include <cmath>
#include <iostream>

#include "engine/core/TextHelpers.h"
#include "platform/rtl/StringList.h"

namespace dbc {

TDBCCustomConnection::TDBCCustomConnection(TComponent* owner)
    : TComponent(owner),
      fConnectionOptions(std::make_unique<TConnectionOptions>()),
      fIBServerOptions(std::make_unique<TIBEngineOptions>()) {}

TDBCCustomConnection::~TDBCCustomConnection() = default;

// Copies values into the option objects this connection already owns, so the two stay independent
// afterwards. The types go through virtual setters, which lets a derived class react. Event
// handlers, the supported sets and the connected state are not copied.
void TDBCCustomConnection::Assign(const TDBCCustomConnection& source) {
    if (&source == this) return;
    SetConnectionType(source.ConnectionType());
    SetDatabaseType(source.DatabaseType());
    fConnectionOptions->Assign(source.ConnectionOptions());
    fIBServerOptions->Assign(source.IBServerOptions());
}

void TDBCCustomConnection::AssignTo(TDBCCustomConnection& dest) const { dest.Assign(*this); }

void TDBCCustomConnection::SetDatabaseType(TDatabaseType value) { fDatabaseType = value; }

void TDBCCustomConnection::SetConnectionType(TconnectionType value) { fConnectionType = value; }

bool TDBCCustomConnection::GetConnected() const { return false; }

void TDBCCustomConnection::SetConnected(bool) {}

// For host "srv" and database "/data/a.fdb", TCP with port 3051 gives "srv/3051:/data/a.fdb", and
// with port 0 "srv:/data/a.fdb". SPX gives "srv@/data/a.fdb".
std::string TDBCCustomConnection::DBConnectionString() const {
    const TConnectionOptions& co = ConnectionOptions();
    std::string result = co.DatabaseName;
    if (fDatabaseType != dbInterBase || co.HostName.empty()) return result;
    switch (co.Protocol) {
        case ptSPX: return co.HostName + "@" + result;
        case ptNamedPipe: return "\\\\" + co.HostName + "\\" + result;
        case ptTCP:
        // A local protocol with a host name filled in is treated as TCP; without a host the plain
        // name has already been returned.
        case ptLocal:
            if (co.Port != 0) return co.HostName + "/" + IntToStr(co.Port) + ":" + result;
            return co.HostName + ":" + result;
    }
    return result;
}

// The base has no query to offer, so code that works with any connection must be ready for null.
std::unique_ptr<TDBCQuery> TDBCCustomConnection::CreateQuery(TComponent*) { return nullptr; }

void TDBCCustomConnection::StartTransaction() {}

void TDBCCustomConnection::Commit() {}

void TDBCCustomConnection::Rollback() {}

bool TDBCCustomConnection::InTransaction() { return false; }

bool TDBCCustomConnection::CreateDatabase() {
    // ClassName is virtual, so the message names the derived class that lacks the override.
    DoErrorMessage("CREATE DATABASE not implemented (" + ClassName() + ").");
    return false;
}

void TDBCCustomConnection::ReConnect(const std::string&) {}

// Closing comes first because a SetConnected that ignores a request for its current state would
// otherwise leave an open connection untouched.
void TDBCCustomConnection::ConnectAfresh() {
    SetConnected(false);
    SetConnected(true);
}

void TDBCCustomConnection::DoErrorMessage(const std::string& aText) {
    if (OnErrorMessage) {
        OnErrorMessage(this, aText);
        return;
    }
    // Nobody listens: the user still has to learn of the failure.
    std::cerr << aText << std::endl;
}

void TDBCCustomConnection::DoLogNextLine(const std::string& aTxt) {
    if (OnLogNextLine) OnLogNextLine(this, aTxt);
}

void TDBCCustomConnection::DoBeforeConnect() {
    if (OnBeforeConnect) OnBeforeConnect(this);
}

void TDBCCustomConnection::DoBeforeDisconnect() {
    if (OnBeforeDisconnect) OnBeforeDisconnect(this);
}

void TDBCCustomConnection::DoAfterConnect() {
    if (OnAfterConnect) OnAfterConnect(this);
}

void TDBCCustomConnection::DoAfterDisconnect() {
    if (OnAfterDisconnect) OnAfterDisconnect(this);
}

std::string TDBCCustomConnection::TestConnectInfo() {
    if (!Connected() || fDatabaseType != dbInterBase) return {};
    const TIBEngineOptions& so = IBServerOptions();
    const TIBDatabaseOptions& d = so.IBDatabaseOptions;
    // Without a server version the database facts have not been filled in, and the lines below
    // would show mere defaults.
    if (d.ServerVersion.empty()) return {};
    std::string s;
    auto line = [&s](const std::string& text) { s += text + CRLF; };
    line(d.ServerImplementation.empty() ? d.ServerVersion : d.ServerVersion + " (" + d.ServerImplementation + ")");
    if (!ConnectionOptions().ClientLibrary.empty()) line("Client library: " + ConnectionOptions().ClientLibrary);
    line("Database name : " + ConnectionOptions().DatabaseName);
    if (!so.DBCharSet().empty()) line("Character set : " + so.DBCharSet());
    line("ODS version   : " + IntToStr(d.ODSMajorVersion) + "." + IntToStr(d.ODSMinorVersion));
    line("SQL Dialect   : " + IntToStr(d.DBSQLDialect));
    line("Sweep interval: " + IntToStr(d.SweepInterval));
    line("Page size     : " + IntToStr(d.PageSize));
    line(std::string("Read-only     : ") + (d.ReadOnly ? "True" : "False"));
    line(std::string("Forced writes : ") + (d.ForcedWrites ? "On" : "Off"));
    // Multiplied as doubles, so a large cache cannot overflow an integer on the way: 2048 pages of
    // 8192 bytes give 16384 Kb.
    const long long kb = std::llround(static_cast<double>(d.NumBuffers) * d.PageSize / 1024.0);
    line("Buffers       : " + IntToStr(d.NumBuffers) + " pages (" + IntToStr(kb) + " Kb)");
    return s;
}

// ---------------------------------------------------------------------------

TDBCQuery::TDBCQuery(TComponent* owner) : TComponent(owner) {}

TDBCQuery::~TDBCQuery() = default;

void TDBCQuery::SetDatabase(TDBCDatabase* value) { fDatabase = value; }

// The text goes as it is, with the line break it may end with.
void TDBCQuery::SetSQLText(const std::string& text) { GetSQL() = rtl::SplitLines(text, true); }

// SetSQLText writes through this virtual method, so an override that returns another list receives
// the text there and fSQL stays unused.
std::vector<std::string>& TDBCQuery::GetSQL() { return fSQL; }

// At the end from the start: a loop that runs until Eof stops at once, which matters because the
// base Next moves nothing.
bool TDBCQuery::GetEof() const { return true; }

void TDBCQuery::SetParamCheck(bool) {}

bool TDBCQuery::GetParamCheck() const { return true; }

db::TParams& TDBCQuery::GetParams() { return fParams; }

bool TDBCQuery::GetActive() const { return false; }

db::TFields& TDBCQuery::GetFields() { return fFields; }

void TDBCQuery::First() {}

void TDBCQuery::Last() {}

void TDBCQuery::Next() {}

// Null stands for a field that is not there; the base has none to find.
db::TField* TDBCQuery::FieldByName(const std::string&) { return nullptr; }

void TDBCQuery::Open() {}

void TDBCQuery::Close() {}

void TDBCQuery::ExecSQL() {}

db::TParam* TDBCQuery::ParamByName(const std::string&) { return nullptr; }

void TDBCQuery::Prepare() {}

}  // namespace dbc
