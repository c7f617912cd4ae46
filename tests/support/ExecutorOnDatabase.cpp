/*
 * Creates a test's database and chains the executor to it through adapter and connection; Open
 * comes before running any statement, as it supplies the login and the callbacks.
 */
#include "tests/support/ExecutorOnDatabase.h"

#include "tests/support/TestDatabase.h"

namespace testsupport {

void ExecutorOnDatabase::Open(const std::string& script) {
    path = dir.file("live.fdb");
    CreateTestDatabase(path, script);
    zconn.Database = Engine().Dsn(path);
    zconn.User = kDbUser;
    zconn.Password = kDbPassword;
    adapter.SetConnection(&zconn);
    exec.SetDBCConnection(&adapter);
    // Both callbacks capture this, so lines collect in the fixture's own vectors, across runs,
    // until a test clears them.
    exec.OnLogNextLine = [this](dbc::TObject*, const std::string& t) { log.push_back(t); };
    exec.OnErrorMessage = [this](dbc::TObject*, const std::string& t) { errors.push_back(t); };
}

dbc::TStatement* ExecutorOnDatabase::Add(const std::string& text, const std::string& name, dbc::TDbObject kind,
                                         dbc::TDbOperation operation, const std::string& table, unsigned bytesPerRow) {
    dbc::TStatement* st = exec.Add(text, dbc::stStatement, name, kind, operation, "", "");
    // With the default empty table no row work is set and bytesPerRow is ignored.
    if (!table.empty()) exec.SetRowWork(st, table, bytesPerRow);
    return st;
}

}  // namespace testsupport
