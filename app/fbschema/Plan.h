#pragma once
// What an update script does, object by object, in the words of a support
// engineer: the summary at the head of a script, the JSON of diff, and the
// data at stake that apply lists and refuses without --allow-data-loss.

#include <functional>
#include <string>
#include <vector>

#include "engine/exec/SQLExec.h"
#include "engine/model/Objs.h"

namespace fbschema {

struct TPlannedStatement {
    dbc::TStatement* Statement = nullptr;  // not owned
    std::string Kind;                      // "table", "column", "primary key", ...
    std::string Name, Owner;               // a column's owner is its table
    std::string Operation;                 // "create", "alter", "drop", "describe"
    // What the statement costs the rows, empty when nothing; Rows is how
    // many rows hold what is lost, -1 when they could not be counted.
    std::string Loss;
    long long Rows = 0;
};

class TPlan {
public:
    // Counts on the live database what each statement would cost; why
    // answers for a count that could not run.
    using TCount = std::function<long long(const std::string& query, std::string& why)>;

    // The statements of the executor's script that reach the database, the
    // live structure they change; quote writes a name as the statements do.
    TPlan(dbc::TIBSQLExec& exec, const dbc::TObjs& live, const TCount& count);

    const std::vector<TPlannedStatement>& Statements() const { return fStatements; }
    bool Empty() const { return fStatements.empty(); }
    bool LosesData() const;
    // Tables of the live database that the script drops.
    int TablesDropped() const;
    // "3 tables altered, 1 column dropped (24 rows), 2 views created again".
    std::string Summary() const;
    // Marks each statement that loses data with a comment before it, for a
    // script that is written; never for one that runs.
    void MarkLosses() const;
    // Makes the comments of a script that is written read for a support
    // engineer rather than for the program's authors: no class names, and
    // where an object is dropped only to be created again, why (what it
    // reads that changes, from the live structure's dependencies).
    void Explain(dbc::TIBSQLExec& exec, dbc::TObjs& live) const;
    // One line for each statement that loses data.
    std::vector<std::string> LossLines() const;
    // The plan as JSON: the summary by kind and operation, and each
    // statement; hide is given every text that comes from the databases.
    std::string Json(const std::string& reference, const std::string& live,
                     const std::function<std::string(const std::string&)>& hide) const;

private:
    struct TGroup {
        std::string Kind, Operation;
        int Objects = 0;
        long long Rows = 0;
        bool RowsUnknown = false;
    };
    std::vector<TGroup> Groups() const;

    std::vector<TPlannedStatement> fStatements;
};

}  // namespace fbschema
