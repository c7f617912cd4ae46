/*
 * Drives an access connection that it only references, and copies what that connection knows about
 * the database into the server options after each successful connect. SetConnected raises the
 * connection events and turns failures into messages, while ReConnect raises no events and lets
 * exceptions through. Queries made here are bound to the access connection held at that moment.
 */
#include "engine/access/DBCConnectionZEOS.h"

#include <exception>

namespace dbc {

TDBCConnectionZEOS::TDBCConnectionZEOS(TComponent* owner) : TDBCCustomConnection(owner) {
    SetDatabaseType(dbMySQL);
    fSupportedDatabases = TDatabaseSetType{dbInterBase, dbSybaseASA, dbMySQL, dbOracle, dbMSSQL};
    SetConnectionType(cnZEOS);
}

TDBCConnectionZEOS::~TDBCConnectionZEOS() = default;

bool TDBCConnectionZEOS::GetConnected() const { return fConnection && fConnection->Connected(); }

void TDBCConnectionZEOS::SetConnected(bool value) {
    // Besides avoiding repeated events, this guards the disconnect branch: it is reached only when
    // connected, which implies that fConnection is set.
    if (value == GetConnected()) return;
    if (value) {
        DoBeforeConnect();
        try {
            // Thrown inside the try, so a missing connection is reported the same way as a failed
            // connect.
            if (!fConnection) throw db::EDatabaseError(ClassName() + "(" + Name + "): Connection not assigned.");
            fConnection->Connect();
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
        }
        // Asks for the state again, since the handler above swallows the failure. The facts are
        // taken before the event, so its handlers can already read them.
        if (GetConnected()) {
            TakeDatabaseInfo();
            DoAfterConnect();
        }
    } else {
        DoBeforeDisconnect();
        fConnection->Disconnect();
        DoAfterDisconnect();
    }
}

void TDBCConnectionZEOS::TakeDatabaseInfo() {
    const zeos::TZDatabaseInfo& i = fConnection->DatabaseInfo();
    TIBDatabaseOptions& d = IBServerOptions().IBDatabaseOptions;
    d.ServerVersion = i.ServerVersion;
    d.ServerImplementation = i.ServerImplementation;
    d.DBImplementationNo = i.ImplementationNo;
    d.DBImplementationClass = i.ImplementationClass;
    d.ODSMajorVersion = i.ODSMajor;
    d.ODSMinorVersion = i.ODSMinor;
    d.PageSize = i.PageSize;
    d.ForcedWrites = i.ForcedWrites;
    d.SweepInterval = i.SweepInterval;
    d.ReadOnly = i.ReadOnly;
    d.NumBuffers = i.NumBuffers;
    d.DBSQLDialect = i.SQLDialect;
    // A dialect outside 1 to 3 leaves the working dialect as it was: a reported 0 keeps an earlier
    // 3. DBSQLDialect above takes the reported value regardless.
    if (i.SQLDialect >= 1 && i.SQLDialect <= 3) IBServerOptions().SQLDialect = i.SQLDialect;
}

std::unique_ptr<TDBCQuery> TDBCConnectionZEOS::CreateQuery(TComponent* owner) {
    auto q = std::make_unique<TDBCZEOSQuery>(owner);
    q->SetConnection(this);
    // The inner query needs its own link to the access connection. Assigning another one to the
    // adapter later does not rebind queries already made.
    q->Query().SetConnection(fConnection.get());
    return q;
}

bool TDBCConnectionZEOS::CreateDatabase() {
    if (!fConnection) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection not assigned.");
        return false;
    }
    if (fConnection->Connected()) fConnection->Disconnect();
    // True means only that the access connection is closed now.
    return true;
}

void TDBCConnectionZEOS::ReConnect(const std::string&) {
    if (!fConnection) throw db::EDatabaseError(ClassName() + "(" + Name + "): Connection not assigned.");
    if (fConnection->Connected()) fConnection->Disconnect();
    fConnection->Connect();
    // Reached only if Connect did not throw; after a failure the options keep the earlier facts.
    TakeDatabaseInfo();
}

// The client connection takes nothing from the server options, so an open one
// already works with them: only the database's facts are read again. Closing
// it would let the embedded engine shut the database down and read it in
// afresh on the next attachment.
void TDBCConnectionZEOS::ConnectAfresh() {
    // A closed connection takes the normal route, with its events and error messages.
    if (!GetConnected()) return SetConnected(true);
    TakeDatabaseInfo();
}

TDBCZEOSQuery::TDBCZEOSQuery(TComponent* owner)
    : TDBCQuery(owner), fQuery(std::make_unique<zeos::TZQuery>(this)) {}

TDBCZEOSQuery::~TDBCZEOSQuery() = default;

}  // namespace dbc
