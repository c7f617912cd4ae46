#pragma once
// The Firebird script executor wired to a real database of the test engine,
// for tests of what runs around a script (the disk check, the note of index
// statements): statements are added by hand, and the executor's log lines
// and errors are kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/DBCConnectionZEOS.h"
#include "engine/exec/SQLExec.h"
#include "platform/zeos/ZConnection.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class ExecutorOnDatabase : public ::testing::Test {
protected:
    // Creates live.fdb from the script and connects the executor to it.
    void Open(const std::string& script);
    void TearDown() override { zconn.Disconnect(); }
    // A statement on an object of that kind; with a table, it builds an index
    // of that many bytes a row from the table's rows.
    dbc::TStatement* Add(const std::string& text, const std::string& name, dbc::TDbObject kind = dbc::dboIndex,
                         dbc::TDbOperation operation = dbc::odbCreate, const std::string& table = "",
                         unsigned bytesPerRow = 10);

    TempDir dir;
    std::string path;
    zeos::TZConnection zconn;
    dbc::TDBCConnectionZEOS adapter;
    dbc::TIBSQLExec exec;
    std::vector<std::string> log, errors;
};

}  // namespace testsupport
