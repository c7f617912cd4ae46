#pragma once
// TValueLoss: what a statement that changes a column's type costs the values
// the column holds (fewer decimals, a date without its time of day). The kind
// that writes the statement knows it; the script says it before the
// statement, and the executor counts the rows it touches before it runs it.

#include <string>

namespace dbc {

struct TValueLoss {
    std::string Column;      // TABLE.COLUMN as the script writes them
    std::string Conversion;  // "NUMERIC(15,4) -> NUMERIC(15,2)"
    std::string What;        // what becomes of a value
    std::string CountQuery;  // counts the rows whose value changes
    long long Rows = -1;     // once counted

    // The warning, with the count once there is one.
    std::string Line() const {
        std::string s = "column " + Column + " " + Conversion + ": " + What;
        if (Rows == 1) s += "; 1 row holds a value that changes";
        else if (Rows >= 0) s += "; " + std::to_string(Rows) + " rows hold a value that changes";
        return s;
    }
};

}  // namespace dbc
