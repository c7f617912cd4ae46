// The server's own record of what each view, procedure, trigger, computed
// column, expression index and check uses (RDB$DEPENDENCIES) against the links
// the body parser records after a real extraction: every dependency the
// server lists must be a link, or the comparison may change a column before
// the object that reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PkgData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "tests/extract/ExtractFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

using namespace dbc;

namespace {

struct ServerDependency {
    std::string dependent;  // as the structure names it: "V", "T.COL" for a computed column
    int dependentType = 0;
    std::string usedName, usedField;
    int usedType = 0;
    std::string Text() const {
        return dependent + " -> " + usedName + (usedField.empty() ? "" : "." + usedField) + " (type " +
               IntToStr(usedType) + ")";
    }
};

std::vector<std::string> IsqlRows(const std::string& db, const std::string& query) {
    auto r = testsupport::RunIsql({testsupport::Engine().Dsn(db)}, "SET HEADING OFF;\n" + query + "\n");
    std::vector<std::string> rows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.find('|') != std::string::npos) rows.push_back(Trim(line));
    return rows;
}

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = s.find('|', from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

// What the server lists for user objects, with check triggers named by their
// constraint and computed columns by table and column.
std::vector<ServerDependency> ServerDependencies(const std::string& db) {
    // A packaged routine is called through its package, which is what the
    // caller depends on. Packages came with Firebird 3.
    const bool packages = testsupport::EngineHas(30);
    const std::string q =
        "SELECT TRIM(COALESCE(CC.RDB$CONSTRAINT_NAME, TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME), "
        "D.RDB$DEPENDENT_NAME)) || '|' || D.RDB$DEPENDENT_TYPE || '|' || " +
        std::string(packages ? "TRIM(COALESCE(D.RDB$PACKAGE_NAME, D.RDB$DEPENDED_ON_NAME))"
                             : "TRIM(D.RDB$DEPENDED_ON_NAME)") +
        " || '|' || COALESCE(TRIM(D.RDB$FIELD_NAME), '') || '|' || " +
        (packages ? "IIF(D.RDB$PACKAGE_NAME IS NULL, D.RDB$DEPENDED_ON_TYPE, 18)" : "D.RDB$DEPENDED_ON_TYPE") +
        " || '|' "
        "FROM RDB$DEPENDENCIES D "
        "LEFT JOIN RDB$CHECK_CONSTRAINTS CC ON D.RDB$DEPENDENT_TYPE = 2 AND CC.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME "
        // A view column that shows a computed column shares its field source:
        // the computed column is the table's. A view's own expression column
        // is the view's.
        "LEFT JOIN RDB$RELATION_FIELDS RF ON D.RDB$DEPENDENT_TYPE = 3 AND RF.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME "
        "AND RF.RDB$RELATION_NAME = (SELECT FIRST 1 X.RDB$RELATION_NAME FROM RDB$RELATION_FIELDS X "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = X.RDB$RELATION_NAME "
        "WHERE X.RDB$FIELD_SOURCE = D.RDB$DEPENDENT_NAME ORDER BY IIF(R.RDB$VIEW_BLR IS NULL, 0, 1)) "
        "WHERE D.RDB$DEPENDENT_TYPE IN (1, 2, 3, 5, 6, 15, 18, 19) AND D.RDB$DEPENDED_ON_NAME NOT STARTING WITH 'RDB$' "
        // A package body calling its own routines.
        +
        (packages
             ? "AND (D.RDB$DEPENDENT_TYPE NOT IN (18, 19) OR D.RDB$PACKAGE_NAME IS DISTINCT FROM D.RDB$DEPENDENT_NAME) "
             : "") +
        // Character sets (11) and collations (17) are the server's own: the
        // structure holds none, and no script creates, drops or changes one,
        // so there is nothing to order around them.
        "AND D.RDB$DEPENDED_ON_TYPE NOT IN (11, 17) "
        // A recursive procedure is never dropped before itself.
        "AND NOT (D.RDB$DEPENDED_ON_NAME = D.RDB$DEPENDENT_NAME AND D.RDB$DEPENDED_ON_TYPE = D.RDB$DEPENDENT_TYPE) "
        "AND (D.RDB$DEPENDENT_TYPE <> 2 OR D.RDB$DEPENDENT_NAME NOT STARTING WITH 'RDB$' OR CC.RDB$CONSTRAINT_NAME IS "
        "NOT NULL);";
    std::vector<ServerDependency> deps;
    for (const std::string& row : IsqlRows(db, q)) {
        auto p = Split(row);
        if (p.size() < 5) continue;
        ServerDependency d;
        d.dependent = p[0];
        d.dependentType = std::atoi(p[1].c_str());
        d.usedName = p[2];
        d.usedField = p[3];
        d.usedType = std::atoi(p[4].c_str());
        deps.push_back(d);
    }
    return deps;
}

// The object of the structure a dependency row is about.
TDbObj* DependentObject(TCustomObjs& objs, const ServerDependency& d) {
    switch (d.dependentType) {
        case 1: return objs.GetView(d.dependent);
        case 5: return objs.GetProcedure(d.dependent);
        case 6: return objs.GetIndex(d.dependent);
        case 15: return objs.GetFunction(d.dependent);
        case 18: return objs.GetPackage(d.dependent);
        case 19: {
            TPkgData* p = objs.GetPackage(d.dependent);
            return p ? p->BodyObj() : nullptr;
        }
        case 3: {
            const size_t dot = d.dependent.find('.');
            if (dot == std::string::npos) return nullptr;
            const std::string relation = d.dependent.substr(0, dot);
            if (TDbObj* f = objs.GetTableField(relation, d.dependent.substr(dot + 1))) return f;
            // An expression column of a view is read with the view's body.
            return objs.GetView(relation);
        }
        default:
            if (TDbObj* t = objs.GetTrigger(d.dependent)) return t;
            for (auto& e : objs.Ctr)
                if (e.Obj->ObjName == d.dependent || e.Obj->SysName == d.dependent) return e.Obj.get();
            return nullptr;
    }
}

bool HasLink(const TDbObj* obj, const ServerDependency& d) {
    for (const auto& e : obj->UseOf()) {
        const TDbObj* used = e.Obj->Obj;
        if (used->IsField()) {
            if (used->ObjName == d.usedField && used->OwnerName() == d.usedName) return true;
            continue;
        }
        if (used->ObjName != d.usedName) continue;
        // A link to a procedure stands for its outputs too; a domain (type 9)
        // is linked as a whole.
        // A package stands for the outputs of its procedures.
        if (d.usedField.empty() || used->CollectionKind() == dboProcedure || used->CollectionKind() == dboPackage ||
            d.usedType == 9)
            return true;
        if (e.Obj->ObjField == d.usedField) return true;
    }
    return false;
}

struct Figure {
    int listed = 0, found = 0;
    std::vector<std::string> missing;
};

Figure CompareWithServer(const std::string& db) {
    const std::vector<ServerDependency> deps = ServerDependencies(db);
    extracttest::ExtractRun run(db);
    EXPECT_TRUE(run.Run());
    Figure f;
    for (const ServerDependency& d : deps) {
        ++f.listed;
        TDbObj* obj = DependentObject(run.Objs(), d);
        if (obj && HasLink(obj, d)) ++f.found;
        else f.missing.push_back(d.Text() + (obj ? "" : " [dependent not extracted]"));
    }
    for (const std::string& e : run.errors) ADD_FAILURE() << "extraction error: " << e;
    return f;
}

void Report(const char* what, const Figure& f) {
    std::cout << what << ": links found / links listed = " << f.found << " / " << f.listed << std::endl;
    for (const std::string& m : f.missing) ADD_FAILURE() << "missing link: " << m;
}

}  // namespace

