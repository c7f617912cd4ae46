// What Firebird 3 sets on the database as a whole, brought to the reference by
// the updater itself: LINGER, triggers on DDL statements and DDL privileges.
// A second run must find nothing left to do.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TestDatabase.h"
#include "tests/support/UpdaterRun.h"

using testsupport::Count;

namespace {

// LINGER is set out of this process (see UpdateTwice).
const char* const kLive = R"(
CREATE TABLE DDL_LOG (EVENT VARCHAR(100));
SET TERM ^;
CREATE TRIGGER DDL_LOGGER AFTER CREATE TABLE AS
BEGIN
  INSERT INTO DDL_LOG VALUES (RDB$GET_CONTEXT('DDL_TRIGGER', 'EVENT_TYPE'));
END^
CREATE TRIGGER DDL_GUARD BEFORE DROP TABLE AS BEGIN END^
CREATE TRIGGER DDL_ANY ACTIVE AFTER ANY DDL STATEMENT POSITION 1 AS BEGIN END^
CREATE TRIGGER DDL_OLD BEFORE ALTER DOMAIN AS BEGIN END^
SET TERM ;^
GRANT CREATE TABLE TO CLERK WITH GRANT OPTION;
GRANT ALTER ANY PROCEDURE TO CLERK;
GRANT DROP ANY VIEW TO PUBLIC;
)";

// The body of DDL_LOGGER, the events of DDL_GUARD and the activity of
// DDL_ANY change; DDL_OLD goes and DDL_NEW comes. CLERK's CREATE TABLE loses
// its grant option, ALTER ANY PROCEDURE gains one.
const char* const kReference = R"(
CREATE TABLE DDL_LOG (EVENT VARCHAR(100));
SET TERM ^;
CREATE TRIGGER DDL_LOGGER AFTER CREATE TABLE AS
BEGIN
  INSERT INTO DDL_LOG VALUES (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME'));
END^
CREATE TRIGGER DDL_GUARD BEFORE DROP TABLE OR DROP VIEW AS BEGIN END^
CREATE TRIGGER DDL_ANY INACTIVE AFTER ANY DDL STATEMENT POSITION 1 AS BEGIN END^
CREATE TRIGGER DDL_NEW BEFORE CREATE PACKAGE BODY OR ALTER CHARACTER SET AS BEGIN END^
SET TERM ;^
GRANT CREATE TABLE TO CLERK;
GRANT ALTER ANY PROCEDURE TO CLERK WITH GRANT OPTION;
GRANT CREATE SEQUENCE TO ROLE_LESS_USER;
GRANT ALTER DATABASE TO CLERK;
)";

class DatabaseLevelUpdate : public testsupport::UpdaterRun {
protected:
    // Makes the store's pair, each with its linger (0: none), and updates it twice.
    std::string UpdateTwice(const std::string& live, const std::string& reference, int liveLinger,
                            int referenceLinger) {
        MakePdv(live, reference);
        // A database given a LINGER here would stay open in this process's
        // engine, where the updater could not open it.
        const std::pair<std::filesystem::path, int> lingers[] = {{pdvLive(), liveLinger},
                                                                 {pdvReference(), referenceLinger}};
        for (const auto& [path, linger] : lingers)
            if (linger)
                testsupport::RunIsqlScript(path.string(),
                                           "ALTER DATABASE SET LINGER TO " + std::to_string(linger) + ";");
        return RunTwiceConverging();
    }
};

}  // namespace

TEST_F(DatabaseLevelUpdate, LingerDdlTriggersAndDdlPrivilegesComeToTheReference) {
    SKIP_BEFORE_FIREBIRD(30, "LINGER, DDL triggers and DDL privileges");
    UpdateTwice(kLive, kReference, 10, 60);
}

// A reference without any of them takes them all away.
TEST_F(DatabaseLevelUpdate, AReferenceWithoutThemTakesThemAway) {
    SKIP_BEFORE_FIREBIRD(30, "LINGER, DDL triggers and DDL privileges");
    const std::string log1 = UpdateTwice(kLive, "CREATE TABLE DDL_LOG (EVENT VARCHAR(100));", 10, 0);
    EXPECT_EQ(Count(log1, "DATABASE: alter"), 1) << log1;
}

namespace {

// What Firebird 5 records and 4 does not (partial indices), with the
// publication of Firebird 4: a condition changed, an index made partial, a
// new partial unique index; the publication switched on with every table
// but one, and a temporary table, which the inclusion of all tables leaves
// alone, taken out by itself.
const char* const kLive5 = R"(
CREATE TABLE ORDERS (ID INTEGER NOT NULL, STATUS CHAR(1), CODE VARCHAR(10));
CREATE TABLE AUDIT (ID INTEGER);
CREATE INDEX IX_OPEN ON ORDERS (ID) WHERE STATUS = 'O';
CREATE INDEX IX_CODE ON ORDERS (CODE);
INSERT INTO ORDERS VALUES (1, 'O', 'A');
INSERT INTO ORDERS VALUES (2, 'C', 'A');
)";

const char* const kReference5 = R"(
ALTER DATABASE ENABLE PUBLICATION;
ALTER DATABASE INCLUDE ALL TO PUBLICATION;
CREATE TABLE ORDERS (ID INTEGER NOT NULL, STATUS CHAR(1), CODE VARCHAR(10));
CREATE TABLE AUDIT (ID INTEGER) DISABLE PUBLICATION;
CREATE GLOBAL TEMPORARY TABLE TMP (ID INTEGER);
ALTER TABLE TMP DISABLE PUBLICATION;
CREATE INDEX IX_OPEN ON ORDERS (ID) WHERE STATUS IN ('O', 'P');
CREATE INDEX IX_CODE ON ORDERS (CODE) WHERE CODE IS NOT NULL;
CREATE UNIQUE INDEX UQ_OPEN_CODE ON ORDERS (CODE) WHERE STATUS = 'O';
)";

// The default publication's switches, then the tables in it.
std::string Publication(const std::string& path) {
    return testsupport::Rows(path, "SELECT RDB$ACTIVE_FLAG || '|' || RDB$AUTO_ENABLE FROM RDB$PUBLICATIONS") +
           testsupport::Rows(path, "SELECT TRIM(RDB$TABLE_NAME) FROM RDB$PUBLICATION_TABLES ORDER BY 1");
}

}  // namespace

TEST_F(DatabaseLevelUpdate, PartialIndicesAndThePublicationComeToTheReference) {
    SKIP_BEFORE_FIREBIRD(50, "partial indices");
    const std::string log1 = UpdateTwice(kLive5, kReference5, 0, 0);
    EXPECT_EQ(Publication(pdvReference().string()), "1|1\nORDERS\n");
    EXPECT_EQ(Publication(pdvLive().string()), "1|1\nORDERS\n") << log1;
}

TEST_F(DatabaseLevelUpdate, AReferenceWithoutPartialIndicesOrPublicationTakesThemAway) {
    SKIP_BEFORE_FIREBIRD(50, "partial indices");
    const std::string log1 = UpdateTwice(kReference5, kLive5, 0, 0);
    EXPECT_EQ(Publication(pdvLive().string()), "0|0\n") << log1;
}
