#pragma once
// Running the built fbschema program, and the databases its tests share.

#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"

namespace fbschematest {

// Runs build/bin/fbschema with these arguments and extra NAME=VALUE settings,
// on the test engine: an argument that is the absolute path of a .fdb file
// names the database as the engine reaches it (Engine().Dsn).
testsupport::ProcessResult Fbschema(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
// A diff that Fbschema runs on a live database file also runs the script it
// wrote on a copy of that file through isql -b, and expects no error; this is
// the copy, as the script left it.
std::string IsqlCopyOf(const std::string& live);
// The command line Fbschema runs.
std::vector<std::string> FbschemaCommand(const std::vector<std::string>& args);

// A live store database and the newer reference it is updated to: a column
// widened and one added, a table with a foreign key, a view, a generator and
// a procedure that are new. The live one holds rows.
extern const char* const kLiveScript;
extern const char* const kReferenceScript;
// The reference with a new table description: Firebird 3 refuses the
// system-table update that a Firebird 2.5 script makes of it, so a script
// for the wrong version fails here.
std::string ReferenceWithDescription();

// Collations of the database's own, one described and one a character set's
// default, and PSQL functions that a computed column and a check call, one
// of them taking a column's type.
extern const char* const kRoutinesAndCollations;


// The pages of two images of one database file that differ, leaving out the
// header page and the transaction inventory pages: the engine writes its
// attachment and transaction counters there on every connection, even one
// that only reads.
std::vector<long> ChangedPages(const std::string& before, const std::string& after);

}  // namespace fbschematest
