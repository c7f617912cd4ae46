#pragma once
// Where the InterBase/Firebird system tables keep the objects of each kind:
// the table, its name column and, for columns and parameters, the column of
// the owner's name; with the words that DESCRIBE and COMMENT ON use for the
// kind. One table for every statement that writes a description.

#include "engine/core/Types.h"

namespace dbc {

struct TSystemTable {
    TDbObject Kind;
    const char* Table;        // "RDB$RELATIONS"
    const char* NameColumn;   // "RDB$RELATION_NAME"; null for the database itself
    const char* OwnerColumn;  // the owner's name column of columns and parameters, else null
    const char* DescribeWord; // "TABLE" in DESCRIBE TABLE; null where the kind has its own form
    const char* CommentWord;  // "TABLE" in COMMENT ON TABLE; null where the kind has its own form
};

// The row of a kind, or null for a kind without a description of its own.
const TSystemTable* SystemTableOf(TDbObject kind);

}  // namespace dbc
