/*
 * Runs the extractor against a real test database and gives tests short ways to examine the
 * result. ExtractRun::Run fills the structure through the connection, the lookups then read that
 * structure, and Uses and UsedBy follow the links between its objects. The objects handed out
 * belong to the structure, so a pointer must not be kept across another run. SharedExtraction
 * performs the whole sequence once for a suite and keeps the run in static members for its tests.
 */
#pragma once
// One extractor wired as the updater wires it: an access connection, the
// engine adapter over it and a structure, with every event recorded.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/access/DBCConnectionZEOS.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/TblData.h"
#include "engine/model/DBStructure.h"
#include "platform/zeos/ZConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace extracttest {

// The handlers capture this and the parts hold each other's addresses, so an ExtractRun has to
// stay where it was built and must not be copied.
struct ExtractRun {
    explicit ExtractRun(const std::string& dbPath) {
        // Only the address is stored here. Nothing connects yet, so a test may still point
        // Database elsewhere before Run().
        zconn.Database = testsupport::Engine().Dsn(dbPath);
        zconn.User = testsupport::kDbUser;
        zconn.Password = testsupport::kDbPassword;
        conn.SetConnection(&zconn);
        conn.OnErrorMessage = [this](dbc::TObject*, const std::string& t) { connErrors.push_back(t); };
        ex.SetDBCConnection(&conn);
        ex.SetDBStructure(&structure);
        // Keeps the log to its headings. Tests that want a line for each object switch this on
        // before Run().
        ex.ShowFullLog = false;
        ex.OnErrorMessage = [this](dbc::TObject*, const std::string& t) { errors.push_back(t); };
        ex.OnLogNextLine = [this](dbc::TObject*, const std::string& t) { logs.push_back(t); };
        ex.OnProgressUpdate = [this](dbc::TObject*, int v, int m) { progress.emplace_back(v, m); };
    }

    // Clears what the previous run recorded, so expectations see the latest run only. connErrors
    // is not cleared and adds up over the runs.
    bool Run() {
        errors.clear();
        logs.clear();
        progress.clear();
        return ex.ExtractDatabase();
    }

    dbc::TCustomObjs& Objs() { return *structure.Objs(); }
    dbc::TTblData* Table(const std::string& name) { return Objs().GetTable(name); }
    dbc::TFldData* Field(const std::string& table, const std::string& field) {
        return Objs().GetTableField(table, field);
    }
    dbc::TIdxData* Index(const std::string& name) { return Objs().GetIndex(name); }
    dbc::TDmnData* Domain(const std::string& name) { return Objs().GetDomain(name); }
    // Constraints by ObjName, or by SysName for the ones the server named.
    dbc::TCtrData* Constraint(const std::string& name) {
        for (auto& e : Objs().Ctr) {
            auto* c = static_cast<dbc::TCtrData*>(e.Obj.get());
            // The system name counts only if the constraint has no name of its own.
            if (c->ObjName == name || (c->ObjName.empty() && c->SysName == name)) return c;
        }
        return nullptr;
    }
    std::vector<dbc::TCtrData*> Constraints(const std::function<bool(const dbc::TCtrData&)>& pred) {
        std::vector<dbc::TCtrData*> found;
        for (auto& e : Objs().Ctr) {
            auto* c = static_cast<dbc::TCtrData*>(e.Obj.get());
            if (pred(*c)) found.push_back(c);
        }
        return found;
    }
    // Keeps the order of the list, so comparing the result also checks the order.
    std::vector<std::string> Names(const dbc::TObjList& list) {
        std::vector<std::string> names;
        for (const auto& e : list) names.push_back(e.Obj->ObjName);
        return names;
    }

    // Members are destroyed in reverse order, so the extractor goes before the structure and the
    // connections it points to.
    zeos::TZConnection zconn;
    dbc::TDBCConnectionZEOS conn;
    dbc::TDBStructure structure;
    dbc::TIBDBExtract ex;
    std::vector<std::string> errors, logs, connErrors;
    std::vector<std::pair<int, int>> progress;
};

// Whether obj has a use link to target.
inline bool Uses(const dbc::TDbObj* obj, const dbc::TDbObj* target) {
    // A missing object counts as no link. EXPECT_TRUE then fails instead of crashing, but
    // EXPECT_FALSE would pass, so check first that the object exists.
    if (!obj || !target) return false;
    for (const auto& e : obj->UseOf())
        if (e.Obj->Obj == target) return true;
    return false;
}

// The opposite direction of Uses: it searches the links of those that use obj.
inline bool UsedBy(const dbc::TDbObj* obj, const dbc::TDbObj* user) {
    if (!obj || !user) return false;
    for (const auto& e : obj->UseIn())
        if (e.Obj->Obj == user) return true;
    return false;
}

// A suite whose tests examine one database, built from Suite::Schema(dir) and
// extracted once: building a database takes seconds. Suite::Prepare may hook
// the run's events before it starts.
template <class Suite>
class SharedExtraction : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir();
        path = dir->file("extract.fdb");
        testsupport::CreateTestDatabase(path, Suite::Schema(*dir));
        run = new ExtractRun(path);
        // Comes after the run is built and before it starts, so that hooks see the run from its
        // first event.
        Suite::Prepare(*run);
        ok = run->Run();
    }
    static void TearDownTestSuite() {
        // The run goes first, as its database file lies in that directory.
        delete run;
        delete dir;
    }
    // Used only if the suite declares no Prepare of its own, which would hide this one.
    static void Prepare(ExtractRun&) {}

    // Each suite instantiates the template anew and so has its own set of these statics.
    static inline testsupport::TempDir* dir = nullptr;
    static inline std::string path;
    static inline ExtractRun* run = nullptr;
    static inline bool ok = false;
};

}  // namespace extracttest