TEST(ServerDependencies, EveryDependencyOfTheEmployeeExampleIsALink) {
    testsupport::TempDir dir;
    const std::string db = dir.file("employee.fdb");
    if (!testsupport::BuildEmployee(db)) GTEST_SKIP() << "no EMPLOYEE example (firebird3.0-examples)";
    Figure f = CompareWithServer(db);
    EXPECT_GT(f.listed, 50);
    Report("EMPLOYEE", f);
    EXPECT_EQ(f.found, f.listed);
}

// Over the generated tables, the constructs of hand-written PSQL its bodies
// lack: cursors, FOR SELECT over joins and aliases, CTEs, subqueries,
// procedure calls, selectable procedures, CASE, COALESCE, string functions,
// NEW/OLD in DML, WHEN handlers, computed columns and checks that read other
// tables or call a generator, an expression index. The check of AUDIT_LOG is
// added apart: Firebird 2.5 stores a table constraint that follows a computed
// column in its CREATE TABLE as part of the column's source, and ")" as its own.
const char* const kHandWritten = R"(
CREATE EXCEPTION E_STOCK 'no stock';
CREATE GENERATOR GEN_AUDIT;
CREATE TABLE AUDIT_LOG (ID INTEGER NOT NULL PRIMARY KEY, TABLE_ID INTEGER, OLD_QTY NUMERIC(12,3),
  NEW_QTY NUMERIC(12,3), WHO VARCHAR(31), NOTE VARCHAR(100),
  PARENT_NAME COMPUTED BY ((SELECT FIRST 1 T0.NAME FROM T0 WHERE T0.ID = AUDIT_LOG.TABLE_ID)));
