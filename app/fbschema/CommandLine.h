#pragma once
// The fbschema command line: a command, its databases and its options, read
// into one value; anything it cannot read is a usage error (exit status 3).

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Options.h"
#include "engine/core/Types.h"

namespace fbschema {

// 130 as a shell reports a program ended by Ctrl-C.
// diff --exit-code tells a difference by exDifferent, which is 1 as a failed
// statement of apply is.
enum ExitStatus {
    exOk = 0,
    exStatementsFailed = 1,
    exDifferent = 1,
    exDatabase = 2,
    exUsage = 3,
    exRefused = 3,  // apply: the data it would lose, or the wrong pair
    exInterrupted = 130
};

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCommandLine {
    std::string Command;  // "diff", "apply" or "export"; empty with a general --help
    std::string Reference, Live;
    std::string Database;  // the database export reads, or load runs its script on
    std::string Script;    // the script load reads
    std::string Output;  // diff and export -o; empty: standard output
    std::string Directory;  // export --dir: one file per object there
    bool Connect = false;  // export --connect: the script creates its own database
    std::optional<std::string> DatabaseName;  // export --database-name: the one it creates
    std::optional<std::string> User, Password;
    // -fetch_password FILE: the password is its first line ("stdin": read
    // from standard input), as isql, gbak and gfix take it.
    std::string PasswordFile;
    bool Version = false;  // --version, -z
    // Empty: taken from the live database's on-disk structure.
    std::optional<dbc::TIBSQLServerVersionType> ServerVersion;
    dbc::TCmpObjSetType Kinds = dbc::AllCmpObjTypes();
    std::vector<std::string> Include, Exclude;
    bool Quiet = false;
    bool ExitCode = false;        // diff --exit-code
    std::string Format = "sql";   // diff --format: sql or json
    bool AllowDataLoss = false;   // apply --allow-data-loss
    bool Force = false;           // apply --force
    std::string Backup;           // apply --backup FILE
    bool AllowFiles = false;      // load --allow-files
    bool Help = false;
};

// Reads the arguments after the program name. Raises EUsage with a message
// that says what was wrong.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The help of a command, or the general help for an empty or unknown one.
std::string HelpText(const std::string& command);

// The password in the first line of a -fetch_password file, or of `in` for
// "stdin". Raises EUsage when it cannot be read.
std::string FetchPassword(const std::string& file, std::istream& in);

// A connection string without its server (host:, host/port:), as the path
// of the file on that server.
std::string WithoutHost(const std::string& database);

// The kind names --only and --skip take, in the compare options' order.
const std::vector<std::string>& KindNames();

}  // namespace fbschema
