#pragma once
// Real Firebird databases for tests: built from a DDL script through the access
// components, cross-checked with isql, or held open by another process.

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/TestEngine.h"

namespace testsupport {

inline constexpr const char* kDbUser = "SYSDBA";
inline constexpr const char* kDbPassword = "masterkey";

// The statements of a script as isql would run them: split at the terminator
// outside literals and comments, SET TERM honoured. COMMIT, ROLLBACK, CONNECT,
// CREATE DATABASE and session SETs (SET TERM, SET SQL DIALECT, SET NAMES ...)
// are left out; SET GENERATOR and SET STATISTICS are kept.
std::vector<std::string> SplitDdlScript(const std::string& script);

// Creates a dialect 3 UTF8 database at path and runs the script on it, each
// statement committed on its own. Throws std::runtime_error naming the failing
// statement and the server's message.
void CreateTestDatabase(const std::string& path, const std::string& script = "");
// Runs one statement on an existing database exactly as it stands, blanks and
// line breaks at its end included.
void RunStatement(const std::string& path, const std::string& statement);
// An empty database of this character set and page size.
void CreateEmptyDatabase(const std::string& path, const std::string& charset, int pageSize = 8192);
// Runs a script on an existing database, as CreateTestDatabase does.
void RunScript(const std::string& path, const std::string& script);
// Runs a script on an existing database through isql-fb, in a process of its
// own, and throws when a statement fails. For what must not happen in this
// process: a database given a LINGER stays open in the engine that detached
// from it last, and no other process may open it meanwhile.
void RunIsqlScript(const std::string& path, const std::string& script);

// Objects of Firebird 3 that privileges are granted on, for a test's script:
// the sequence G_STOCK, the exception E_STOCK, the function F_STOCK and the
// package PK_STOCK.
extern const char* const kFirebird3GrantedObjects;

// The metadata script `isql-fb -x` writes for the database, without its
// CREATE DATABASE line. The database must not be open in this process.
std::string IsqlExtract(const std::string& path);

// Builds the Firebird EMPLOYEE example at path, a database of character set
// NONE: from the script of the machine's examples (firebird3.0-examples), or,
// on Firebird 4 and later, which refuse a statement of that script, as a copy
// of the database the engine ships. False when neither is there.
bool BuildEmployee(const std::string& path);

// The large schema of the workplace's generator (../shared/tools/gen_schema.py
// or ATUALIZA_GEN_SCHEMA) with the kinds it leaves out: roles, grants,
// descriptions, an external function, a check, a computed column and a
// database trigger. Empty when the generator is not there.
std::string GeneratedSchemaScript(int tables);
// Where the generator is looked for.
std::string GeneratedSchemaGenerator();

// What a sanitized program of ours is started with (tests/CMakeLists.txt).
inline constexpr const char* kSanitizerOptions = ATUALIZA_ASAN_OPTIONS;

struct ProcessResult {
    int exitCode = -1;  // -1 when a signal ended it
    int signal = 0;     // the signal that ended it, or 0
    std::string out, err;
};
// Runs a program found on PATH, with extra NAME=VALUE environment entries.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                         const std::string& input = "");
// Runs the test engine's isql (-q -b) with the tests' login, these arguments
// and this input. A database among the arguments must be given as
// Engine().Dsn(path).
ProcessResult RunIsql(const std::vector<std::string>& args, const std::string& input = "");

// Keeps a database attached in another process (an idle isql session) for as
// long as the object lives; the constructor returns once the file is open there.
class ForeignAttachment {
public:
    explicit ForeignAttachment(const std::string& path);
    ~ForeignAttachment();
    ForeignAttachment(const ForeignAttachment&) = delete;
    ForeignAttachment& operator=(const ForeignAttachment&) = delete;

private:
    void Stop();
    pid_t fPid = -1;
    int fStdin = -1;
};

}  // namespace testsupport
