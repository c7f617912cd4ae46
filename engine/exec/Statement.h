#pragma once
// TStatement: one statement of an update script with its kind, object and
// operation.

#include <string>
#include <vector>

#include "engine/core/Types.h"
#include "engine/model/ValueLoss.h"
#include "platform/rtl/Classes.h"

namespace dbc {

class TCustomSQLExec;

class TStatement : public TObject {
public:
    explicit TStatement(TCustomSQLExec* owner) : SQLExec(owner) {}
    std::string ClassName() const override { return "TStatement"; }

    TCustomSQLExec* SQLExec;  // not owned
    std::vector<std::string> Text;  // one entry per line, no terminator
    TStatType Typ = stStatement;
    int Line = 0;
    int Len = 0;
    bool Disabled = false;
    TDbObject ObjType = dboUnknown;
    TDbOperation Operation = odbUnknown;
    std::string ObjName;
    std::string OwnName;
    std::string Shema;
    std::string Description;
    // What it costs the values of columns, said before it runs.
    std::vector<TValueLoss> ValueLosses;
    bool Select = false;
    std::string ErrMsg;
    std::string Term;
    // What running it writes for each row of a table besides the rows
    // themselves (an index's keys): the disk check multiplies it by the rows.
    std::string WorkTable;
    unsigned WorkBytesPerRow = 0;

    // The text lines joined with CR LF.
    std::string FullText() const;
    // A one-line title for log lines.
    std::string Caption() const;
};

}  // namespace dbc
