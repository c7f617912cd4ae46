#pragma once
// The server a script is written for, and what that server takes. Every
// difference between generations is asked here by name, so a newer server
// keeps every form an older one has and a new generation is one more row.

namespace dbc {

// Ordinals are kept: later generations are appended, never inserted.
enum TIBSQLServerVersionType {
    st_InterBase_4x, st_InterBase_5x, st_InterBase_6x, st_FireBird_1x, st_Yaffil_1x,
    st_FireBird_15, st_InterBase_7x, st_Firebird_20, st_Firebird_21, st_Firebird_25,
    st_Firebird_30, st_InterBase_75, st_Firebird_40, st_Firebird_50
};
constexpr int kServerVersionCount = 14;

// The Firebird release as a number (20, 21, 25, 30, 40, 50), which orders
// the generations; 0 for InterBase, Yaffil and Firebird 1.x.
int FirebirdGeneration(TIBSQLServerVersionType v);

// The generation a database's on-disk structure belongs to: ODS 11 is
// Firebird 2.x, 12 Firebird 3, 13.0 Firebird 4 and 13.1 and later Firebird 5.
TIBSQLServerVersionType ServerVersionOfODS(int odsMajor, int odsMinor);

// Firebird 2.0 and later.
bool TakesCommentOn(TIBSQLServerVersionType v);
bool AltersColumnDefault(TIBSQLServerVersionType v);  // ALTER COLUMN SET / DROP DEFAULT
bool HasGlobalTemporaryTables(TIBSQLServerVersionType v);
// Firebird 2.x: a change DDL cannot express is written into the system
// tables, each update guarded by a check of the rows it would break.
bool GuardsSystemTableWrites(TIBSQLServerVersionType v);
// Firebird 2.5 and later.
bool HasCollationStatements(TIBSQLServerVersionType v);  // CREATE / DROP COLLATION, character set defaults
bool TakesHexLiterals(TIBSQLServerVersionType v);        // 0x1F and X'1F'
// Firebird 3 and later.
bool RefusesSystemTableWrites(TIBSQLServerVersionType v);
bool HasDatabaseProperties(TIBSQLServerVersionType v);  // LINGER, DDL triggers and privileges
bool HasIdentityColumns(TIBSQLServerVersionType v);
// Firebird 4 and later.
bool HasIdentityOptions(TIBSQLServerVersionType v);  // GENERATED ALWAYS, INCREMENT BY
bool HasSqlSecurity(TIBSQLServerVersionType v);
bool HasFirebird4Types(TIBSQLServerVersionType v);  // INT128, DECFLOAT, 38 digits, time zones
bool HasSystemPrivileges(TIBSQLServerVersionType v);  // roles with system privileges, GRANT DEFAULT
bool HasPublications(TIBSQLServerVersionType v);
// The engine frees on its own the slot a cut left on an index root page.
bool FreesCutIndexSlots(TIBSQLServerVersionType v);
// Firebird 5 and later.
bool HasPartialIndices(TIBSQLServerVersionType v);  // CREATE INDEX ... WHERE

}  // namespace dbc
