/*
 * Finds the row of an object kind in one fixed table. The rows are static, so the returned pointer
 * stays valid and is not the caller's to free.
 */
#include "engine/core/SystemTables.h"

namespace dbc {

const TSystemTable* SystemTableOf(TDbObject kind) {
    // Tables and views share RDB$RELATIONS, so only Kind tells their rows apart. A column or
    // parameter name can repeat under different owners, so those two rows also name the owner's
    // column.
    static const TSystemTable kRows[] = {
        {dboDomain, "RDB$FIELDS", "RDB$FIELD_NAME", nullptr, "DOMAIN", "DOMAIN"},
        {dboTable, "RDB$RELATIONS", "RDB$RELATION_NAME", nullptr, "TABLE", "TABLE"},
        {dboView, "RDB$RELATIONS", "RDB$RELATION_NAME", nullptr, "VIEW", "VIEW"},
        {dboProcedure, "RDB$PROCEDURES", "RDB$PROCEDURE_NAME", nullptr, "PROCEDURE", "PROCEDURE"},
        {dboTrigger, "RDB$TRIGGERS", "RDB$TRIGGER_NAME", nullptr, "TRIGGER", "TRIGGER"},
        {dboException, "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", nullptr, "EXCEPTION", "EXCEPTION"},
        {dboIndex, "RDB$INDICES", "RDB$INDEX_NAME", nullptr, "INDEX", "INDEX"},
        {dboFunction, "RDB$FUNCTIONS", "RDB$FUNCTION_NAME", nullptr, "FUNCTION", "EXTERNAL FUNCTION"},
        {dboGenerator, "RDB$GENERATORS", "RDB$GENERATOR_NAME", nullptr, "GENERATOR", "GENERATOR"},
        {dboRole, "RDB$ROLES", "RDB$ROLE_NAME", nullptr, "ROLE", "ROLE"},
        {dboField, "RDB$RELATION_FIELDS", "RDB$FIELD_NAME", "RDB$RELATION_NAME", nullptr, nullptr},
        {dboParam, "RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_NAME", "RDB$PROCEDURE_NAME", nullptr, nullptr},
        {dboDatabase, "RDB$DATABASE", nullptr, nullptr, nullptr, nullptr},
    };
    // Kinds are matched by value, so the order of the rows does not matter as long as each kind
    // appears once.
    for (const TSystemTable& row : kRows)
        if (row.Kind == kind) return &row;
    return nullptr;
}

}  // namespace dbc
