#pragma once
// Builds structures in code for tests, in a form that reads like DDL:
//   fx.Table(fx.Target(), "ORDERS", {"ID INTEGER NOT NULL", "TOTAL NUMERIC(15,2) DEFAULT 0"});
// Types: SMALLINT INTEGER BIGINT FLOAT DOUBLE PRECISION DATE TIME TIMESTAMP
// CHAR(n) VARCHAR(n) NUMERIC(p,s) DECIMAL(p,s) BLOB [SUB_TYPE n], a domain name,
// or COMPUTED BY (expr). Attributes: NOT NULL, DEFAULT <text to the next keyword>.

#include <memory>
#include <string>
#include <vector>

#include "engine/compare/DBComparer.h"
#include "engine/exec/SQLExec.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/FncData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/DBStructure.h"

namespace testsupport {

// Fills a field's type and attributes from a column text without its name.
void ApplyType(dbc::TFldData& f, const std::string& typeText);

// Two InterBase/Firebird structures and a script holder, linked as a comparison
// links them (master and target roles, both collections writing into Exec).
class ModelFixture {
public:
    ModelFixture();
    dbc::TCustomObjs& Master() { return *fMaster.Objs(); }
    dbc::TCustomObjs& Target() { return *fTarget.Objs(); }
    dbc::TDBStructure& MasterStructure() { return fMaster; }
    dbc::TDBStructure& TargetStructure() { return fTarget; }
    dbc::TIBSQLExec& Exec() { return fExec; }
    // A comparer set up as the updater sets it up (Firebird 2.5 texts, data type
    // conversion allowed), writing into Exec.
    dbc::TDBComparer& Comparer() { return fComparer; }

    dbc::TTblData* Table(dbc::TCustomObjs& objs, const std::string& name, const std::vector<std::string>& columns);
    dbc::TDmnData* Domain(dbc::TCustomObjs& objs, const std::string& name, const std::string& typeText);
    dbc::TViwData* View(dbc::TCustomObjs& objs, const std::string& name, const std::string& body,
                        const std::vector<std::string>& columns = {});
    dbc::TPrcData* Procedure(dbc::TCustomObjs& objs, const std::string& name, const std::string& body,
                             const std::vector<std::string>& inputs = {}, const std::vector<std::string>& outputs = {});
    // A PSQL function; `result` is the type text of what it returns.
    dbc::TFncData* Function(dbc::TCustomObjs& objs, const std::string& name, const std::string& body,
                            const std::vector<std::string>& inputs, const std::string& result);
    dbc::TTrgData* Trigger(dbc::TCustomObjs& objs, const std::string& name, const std::string& table,
                           long long typ, const std::string& body);
    dbc::TIdxData* Index(dbc::TCustomObjs& objs, const std::string& name, const std::string& table,
                         const std::vector<std::string>& columns, bool unique = false);
    dbc::TCtrData* Constraint(dbc::TCustomObjs& objs, dbc::TConstraintType type, const std::string& name,
                              const std::string& table, const std::vector<std::string>& columns,
                              const std::string& refTable = "", const std::vector<std::string>& refColumns = {});
    // privileges: "SELECT, UPDATE", or one DDL privilege ("CREATE TABLE",
    // "ALTER ANY VIEW", "DROP DATABASE") with on empty.
    dbc::TGntData* Grant(dbc::TCustomObjs& objs, const std::string& privileges, const std::string& on,
                         dbc::TDbObject onKind, const std::string& to);

    // Pairs namesakes (RefObj both ways, fields too) and sets the existence
    // marks the way a comparison starts: master objects exist when paired,
    // target objects exist.
    void Pair();
    // Makes the links extraction makes without body text (indices, constraints,
    // foreign keys to keys, domain use) on both structures.
    void Link();
    // Links, compares, and returns the statements written.
    std::vector<std::string> Compare();
    // Writes for this server from now on: the comparer, the executor and both
    // structures, as the updater sets them once the live database is open.
    void UseServerVersion(dbc::TIBSQLServerVersionType version);
    // The statements written so far, one string each (text lines joined by "\n").
    std::vector<std::string> Statements() const;
    // The same without the script header (SET, dialect, names, connect); comments stay.
    std::vector<std::string> StatementsAfterHeader() const;
    // The rendered script text.
    std::string Script();

private:
    template <class T>
    T* Add(dbc::TCustomObjs& objs, std::unique_ptr<T> obj);
    dbc::TDBStructure fMaster, fTarget;
    dbc::TIBSQLExec fExec;
    dbc::TDBComparer fComparer;
};

}  // namespace testsupport
