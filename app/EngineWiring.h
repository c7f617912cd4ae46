#pragma once
// The engine components of one update, connected the way every entry point
// runs them: the unattended updater's window and the fbschema command line
// share this, so both read, compare and execute alike.

#include <string>

#include "engine/access/DBCConnectionZEOS.h"
#include "engine/compare/DBComparer.h"
#include "engine/core/Types.h"
#include "engine/exec/SQLExec.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/model/DBStructure.h"
#include "platform/zeos/ZConnection.h"

// The components of one run; the owner keeps them, the wiring only links them.
struct TEngineParts {
    zeos::TZConnection& Live;  // the target
    zeos::TZConnection& Reference;  // the master
    dbc::TDBCConnectionZEOS& LiveAdapter;
    dbc::TDBCConnectionZEOS& ReferenceAdapter;
    dbc::TDBStructure& LiveStructure;
    dbc::TDBStructure& ReferenceStructure;
    dbc::TIBDBExtract& LiveExtract;
    dbc::TIBDBExtract& ReferenceExtract;
    dbc::TDBComparer& Comparer;
    dbc::TIBSQLExec& Exec;
};

struct TEngineEvents {
    dbc::TLogNextLineEvent Log;
    dbc::TErrorMessageEvent Error;
    dbc::TProgressUpdateEvent Progress;
    dbc::TProcessMessagesEvent Idle;
};

// ATUALIZA_HOST: the server that holds the databases ("host" or "host/port"),
// or empty for the embedded engine that opens the files itself.
std::string DatabaseHost();

// Both connections read in read-only, read-committed transactions with the
// administrator login of the settings, and open an embedded database with a
// small page cache; only the live one commits each statement of a script on
// its own.
void ConfigureConnection(zeos::TZConnection& c, bool autoCommit);

// Names the components, routes every event to the handlers and gives the
// comparer and executor the script settings of the stores, for Firebird 2.5
// until the live database is open and tells its generation.
void WireEngine(const TEngineParts& parts, const TEngineEvents& events);

// The version the comparer, the executor and both structures write their
// statements for, with the description form that version accepts.
void SetServerVersion(const TEngineParts& parts, dbc::TIBSQLServerVersionType version);

// The version of the connected live database, which the script is written for.
void SetServerVersionOf(const TEngineParts& parts);