ALTER TABLE AUDIT_LOG ADD CONSTRAINT CHK_AUDIT_ID CHECK (ID <= GEN_ID(GEN_AUDIT, 0) + 1000000);
ALTER TABLE T3 ADD CONSTRAINT CHK_T3_PARENT CHECK (PARENT_ID IS NULL OR EXISTS (SELECT 1 FROM T2 WHERE T2.ID = T3.PARENT_ID));
CREATE INDEX IX_T2_UPPER_NAME ON T2 COMPUTED BY (UPPER(TRIM(NAME)));
CREATE VIEW V_STOCK (ID, LABEL, CHILDREN, LEVEL_NAME) AS
  WITH KIDS AS (SELECT PARENT_ID, COUNT(*) AS N FROM T1 GROUP BY PARENT_ID)
  SELECT A.ID, UPPER(COALESCE(A.NAME, A.CODE, '?')) || ' #' || CAST(A.ID AS VARCHAR(10)),
         (SELECT K.N FROM KIDS K WHERE K.PARENT_ID = A.ID),
         CASE WHEN A.QTY > 100 THEN 'HIGH' WHEN A.QTY > 0 THEN 'LOW' ELSE SUBSTRING(A.CODE FROM 1 FOR 3) END
  FROM T0 A WHERE A.ACTIVE = 'S';
SET TERM ^ ;
CREATE PROCEDURE SP_REPORT (P_MIN NUMERIC(12,3))
RETURNS (R_ID INTEGER, R_LABEL VARCHAR(80), R_TOTAL NUMERIC(18,2))
AS
DECLARE VARIABLE V_NAME VARCHAR(60);
DECLARE VARIABLE V_QTY NUMERIC(12,3);
DECLARE C_ROWS CURSOR FOR (SELECT B.ID, B.NAME FROM T2 B WHERE B.QTY >= :P_MIN ORDER BY B.CREATED);
BEGIN
  OPEN C_ROWS;
  WHILE (1 = 1) DO
  BEGIN
    FETCH C_ROWS INTO :R_ID, :V_NAME;
    IF (ROW_COUNT = 0) THEN LEAVE;
    EXECUTE PROCEDURE SP_T2 :R_ID, 0 RETURNING_VALUES :R_LABEL, :R_TOTAL;
    R_LABEL = TRIM(LEADING FROM COALESCE(R_LABEL, V_NAME)) || CHAR_LENGTH(V_NAME);
    SUSPEND;
  END
  CLOSE C_ROWS;
  FOR WITH RECURSIVE TREE AS (
        SELECT ID, PARENT_ID, 0 AS DEPTH FROM T5 WHERE PARENT_ID IS NULL
        UNION ALL
        SELECT C.ID, C.PARENT_ID, TREE.DEPTH + 1 FROM T5 C JOIN TREE ON C.PARENT_ID = TREE.ID)
      SELECT T.ID, P.R_NAME, P.R_TOTAL FROM TREE T LEFT JOIN SP_T6(T.ID, 0) P ON 1 = 1
      INTO :R_ID, :R_LABEL, :R_TOTAL
  DO SUSPEND;
  FOR SELECT X.ID, CASE X.ACTIVE WHEN 'S' THEN LOWER(X.NAME) ELSE REPLACE(X.CODE, '-', '') END, X.PRICE
      FROM T7 X INNER JOIN T6 Y ON Y.ID = X.PARENT_ID
      WHERE X.QTY > (SELECT AVG(Z.QTY) FROM T7 Z WHERE Z.PARENT_ID = Y.ID) AND Y.NAME STARTING WITH 'A'
      INTO :R_ID, :R_LABEL, :R_TOTAL
  DO BEGIN
    IF (R_TOTAL < 0) THEN EXCEPTION E_STOCK 'negative ' || R_ID;
    SUSPEND;
  END
  V_QTY = NEXT VALUE FOR GEN_T8;
  SELECT MAX(Q.QTY) FROM T8 Q INTO :V_QTY;
