#pragma once
// Firebird 2.x takes an update of a column's system-table rows without a look
// at the column's values: NOT NULL over NULLs, or a type that a value does not
// fit, leaves rows that nobody can read back and a backup that does not
// restore. GuardedSystemTableUpdate writes the updates inside one EXECUTE
// BLOCK that first reads every value of the columns as the new type and looks
// for NULLs where NOT NULL comes; a value that does not fit fails the whole
// statement with the server's reason, so that the updates run only over rows
// that keep their values.

#include <functional>
#include <string>
#include <vector>

namespace dbc {

struct TGuardedColumn {
    std::string Table, Column;
};

struct TSystemTableGuard {
    std::vector<TGuardedColumn> Columns;
    // The type every value must read as; empty when the type stays.
    std::string NewType;
    // Whether the columns become NOT NULL.
    bool NotNull = false;
};

// The statement that runs the updates (texts without terminators) once the
// guard holds; quote writes an identifier as the server reads it.
std::string GuardedSystemTableUpdate(const TSystemTableGuard& guard, const std::vector<std::string>& updates,
                                     const std::function<std::string(const std::string&)>& quote);

}  // namespace dbc
