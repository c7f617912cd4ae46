/*
 * Turns a server version into a Firebird release number and answers each feature question by
 * comparing that number with the release that brought the feature. The comparison never uses the
 * enum's ordinals, since these are out of release order: st_InterBase_75 stands between
 * st_Firebird_30 and st_Firebird_40. ServerVersionOfODS supplies the version when only a
 * database's structure number is known.
 */
#include "engine/core/ServerGeneration.h"

namespace dbc {

int FirebirdGeneration(TIBSQLServerVersionType v) {
    switch (v) {
        case st_Firebird_20: return 20;
        case st_Firebird_21: return 21;
        case st_Firebird_25: return 25;
        case st_Firebird_30: return 30;
        case st_Firebird_40: return 40;
        case st_Firebird_50: return 50;
        // Zero lies below each threshold used here, so a version without a row answers false to
        // every question.
        default: return 0;
    }
}

TIBSQLServerVersionType ServerVersionOfODS(int odsMajor, int odsMinor) {
    // Newest first: 13.1 and 14.0 both stop here, 13.0 goes on to the next line.
    if (odsMajor > 13 || (odsMajor == 13 && odsMinor >= 1)) return st_Firebird_50;
    if (odsMajor == 13) return st_Firebird_40;
    if (odsMajor == 12) return st_Firebird_30;
    // Anything below 12 ends here, so ODS 11.0 also gives 2.5.
    return st_Firebird_25;
}

namespace {
bool AtLeast(TIBSQLServerVersionType v, int generation) { return FirebirdGeneration(v) >= generation; }
}  // namespace

bool TakesCommentOn(TIBSQLServerVersionType v) { return AtLeast(v, 20); }
bool AltersColumnDefault(TIBSQLServerVersionType v) { return AtLeast(v, 20); }
bool HasGlobalTemporaryTables(TIBSQLServerVersionType v) { return AtLeast(v, 20); }
bool GuardsSystemTableWrites(TIBSQLServerVersionType v) { return AtLeast(v, 20) && !RefusesSystemTableWrites(v); }
bool HasCollationStatements(TIBSQLServerVersionType v) { return AtLeast(v, 25); }
bool TakesHexLiterals(TIBSQLServerVersionType v) { return AtLeast(v, 25); }
bool RefusesSystemTableWrites(TIBSQLServerVersionType v) { return AtLeast(v, 30); }
bool HasDatabaseProperties(TIBSQLServerVersionType v) { return AtLeast(v, 30); }
bool HasIdentityColumns(TIBSQLServerVersionType v) { return AtLeast(v, 30); }
bool HasIdentityOptions(TIBSQLServerVersionType v) { return AtLeast(v, 40); }
bool HasSqlSecurity(TIBSQLServerVersionType v) { return AtLeast(v, 40); }
bool HasFirebird4Types(TIBSQLServerVersionType v) { return AtLeast(v, 40); }
bool HasSystemPrivileges(TIBSQLServerVersionType v) { return AtLeast(v, 40); }
bool HasPublications(TIBSQLServerVersionType v) { return AtLeast(v, 40); }
bool FreesCutIndexSlots(TIBSQLServerVersionType v) { return AtLeast(v, 40); }
bool HasPartialIndices(TIBSQLServerVersionType v) { return AtLeast(v, 50); }

}  // namespace dbc