END^
CREATE TRIGGER TR_T9_AU FOR T9 ACTIVE AFTER UPDATE POSITION 1
AS
BEGIN
  IF (NEW.QTY IS DISTINCT FROM OLD.QTY) THEN
    INSERT INTO AUDIT_LOG (ID, TABLE_ID, OLD_QTY, NEW_QTY, WHO, NOTE)
    VALUES (GEN_ID(GEN_AUDIT, 1), NEW.ID, OLD.QTY, NEW.QTY, CURRENT_USER,
            IIF(NEW.NAME IS NULL, 'no name', LEFT(NEW.NAME, 20)));
  UPDATE T10 SET QTY = QTY + (NEW.QTY - OLD.QTY) WHERE ID = NEW.PARENT_ID;
  DELETE FROM T11 WHERE PARENT_ID = OLD.ID AND CODE LIKE 'TMP%';
  WHEN EXCEPTION E_STOCK DO
    EXCEPTION E_T0;
  WHEN ANY DO
    EXCEPTION;
END^
SET TERM ; ^
)";

TEST(ServerDependencies, EveryDependencyOfAGeneratedSchemaIsALink) {
    // The workplace's schema generator sits beside the checkout; a checkout
    // elsewhere has only the hand-written part to offer, which is not enough.
    const char* fromEnv = std::getenv("ATUALIZA_GEN_SCHEMA");
    const std::string generator = fromEnv ? fromEnv : ATUALIZA_SOURCE_DIR "/../shared/tools/gen_schema.py";
    if (!std::filesystem::exists(generator))
        GTEST_SKIP() << "no schema generator at " << generator << " (set ATUALIZA_GEN_SCHEMA)";
    auto r = testsupport::RunProcess({"python3", generator, "24"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    testsupport::TempDir dir;
    const std::string db = dir.file("generated.fdb");
    testsupport::CreateTestDatabase(db, r.out + kHandWritten);
    Figure f = CompareWithServer(db);
    EXPECT_GT(f.listed, 100);
    Report("gen_schema 24", f);
    EXPECT_EQ(f.found, f.listed);
}

// PSQL functions call and are called from every kind of body: the server lists
// each call as a dependency on the function (type 15), and a function's own
// body, arguments and result as dependencies of the function.
TEST(ServerDependencies, EveryDependencyOnAndOfAPsqlFunctionIsALink) {
    SKIP_BEFORE_FIREBIRD(30, "PSQL functions");
    testsupport::TempDir dir;
    const std::string db = dir.file("functions.fdb");
    testsupport::CreateTestDatabase(db, R"(
CREATE DOMAIN D_QTY AS NUMERIC(12,3);
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, QTY D_QTY, NAME VARCHAR(20));
SET TERM ^ ;
CREATE FUNCTION F_DOUBLE (A TYPE OF D_QTY) RETURNS TYPE OF COLUMN ITEMS.QTY DETERMINISTIC AS
BEGIN
  RETURN A * 2;
END^
CREATE FUNCTION F_TOTAL (P_ID INTEGER) RETURNS NUMERIC(18,3) AS
DECLARE S NUMERIC(18,3);
BEGIN
  SELECT SUM(F_DOUBLE(QTY)) FROM ITEMS WHERE ID = :P_ID INTO :S;
  RETURN S;
END^
CREATE PROCEDURE P_TOTAL (P_ID INTEGER) RETURNS (R NUMERIC(18,3)) AS
BEGIN
  R = F_TOTAL(P_ID) + F_DOUBLE(1);
  SUSPEND;
END^
CREATE TRIGGER TR_ITEMS_BI FOR ITEMS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (F_DOUBLE(NEW.QTY) > 100) THEN NEW.NAME = 'big';
END^
SET TERM ; ^
CREATE TABLE LINES (ID INTEGER NOT NULL PRIMARY KEY, ITEM_ID INTEGER, QTY INTEGER,
  DOUBLED COMPUTED BY (F_DOUBLE(QTY)),
  CONSTRAINT CHK_LINES_QTY CHECK (F_DOUBLE(QTY) < 1000));
CREATE VIEW V_ITEMS (ID, TOTAL) AS SELECT ID, F_TOTAL(ID) FROM ITEMS;
)");
    Figure f = CompareWithServer(db);
    EXPECT_GT(f.listed, 8);
    Report("PSQL functions", f);
    EXPECT_EQ(f.found, f.listed);
}

TEST(ServerDependencies, EveryDependencyOnAndOfAPackageIsALink) {
    SKIP_BEFORE_FIREBIRD(30, "Packages");
    testsupport::TempDir dir;
    const std::string db = dir.file("packages.fdb");
    testsupport::CreateTestDatabase(db, R"(
CREATE DOMAIN D_QTY AS NUMERIC(12,3);
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, QTY D_QTY, NAME VARCHAR(20));
CREATE EXCEPTION E_BAD 'bad';
CREATE SEQUENCE G_ITEMS;
SET TERM ^ ;
CREATE PROCEDURE P_PLAIN (A INTEGER) RETURNS (R INTEGER) AS
BEGIN
  R = A;
  SUSPEND;
END^
CREATE FUNCTION F_PLAIN (A INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN A;
END^
CREATE PACKAGE PK AS
BEGIN
  FUNCTION TWICE (A TYPE OF D_QTY) RETURNS TYPE OF COLUMN ITEMS.QTY;
  PROCEDURE TOTAL (P_ID INTEGER) RETURNS (R NUMERIC(18,3));
END^
CREATE PACKAGE BODY PK AS
BEGIN
  FUNCTION TWICE (A TYPE OF D_QTY) RETURNS TYPE OF COLUMN ITEMS.QTY AS
  BEGIN
    RETURN A * 2;
  END
  PROCEDURE TOTAL (P_ID INTEGER) RETURNS (R NUMERIC(18,3)) AS
    DECLARE X TYPE OF COLUMN ITEMS.NAME;
  BEGIN
    SELECT SUM(QTY) FROM ITEMS WHERE ID = :P_ID INTO :R;
    R = R + F_PLAIN(1) + GEN_ID(G_ITEMS, 0);
    EXECUTE PROCEDURE P_PLAIN(1) RETURNING_VALUES :P_ID;
    IF (R < 0) THEN EXCEPTION E_BAD;
    R = TWICE(R);
    SUSPEND;
  END
END^
CREATE PROCEDURE CALLER (A INTEGER) RETURNS (R NUMERIC(18,3)) AS
BEGIN
  R = PK.TWICE(A);
  EXECUTE PROCEDURE PK.TOTAL(A) RETURNING_VALUES :R;
  SELECT R FROM PK.TOTAL(:A) INTO :R;
  SUSPEND;
END^
CREATE TRIGGER TR_ITEMS FOR ITEMS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.QTY = PK.TWICE(NEW.QTY);
END^
SET TERM ; ^
CREATE TABLE LINES (ID INTEGER, Q INTEGER, DBL COMPUTED BY (PK.TWICE(Q)), CONSTRAINT CHK_Q CHECK (PK . TWICE (Q) < 1000));
CREATE VIEW V_ITEMS (ID, T) AS SELECT ID, PK.TWICE(QTY) FROM ITEMS;
)");
    Figure f = CompareWithServer(db);
    EXPECT_GT(f.listed, 15);
    Report("Packages", f);
    EXPECT_EQ(f.found, f.listed);
}
