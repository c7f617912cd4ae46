// The script reader: which statements a metadata script holds, with what
// values they are handed on, what they build, and where its errors are.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/kinds/CtrData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/FncData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PkgData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"
#include "platform/rtl/StringList.h"

using namespace dbc;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// One call of OnAddStatement, its arguments kept as plain values so that a test can compare a
// script's whole list of statements with an expected one. The text is what would be run, the other
// fields say how the reader classed it.
struct Reported {
    std::string text;
    TStatType typ;
    std::string name;
    TDbObject kind;
    TDbOperation op;
    std::string owner;
    // Compares member by member, which comparing two vectors of Reported needs. A field added to
    // the struct joins each such comparison, so the expected values in the case table must then
    // give it too.
    bool operator==(const Reported&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a mismatch in the shape of the
// braced initialisers below, instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Reported& r) {
    return os << "{\"" << r.text << "\", " << r.typ << ", \"" << r.name << "\", " << r.kind << ", " << r.op << ", \""
              << r.owner << "\"}";
}

// What is left of one reading once the parser is gone. The parser in Read is a local, so its
// messages and options are copied in here, while objs is filled in place during the parse. It
// lives on the heap because the parser is given the address of objs and the callbacks write into
// the same instance.
struct ScriptRead {
    std::vector<Reported> statements;
    std::vector<std::string> errors;  // "message @line:column"
    // Lines passed to OnLogNextLine. They are kept so that a test can see what would reach a log,
    // which matters for the password check.
    std::vector<std::string> logs;
    TObjs objs;
    TConnectionOptions connection;
    TIBServerOptions server;
};

// Runs a whole script through a fresh parser and gathers what came out. Options and callbacks must
// be set before ParseScript, since statements and log lines are handed on while it runs; messages
// and options are collected after it, while the parser still exists. The default version is
// Firebird 3, so a test of later syntax has to pass its own.
std::unique_ptr<ScriptRead> Read(const std::string& script, TIBSQLServerVersionType version = st_Firebird_30) {
    auto r = std::make_unique<ScriptRead>();
    r->objs.SetDatabaseType(dbInterBase);
    TIbExParser p(nullptr);
    p.IBServerOptions().SQLServerVersion = version;
    // Dialect 3 makes double quotes delimit identifiers from the first statement on. A SET SQL
    // DIALECT in the script changes that for the statements after it.
    p.InitialSQLDialect = 3;
    // Does nothing because errors are taken from the message manager after the parse, where they
    // still have their type and position; this callback would give the bare text.
    p.OnErrorMessage = [](TObject*, const std::string&) {};
    p.OnLogNextLine = [&](TObject*, const std::string& t) { r->logs.push_back(t); };
    p.OnAddStatement = [&](TObject*, const std::string& text, TStatType typ, const std::string& name, TDbObject kind,
                           TDbOperation op, const std::string& owner, TStatement*& st) {
        r->statements.push_back({text, typ, name, kind, op, owner});
        // st is a reference through which the handler can hand a statement object back to the
        // reader. The tests make none, so it is set to null rather than left as it came in.
        st = nullptr;
    };
    // The script goes in as separate lines, which is why a statement of several lines comes out
    // joined with CR LF although the scripts here are written with plain LF.
    p.ParseScript(rtl::SplitLines(script), &r->objs);
    // Keeps errors and drops other kinds of message. A test that expects no errors therefore still
    // passes when the reader gives a warning, as it does for a second primary key on one table.
    for (const auto& m : p.MsgManager()->Messages())
        if (m->MsgType == mt_Err)
            r->errors.push_back(m->Msg + " @" + std::to_string(m->PosY) + ":" + std::to_string(m->PosX));
    // Taken at the end of the script, so when several statements set the same option the last one
    // shows.
    r->connection = p.ConnectionOptions();
    r->server.Assign(p.IBServerOptions());
    return r;
}

// A script and the complete list of statements it must yield, in order. The text in what explains
// the case to a reader of the table; the name of the running test carries the index instead.
struct StatementCase {
    const char* what;
    std::string script;
    std::vector<Reported> expected;
};

class StatementValues : public ::testing::TestWithParam<StatementCase> {};

// Compares the complete list, so a statement that is missing, added, split in two or out of order
// fails the case, and not just one with a wrong value. The check for errors does not stop the
// test, so both differences show in one run.
TEST_P(StatementValues, AreHandedOnWithTheirText) {
    const auto r = Read(GetParam().script);
    EXPECT_THAT(r->errors, IsEmpty());
    EXPECT_EQ(r->statements, GetParam().expected);
}

// Rules the cases pin down: SET TERM and COMMIT are not handed on; unquoted names come back in
// upper case while the text stays as written; the owner is filled for a column or a dropped
// constraint, not for an added one. CREATE OR ALTER counts as odbAlter. An ALTER TABLE with
// several clauses is one statement, named after its first clause. Adding PK_T gives dboPKey, but
// dropping it gives dboConstraint, because the words of the DROP do not tell the constraint's
// kind. A semicolon inside a string or comment ends nothing.
const StatementCase kStatementCases[] = {
    {"a body under SET TERM is one statement without its terminator",
     "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND ^\nSET TERM ; ^\n",
     {{"CREATE PROCEDURE P AS\r\nBEGIN\r\n  EXIT;\r\nEND", stStatement, "P", dboProcedure, odbCreate, ""}}},
    {"a terminator of two characters, as the EMPLOYEE example writes it",
     "create table t (a integer);\nset term !! ;\ncreate trigger tr for t before insert as begin new.a = 1; end !!\n"
     "set term ; !!\ncreate sequence s;",
     {{"create table t (a integer)", stStatement, "T", dboTable, odbCreate, ""},
      {"create trigger tr for t before insert as begin new.a = 1; end", stStatement, "TR", dboTrigger, odbCreate, ""},
      {"create sequence s", stStatement, "S", dboGenerator, odbCreate, ""}}},
    {"isql -x procedures: empty bodies first, then the bodies",
     "SET TERM ^ ;\nCREATE OR ALTER PROCEDURE P (A INTEGER)\nRETURNS (B INTEGER)\nAS\nBEGIN SUSPEND; END ^\n"
     "ALTER PROCEDURE P (A INTEGER)\nRETURNS (B INTEGER)\nAS\nBEGIN B = A; SUSPEND; END ^\nSET TERM ; ^\n",
     {{"CREATE OR ALTER PROCEDURE P (A INTEGER)\r\nRETURNS (B INTEGER)\r\nAS\r\nBEGIN SUSPEND; END", stStatement, "P",
       dboProcedure, odbAlter, ""},
      {"ALTER PROCEDURE P (A INTEGER)\r\nRETURNS (B INTEGER)\r\nAS\r\nBEGIN B = A; SUSPEND; END", stStatement, "P",
       dboProcedure, odbAlter, ""}}},
    {"client settings",
     "SET SQL DIALECT 3;\nSET NAMES win1252;\nSET AUTODDL OFF;\nSET BLOBFILE 'data.lob';\nSET ECHO ON;\n",
     {{"SET SQL DIALECT 3", stSqlDialect, "3", dboUnknown, odbSet, ""},
      {"SET NAMES win1252", stSetNames, "WIN1252", dboUnknown, odbSet, ""},
      {"SET AUTODDL OFF", stSet, "", dboUnknown, odbSet, ""},
      {"SET BLOBFILE 'data.lob'", stSetBlobFile, "data.lob", dboUnknown, odbSet, ""},
      {"SET ECHO ON", stSet, "", dboUnknown, odbSet, ""}}},
    {"ALTER TABLE clauses",
     "CREATE TABLE T (ID INTEGER NOT NULL);\nALTER TABLE T ADD NAME VARCHAR(10);\n"
     "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID);\nALTER TABLE T ADD CHECK (ID > 0);\n"
     "ALTER TABLE T ALTER COLUMN NAME TYPE VARCHAR(20), ALTER NAME POSITION 1;\nALTER TABLE T DROP CONSTRAINT PK_T;\n"
     "ALTER TABLE T DROP NAME;",
     {{"CREATE TABLE T (ID INTEGER NOT NULL)", stStatement, "T", dboTable, odbCreate, ""},
      {"ALTER TABLE T ADD NAME VARCHAR(10)", stStatement, "NAME", dboField, odbCreate, "T"},
      {"ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID)", stStatement, "PK_T", dboPKey, odbCreate, ""},
      {"ALTER TABLE T ADD CHECK (ID > 0)", stStatement, "", dboCheck, odbCreate, ""},
      {"ALTER TABLE T ALTER COLUMN NAME TYPE VARCHAR(20), ALTER NAME POSITION 1", stStatement, "NAME", dboField,
       odbAlter, "T"},
      {"ALTER TABLE T DROP CONSTRAINT PK_T", stStatement, "PK_T", dboConstraint, odbDrop, "T"},
      {"ALTER TABLE T DROP NAME", stStatement, "NAME", dboField, odbDrop, "T"}}},
    {"grants, descriptions and index switches run as written",
     "CREATE TABLE T (A INTEGER);\nCREATE INDEX IX ON T (A);\nALTER INDEX IX INACTIVE;\n"
     "GRANT SELECT, UPDATE (A) ON T TO PUBLIC WITH GRANT OPTION;\nCOMMENT ON COLUMN T.A IS 'the a';\n"
     "COMMENT ON TABLE T IS NULL;\nREVOKE SELECT ON T FROM PUBLIC;",
     {{"CREATE TABLE T (A INTEGER)", stStatement, "T", dboTable, odbCreate, ""},
      {"CREATE INDEX IX ON T (A)", stStatement, "IX", dboIndex, odbCreate, ""},
      {"ALTER INDEX IX INACTIVE", stStatement, "IX", dboIndex, odbAlter, ""},
      {"GRANT SELECT, UPDATE (A) ON T TO PUBLIC WITH GRANT OPTION", stStatement, "T", dboGrant, odbCreate, ""},
      {"COMMENT ON COLUMN T.A IS 'the a'", stStatement, "A", dboField, odbDescription, "T"},
      {"COMMENT ON TABLE T IS NULL", stStatement, "T", dboTable, odbDescription, ""},
      {"REVOKE SELECT ON T FROM PUBLIC", stStatement, "", dboGrant, odbDrop, ""}}},
    {"data statements and blocks; COMMIT is the executor's own business",
     "INSERT INTO T VALUES ('a;b'); /* ; */ UPDATE T SET A = 1;\nDELETE FROM T;\nCOMMIT WORK;\n"
     "SELECT * FROM T;\nSET TERM ^;\nEXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = 1; END^\nSET TERM ;^\n"
     "EXECUTE PROCEDURE P 1;",
     {{"INSERT INTO T VALUES ('a;b')", stInsert, "T", dboTable, odbInsert, ""},
      {"UPDATE T SET A = 1", stUpdate, "T", dboTable, odbUpdate, ""},
      {"DELETE FROM T", stDelete, "T", dboTable, odbDelete, ""},
      {"SELECT * FROM T", stSelect, "", dboUnknown, odbUnknown, ""},
      {"EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = 1; END", stExecuteBlock, "", dboUnknown, odbUnknown, ""},
      {"EXECUTE PROCEDURE P 1", stStatement, "P", dboProcedure, odbUnknown, ""}}},
    {"statements of Firebird 3 the reader need not understand run as written",
     "SET TERM ^ ;\nCREATE FUNCTION F (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A; END ^\n"
     "CREATE PACKAGE PK AS BEGIN PROCEDURE X; END ^\nCREATE PACKAGE BODY PK AS BEGIN PROCEDURE X AS BEGIN END END ^\n"
     "SET TERM ; ^\nCREATE TABLE T (ID INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 10), B BOOLEAN);\n"
     "GRANT USAGE ON SEQUENCE S TO PUBLIC;\nALTER SEQUENCE S RESTART WITH 5;\nDROP FUNCTION F;",
     {{"CREATE FUNCTION F (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A; END", stStatement, "F", dboFunction, odbCreate,
       ""},
      {"CREATE PACKAGE PK AS BEGIN PROCEDURE X; END", stStatement, "PK", dboPackage, odbCreate, ""},
      {"CREATE PACKAGE BODY PK AS BEGIN PROCEDURE X AS BEGIN END END", stStatement, "PK", dboPackage, odbCreate, ""},
      {"CREATE TABLE T (ID INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 10), B BOOLEAN)", stStatement, "T",
       dboTable, odbCreate, ""},
      {"GRANT USAGE ON SEQUENCE S TO PUBLIC", stStatement, "S", dboGrant, odbCreate, ""},
      {"ALTER SEQUENCE S RESTART WITH 5", stStatement, "S", dboGenerator, odbAlter, ""},
      {"DROP FUNCTION F", stStatement, "F", dboFunction, odbDrop, ""}}},
    {"a last statement without its terminator still counts",
     "CREATE EXCEPTION E 'it''s wrong';\nCREATE ROLE R",
     {{"CREATE EXCEPTION E 'it''s wrong'", stStatement, "E", dboException, odbCreate, ""},
      {"CREATE ROLE R", stStatement, "R", dboRole, odbCreate, ""}}},
};

// Names the tests Case0, Case1 and so on, because GoogleTest accepts no spaces or punctuation in a
// test name and the descriptions have both. A case inserted in the middle renumbers those after
// it, which matters to anyone who filters by name.
INSTANTIATE_TEST_SUITE_P(ScriptReader, StatementValues, ::testing::ValuesIn(kStatementCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Two demands that pull against each other: the password must be gone from the statement texts and
// the log, yet still be in the connection options. The first password has a semicolon inside its
// quotes, so the test also shows that a quoted terminator does not end the CONNECT statement.
TEST(ScriptReader, ConnectAndCreateDatabaseKeepThePasswordOutOfTheirText) {
    const auto r = Read("CONNECT 'srv:/db/a.fdb' USER 'SYSDBA' PASSWORD 's3cr;et' ROLE 'R1';\n"
                        "CREATE DATABASE '/tmp/b.fdb' USER 'SYSDBA' PASSWORD 'other' PAGE_SIZE 8192 "
                        "DEFAULT CHARACTER SET win1252;");
    EXPECT_THAT(r->errors, IsEmpty());
    // Stops the test here when the count is off, since the lines below index the first two
    // elements.
    ASSERT_EQ(r->statements.size(), 2u);
    // Checks the complete text, so that the ROLE clause after the password is seen to survive the
    // masking. The mask is eight asterisks although this password has seven characters.
    EXPECT_EQ(r->statements[0],
              (Reported{"CONNECT 'srv:/db/a.fdb' USER 'SYSDBA' PASSWORD '********' ROLE 'R1'", stConnect,
                        "srv:/db/a.fdb", dboUnknown, odbSet, ""}));
    EXPECT_EQ(r->statements[1].typ, stCreateDb);
    EXPECT_EQ(r->statements[1].name, "/tmp/b.fdb");
    // Searches for the part of the password before its semicolon, so a statement wrongly cut at
    // that point would be caught as well.
    for (const auto& s : r->statements) EXPECT_THAT(s.text, Not(HasSubstr("s3cr"))) << s.text;
    EXPECT_THAT(r->statements[1].text, Not(HasSubstr("other")));
    for (const auto& l : r->logs) EXPECT_THAT(l, Not(HasSubstr("s3cr")));
    // The password the script gave is still there for connecting.
    EXPECT_EQ(r->connection.DatabaseName, "/tmp/b.fdb");
    // CREATE DATABASE comes after CONNECT and overwrites what that had set, so the options hold
    // the values of the second statement.
    EXPECT_EQ(r->connection.Password, "other");
    // Written in lower case in the script and kept in upper case, the same folding that SET NAMES
    // shows in the case table.
    EXPECT_EQ(r->server.DBCharSet(), "WIN1252");
    EXPECT_EQ(r->server.IBDatabaseOptions.PageSize, 8192);
}

// One script with many kinds of object, read once and then looked up by name. The order of its
// statements matters: the tables name the domain and each other, the ALTER statements need their
// table, and the comment on a parameter needs its procedure.
TEST(ScriptReader, BuildsTheObjectsTheScriptDescribes) {
    const auto r = Read(
        "CREATE DOMAIN D_NAME AS VARCHAR(30) DEFAULT 'x' NOT NULL CHECK (VALUE <> '');\n"
        "CREATE TABLE CUST (ID INTEGER NOT NULL CONSTRAINT PK_CUST PRIMARY KEY, NAME D_NAME DEFAULT 'x',\n"
        "  CITY VARCHAR(20) CHARACTER SET WIN1252 COLLATE PXW_INTL);\n"
        "CREATE TABLE ORD (ID INTEGER NOT NULL, CUST_ID INTEGER REFERENCES CUST (ID) ON DELETE CASCADE,\n"
        "  CONSTRAINT PK_ORD PRIMARY KEY (ID));\n"
        "ALTER TABLE ORD ADD CONSTRAINT FK_X FOREIGN KEY (CUST_ID) REFERENCES CUST (ID) ON UPDATE SET NULL "
        "USING DESC INDEX IX_FK;\n"
        "ALTER TABLE ORD ADD CONSTRAINT PK_AGAIN PRIMARY KEY (CUST_ID);\n"
        "CREATE GENERATOR G;\nSET GENERATOR G TO -7;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P (A INTEGER = 3, B VARCHAR(5) DEFAULT 'z') RETURNS (C INTEGER) AS\n"
        "BEGIN SELECT COUNT(*) FROM ORD INTO :C; SUSPEND; END ^\n"
        "CREATE TRIGGER T_BI FOR ORD ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS BEGIN NEW.ID = GEN_ID(G, 1); END ^\n"
        "CREATE TRIGGER T_CONN ACTIVE ON CONNECT POSITION 0 AS BEGIN END ^\n"
        "SET TERM ; ^\n"
        "COMMENT ON PARAMETER P.B IS 'bee';\n");
    EXPECT_THAT(r->errors, IsEmpty());
    TTblData* cust = r->objs.GetTable("CUST");
    ASSERT_TRUE(cust);
    // Must hold before the columns are indexed below.
    ASSERT_EQ(cust->Flds.Count(), 3);
    EXPECT_EQ(cust->Flds[1]->DomainName, "D_NAME");
    // The script writes DEFAULT 'x' on the column and the domain D_NAME has the same default, so
    // the column keeps an empty one. Both texts have to be equal for this check to mean anything.
    EXPECT_EQ(cust->Flds[1]->FDefValue, "") << "the domain's own default is not the column's";
    EXPECT_EQ(cust->Flds[2]->Collation, "PXW_INTL");
    // Positions count from 0, so the third column has 2.
    EXPECT_EQ(cust->Flds[2]->Position, 2);
    EXPECT_FALSE(cust->Flds[0]->Nullable);
    // The lookup gives a more general type, hence the cast. A static_cast of a null pointer stays
    // null, so the assertion after it still catches a missing constraint.
    auto* pk = static_cast<TCtrData*>(r->objs.GetConstraint("PK_CUST"));
    ASSERT_TRUE(pk);
    EXPECT_EQ(pk->ctType(), ctPKey);
    // The constraint is written on the column itself and has no column list, so the reader has to
    // fill in the column it stands on.
    EXPECT_THAT(pk->Flds, ElementsAre("ID"));
    auto* fk = static_cast<TCtrData*>(r->objs.GetConstraint("FK_X"));
    ASSERT_TRUE(fk);
    EXPECT_EQ(fk->RefTblName, "CUST");
    // From ON UPDATE SET NULL. The other foreign key in the script, on the column CUST_ID, has a
    // delete rule instead and no name, so it cannot be mistaken for this one.
    EXPECT_EQ(fk->OnUpdate, udaNull);
    EXPECT_EQ(fk->UsingIndex, "IX_FK");
    EXPECT_TRUE(fk->UsingDescIndex);
    // ORD already has PK_ORD when this one is read. The warning does not show among the errors,
    // which were checked to be empty above.
    EXPECT_FALSE(r->objs.GetConstraint("PK_AGAIN")) << "a second primary key is warned about, not added";
    // Shows that SET GENERATOR changes the generator already built, and that the minus sign is
    // read as part of the value.
    EXPECT_EQ(r->objs.GetGenerator("G")->Value, -7);
    TPrcData* p = r->objs.GetProcedure("P");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Params.Count(), 2);
    // The default is kept as its bare text, without the equals sign. The script gives the first
    // parameter its default with = and the second with DEFAULT, so that both spellings are read.
    EXPECT_EQ(p->Params[0]->FDefValue, "3");
    EXPECT_EQ(p->Params[1]->Description, "bee");
    EXPECT_EQ(p->Returns.Count(), 1);
    // The body starts after AS: the header is taken apart into Params and Returns and is not part
    // of it. The terminator set by SET TERM is not part of it either.
    EXPECT_EQ(p->Body, "BEGIN SELECT COUNT(*) FROM ORD INTO :C; SUSPEND; END");
    TTrgData* t = r->objs.GetTrigger("T_BI");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->OwnerName(), "ORD");
    // Firebird packs the events of a table trigger into two-bit slots above a before/after bit and
    // stores the result less one. Here insert in the first slot gives 2 and update in the second
    // gives 16, so 18 - 1 = 17.
    EXPECT_EQ(t->Typ, 17) << "before insert or update";
    EXPECT_EQ(t->Position, 5);
    EXPECT_THAT(t->Def(), HasSubstr("BEFORE INSERT OR UPDATE"));
    // A trigger on a database event has no table, and the reader puts this word where the table's
    // name would be.
    EXPECT_EQ(r->objs.GetTrigger("T_CONN")->OwnerName(), "DATABASE");
    EXPECT_EQ(r->objs.GetTrigger("T_CONN")->Typ, 8192);
}

// Firebird 3's statements on the database as a whole build what extraction
// would read from the database: the texts written back are the ones read.
TEST(ScriptReader, DdlTriggersDdlPrivilegesAndLinger) {
    // The script mixes spellings on purpose: a lower-case event, GENERATOR for SEQUENCE, and a
    // USER before a grantee. The texts written back use one form for each, so the expected strings
    // below differ from the script in these places.
    const auto r = Read(
        "ALTER DATABASE SET LINGER TO 30;\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER T_DDL INACTIVE AFTER CREATE TABLE OR alter procedure OR ALTER CHARACTER SET OR\n"
        "  DROP PACKAGE BODY OR CREATE GENERATOR POSITION 3 AS BEGIN END ^\n"
        "CREATE TRIGGER T_ANY BEFORE ANY DDL STATEMENT AS BEGIN END ^\n"
        "SET TERM ; ^\n"
        "GRANT CREATE TABLE TO USER CLERK WITH GRANT OPTION;\n"
        "GRANT ALTER ANY CHARACTER SET TO PUBLIC;\n"
        "GRANT DROP ANY GENERATOR TO CLERK;\n"
        "GRANT ALTER DATABASE TO CLERK;\n"
        // Neither a DDL privilege the server knows nor a plain one: run as written.
        "GRANT CREATE ANY TABLE TO CLERK;\n"
        "GRANT ALTER TABLE TO CLERK;\n");
    EXPECT_THAT(r->errors, IsEmpty());
    // The database's own settings are kept in one object in Dbs, which exists here because LINGER
    // was set.
    ASSERT_EQ(r->objs.Dbs.Count(), 1);
    EXPECT_EQ(r->objs.Dbs[0]->Def(), "ALTER DATABASE SET LINGER TO 30");
    TTrgData* ddl = r->objs.GetTrigger("T_DDL");
    ASSERT_TRUE(ddl);
    EXPECT_EQ(ddl->Form(), tfDdl);
    EXPECT_EQ(ddl->OwnerName(), "") << "a DDL trigger belongs to no table";
    // The DDL flag, the bit for AFTER, then one bit for each event in the list: CREATE TABLE 1,
    // ALTER PROCEDURE 5, CREATE SEQUENCE 31, ALTER CHARACTER SET 39 and DROP PACKAGE BODY 44. The
    // shifts need 1LL because the higher bits do not fit a 32-bit int.
    EXPECT_EQ(ddl->Typ, 0x4000 | 1 | (1LL << 1) | (1LL << 5) | (1LL << 31) | (1LL << 39) | (1LL << 44));
    // The events come back in the order of their bits and not of the script, which names CREATE
    // GENERATOR last. The space before the line break after POSITION 3 belongs to the expected
    // text.
    EXPECT_EQ(ddl->Def(),
              "CREATE TRIGGER T_DDL\r\nINACTIVE AFTER CREATE TABLE OR ALTER PROCEDURE OR CREATE SEQUENCE OR "
              "ALTER CHARACTER SET OR DROP PACKAGE BODY POSITION 3 \r\nAS BEGIN END");
    EXPECT_EQ(r->objs.GetTrigger("T_ANY")->Typ, TTrgData::kAnyDdlStatement);
    std::vector<std::string> grants;
    for (int i = 0; i < r->objs.Gnt.Count(); ++i) grants.push_back(r->objs.Gnt[i]->Def());
    // Sorted so that the test does not depend on the order in which the collection keeps its
    // grants.
    std::sort(grants.begin(), grants.end());
    // Four objects from six GRANT statements: the two with a privilege the reader does not
    // recognise build nothing and are handed on as statements only.
    EXPECT_THAT(grants, ElementsAre("GRANT ALTER ANY CHARACTER SET TO PUBLIC", "GRANT ALTER DATABASE TO CLERK",
                                    "GRANT CREATE TABLE TO CLERK WITH GRANT OPTION",
                                    "GRANT DROP ANY SEQUENCE TO CLERK"));
    // One ALTER DATABASE, two triggers and six grants. The two SET TERM lines do not count, as
    // they concern the reader alone.
    EXPECT_EQ(r->statements.size(), 9u) << "every statement runs";

    // Taking back the only setting made removes the object itself, instead of leaving an empty one
    // that would be written out as a statement without content.
    const auto dropped = Read("ALTER DATABASE SET LINGER TO 30;\nALTER DATABASE DROP LINGER;\n");
    EXPECT_THAT(dropped->errors, IsEmpty());
    EXPECT_EQ(dropped->objs.Dbs.Count(), 0) << "no linger, no database object";
}

// Firebird 4 and 5 forms build what extraction reads from such a database:
// SQL SECURITY of tables, packages and the database, the publication as the
// server keeps it (a table created later joins it by the database's
// inclusion of new tables) and partial indices.
TEST(ScriptReader, Firebird4And5Forms) {
    // The order of the statements is what is tested. OLD_ONE and EXT exist before INCLUDE ALL and
    // are taken in by it, then EXT is excluded again; the tables after it meet the inclusion when
    // they are created. The version is passed because the script uses syntax the default one does
    // not have.
    const auto r = Read(
        "ALTER DATABASE SET DEFAULT SQL SECURITY DEFINER ENABLE PUBLICATION;\n"
        "CREATE TABLE OLD_ONE (A INTEGER);\n"
        "CREATE TABLE EXT (A INTEGER);\n"
        "ALTER DATABASE INCLUDE ALL TO PUBLICATION;\n"
        "ALTER DATABASE EXCLUDE TABLE EXT FROM PUBLICATION;\n"
        "CREATE TABLE JOINS (A INTEGER, B INTEGER);\n"
        "CREATE TABLE KEPT_OUT (A INTEGER) SQL SECURITY DEFINER DISABLE PUBLICATION;\n"
        "CREATE GLOBAL TEMPORARY TABLE TMP (A INTEGER) ON COMMIT PRESERVE ROWS, SQL SECURITY INVOKER;\n"
        "ALTER TABLE JOINS ALTER SQL SECURITY INVOKER, DISABLE PUBLICATION;\n"
        "ALTER TABLE KEPT_OUT DROP SQL SECURITY;\n"
        "ALTER TABLE TMP ENABLE PUBLICATION;\n"
        "CREATE INDEX IX_PART ON JOINS (A) WHERE B > 0 AND A IS NOT NULL;\n"
        "CREATE UNIQUE INDEX IX_EXPR ON JOINS COMPUTED BY (A + B) WHERE B IS NOT NULL;\n"
        "SET TERM ^ ;\n"
        "CREATE PACKAGE PK SQL SECURITY DEFINER AS BEGIN PROCEDURE P; END^\n"
        "SET TERM ; ^\n",
        st_Firebird_50);
    EXPECT_THAT(r->errors, IsEmpty());
    ASSERT_EQ(r->objs.Dbs.Count(), 1);
    // Two ALTER DATABASE statements fold into one text. The exclusion of EXT is missing from it
    // because it is kept on the table, as the list below shows.
    EXPECT_EQ(r->objs.Dbs[0]->Def(),
              "ALTER DATABASE SET DEFAULT SQL SECURITY DEFINER ENABLE PUBLICATION INCLUDE ALL TO PUBLICATION");
    // The state after the last statement, not after creation. JOINS is created without any clause
    // and loses its publication to a later DISABLE; KEPT_OUT starts with DEFINER and ends with an
    // empty security after DROP; TMP is enabled by its own ALTER.
    const struct {
        const char* table;
        const char* security;
        bool published;
    } tables[] = {{"OLD_ONE", "", true}, {"EXT", "", false},  {"JOINS", "INVOKER", false},
                  {"KEPT_OUT", "", false}, {"TMP", "INVOKER", true}};
    for (const auto& t : tables) {
        // Adds the table's name to a failure message, which otherwise would give the same source
        // line for each row.
        SCOPED_TRACE(t.table);
        TTblData* tbl = r->objs.GetTable(t.table);
        ASSERT_TRUE(tbl);
        EXPECT_EQ(tbl->SqlSecurity, t.security);
        EXPECT_EQ(tbl->Published, t.published);
    }
    // The condition is kept as part of the index and written after the column list. The space
    // before the parenthesis is not kept from the script.
    EXPECT_EQ(r->objs.GetIndex("IX_PART")->Def(), "CREATE INDEX IX_PART ON JOINS(A) WHERE B > 0 AND A IS NOT NULL");
    EXPECT_EQ(r->objs.GetIndex("IX_EXPR")->Def(),
              "CREATE UNIQUE INDEX IX_EXPR ON JOINS COMPUTED BY(A + B) WHERE B IS NOT NULL");
    EXPECT_EQ(r->objs.GetPackage("PK")->SqlSecurity, "DEFINER");
    EXPECT_EQ(r->statements.size(), 14u) << "every statement runs";

    // Back to the server's defaults, the database object goes.
    const auto back = Read(
        "ALTER DATABASE SET DEFAULT SQL SECURITY DEFINER INCLUDE ALL TO PUBLICATION;\n"
        "ALTER DATABASE SET DEFAULT SQL SECURITY INVOKER EXCLUDE ALL FROM PUBLICATION;\n",
        st_Firebird_40);
    EXPECT_THAT(back->errors, IsEmpty());
    // Both settings have to return to their default for this: INVOKER for the security and no
    // inclusion of new tables. The script resets the two in one statement.
    EXPECT_EQ(back->objs.Dbs.Count(), 0);
}

// Statements of Firebird 4 and 5 that change no structure the reader keeps
// run as written, whatever follows their first words.
TEST(ScriptReader, LaterStatementsRunAsWritten) {
    // Several of these begin like statements the reader does build from, such as ALTER DATABASE
    // SET DEFAULT or ENABLE PUBLICATION, and go on differently. They must neither raise an error
    // nor lose the words after that beginning.
    const std::vector<std::string> statements = {
        "ALTER SESSION RESET",
        "SET BIND OF DECFLOAT TO LEGACY",
        "SET TIME ZONE 'America/Sao_Paulo'",
        "ALTER DATABASE ENCRYPT WITH DBCRYPT KEY K",
        "ALTER DATABASE SET DEFAULT CHARACTER SET UTF8",
        "ALTER DATABASE ENABLE PUBLICATION BEGIN BACKUP",
        "ALTER EXTERNAL CONNECTIONS POOL SET SIZE 10",
        "CREATE GLOBAL MAPPING M USING PLUGIN SRP FROM ANY USER TO USER",
        "ALTER GLOBAL MAPPING M USING PLUGIN SRP FROM ANY USER TO USER",
        "DROP GLOBAL MAPPING M",
        "ALTER CURRENT USER SET FIRSTNAME 'Ana'",
    };
    // The terminator is added here so that the list can serve both as the input and as the
    // expected result.
    std::string script;
    for (const std::string& s : statements) script += s + ";\n";
    const auto r = Read(script, st_Firebird_50);
    EXPECT_THAT(r->errors, IsEmpty());
    std::vector<std::string> texts;
    for (const Reported& s : r->statements) texts.push_back(s.text);
    // Comparing the two lists shows that no statement was split, joined or left out. The type and
    // kind the reader gives these statements are not checked.
    EXPECT_EQ(texts, statements);
}

// Every privilege a GRANT gives is read back as the grant it was written
// from: the object's kind, and a role as grantee also where the script names
// it bare.
TEST(ScriptReader, GrantsOfEveryKind) {
    // CREATE ROLE R stands first because it is how the reader learns that R is a role. That makes
    // a bare TO R come back as TO ROLE R, while ANA, never declared, stays bare.
    const auto r = Read(
        "CREATE ROLE R;\n"
        "GRANT SELECT ON T TO R;\n"
        "GRANT USAGE ON SEQUENCE G TO ROLE R WITH GRANT OPTION;\n"
        "GRANT USAGE ON GENERATOR G TO ANA;\n"
        "GRANT USAGE ON EXCEPTION E TO TRIGGER TR;\n"
        "GRANT EXECUTE ON FUNCTION F TO PACKAGE PK;\n"
        "GRANT EXECUTE ON PACKAGE PK TO FUNCTION F;\n"
        "GRANT R TO ANA;\n");
    EXPECT_THAT(r->errors, IsEmpty());
    std::vector<std::string> grants;
    for (int i = 0; i < r->objs.Gnt.Count(); ++i) {
        auto* g = static_cast<TGntData*>(r->objs.Gnt[i]);
        // The grant and its reversal are joined in one string, so a mismatch shows both and
        // sorting keeps each pair together.
        grants.push_back(g->Def() + " / " + g->DropDef());
    }
    std::sort(grants.begin(), grants.end());
    // Seven entries for the seven GRANT lines, sorted by their text. A grant made WITH GRANT
    // OPTION has a reversal that takes back the option alone, REVOKE GRANT OPTION FOR, and not the
    // privilege.
    EXPECT_THAT(grants,
                ElementsAre("GRANT EXECUTE ON FUNCTION F TO PACKAGE PK / REVOKE EXECUTE ON FUNCTION F FROM PACKAGE PK",
                            "GRANT EXECUTE ON PACKAGE PK TO FUNCTION F / REVOKE EXECUTE ON PACKAGE PK FROM FUNCTION F",
                            "GRANT R TO ANA / REVOKE R FROM ANA",
                            "GRANT SELECT ON T TO ROLE R / REVOKE SELECT ON T FROM ROLE R",
                            "GRANT USAGE ON EXCEPTION E TO TRIGGER TR / REVOKE USAGE ON EXCEPTION E FROM TRIGGER TR",
                            "GRANT USAGE ON SEQUENCE G TO ANA / REVOKE USAGE ON SEQUENCE G FROM ANA",
                            "GRANT USAGE ON SEQUENCE G TO ROLE R WITH GRANT OPTION / "
                            "REVOKE GRANT OPTION FOR USAGE ON SEQUENCE G FROM ROLE R"));
}

// Firebird 4: a role's system privileges, as created and as altered, a
// default role and a system privilege as grantee read back as the texts a
// database with them is written as.
TEST(ScriptReader, SystemPrivilegesAndDefaultRoles) {
    // Three ways to the same state are read: privileges given at creation, taken away later and
    // added later. The lower-case names in the script check that privileges are folded to upper
    // case like other names.
    const auto r = Read(
        "CREATE ROLE R SET SYSTEM PRIVILEGES TO drop_database, CREATE_DATABASE;\n"
        "CREATE ROLE R2 SET SYSTEM PRIVILEGES TO USER_MANAGEMENT;\n"
        "CREATE ROLE R3;\n"
        "ALTER ROLE R2 DROP SYSTEM PRIVILEGES;\n"
        "ALTER ROLE R3 SET SYSTEM PRIVILEGES TO READ_RAW_PAGES;\n"
        "ALTER ROLE RDB$ADMIN SET AUTO ADMIN MAPPING;\n"
        "GRANT DEFAULT R TO ANA WITH ADMIN OPTION;\n"
        "GRANT DELETE ON T TO SYSTEM PRIVILEGE read_raw_pages;\n",
        st_Firebird_40);
    EXPECT_THAT(r->errors, IsEmpty());
    // The script names DROP_DATABASE first; the list is written in an order of its own, so two
    // roles with the same privileges get the same text however they were written.
    EXPECT_EQ(r->objs.GetRole("R")->Def(), "CREATE ROLE R SET SYSTEM PRIVILEGES TO CREATE_DATABASE, DROP_DATABASE");
    // After DROP SYSTEM PRIVILEGES nothing of the clause is left, and the role reads like one
    // created without it.
    EXPECT_EQ(r->objs.GetRole("R2")->Def(), "CREATE ROLE R2");
    EXPECT_EQ(r->objs.GetRole("R3")->Def(), "CREATE ROLE R3 SET SYSTEM PRIVILEGES TO READ_RAW_PAGES");
    std::vector<std::string> grants;
    for (int i = 0; i < r->objs.Gnt.Count(); ++i) grants.push_back(r->objs.Gnt[i]->Def());
    std::sort(grants.begin(), grants.end());
    // DEFAULT and the admin option are kept on the grant of a role, and a system privilege as
    // grantee keeps its kind in front of its name.
    EXPECT_THAT(grants, ElementsAre("GRANT DEFAULT R TO ANA WITH ADMIN OPTION",
                                    "GRANT DELETE ON T TO SYSTEM PRIVILEGE READ_RAW_PAGES"));
    EXPECT_EQ(r->statements.size(), 8u) << "every statement runs";
}

// PSQL functions: the header with its arguments, result and DETERMINISTIC,
// the body with what it calls, ALTER FUNCTION on one already read, their
// comments; a function of an external engine is the server's, not built.
TEST(ScriptReader, BuildsPsqlFunctions) {
    // F_USE is first created with a placeholder body and then altered, the way isql writes
    // routines that call one another. F_BASE has to exist before the altered body is read for the
    // call to become a link.
    const auto r = Read(
        "CREATE DOMAIN D_QTY AS INTEGER;\n"
        "SET TERM ^ ;\n"
        "CREATE FUNCTION F_BASE (A TYPE OF D_QTY, B INTEGER = 2) RETURNS BIGINT NOT NULL DETERMINISTIC AS\n"
        "BEGIN RETURN A * B; END ^\n"
        "CREATE OR ALTER FUNCTION F_USE RETURNS INTEGER AS BEGIN RETURN 0; END ^\n"
        "ALTER FUNCTION F_USE (X INTEGER) RETURNS INTEGER AS\nDECLARE Y INTEGER;\nBEGIN Y = F_BASE(X); RETURN Y; END ^\n"
        "CREATE FUNCTION F_EXT (X INTEGER) RETURNS INTEGER EXTERNAL NAME 'm!f' ENGINE UDR ^\n"
        "SET TERM ; ^\n"
        "COMMENT ON FUNCTION F_BASE IS 'base';\n"
        "COMMENT ON PARAMETER F_BASE.B IS 'bee';\n");
    EXPECT_THAT(r->errors, IsEmpty());
    // The dynamic_cast checks the type as well as the presence: a function object of another class
    // would give null and fail the assertion.
    auto* base = dynamic_cast<TFncData*>(r->objs.GetFunction("F_BASE"));
    ASSERT_TRUE(base);
    ASSERT_EQ(base->Params.Count(), 2);
    // TYPE OF is kept as a flag beside the domain's name, so that TYPE OF D_QTY can be told from
    // plain D_QTY.
    EXPECT_EQ(base->Params[0]->DomainName, "D_QTY");
    EXPECT_TRUE(base->Params[0]->TypeOf);
    EXPECT_EQ(base->Params[1]->FDefValue, "2");
    EXPECT_EQ(base->Params[1]->Description, "bee");
    EXPECT_FALSE(base->RtnFld().Nullable);
    EXPECT_TRUE(base->Deterministic);
    EXPECT_EQ(base->Description, "base");
    EXPECT_EQ(base->Body, "BEGIN RETURN A * B; END");
    auto* use = dynamic_cast<TFncData*>(r->objs.GetFunction("F_USE"));
    ASSERT_TRUE(use);
    // The first header had no parameters, so a count of 1 shows that ALTER changed the existing
    // object.
    EXPECT_EQ(use->Params.Count(), 1) << "ALTER FUNCTION gives the function read before its new header";
    // Local declarations belong to the body, which therefore starts with DECLARE rather than with
    // BEGIN.
    EXPECT_EQ(use->Body, "DECLARE Y INTEGER;\r\nBEGIN Y = F_BASE(X); RETURN Y; END");
    // Looks for the call among the objects F_USE uses and compares addresses, so an entry that
    // merely has the same name would not do.
    bool callsBase = false;
    for (const auto& e : use->UseOf()) callsBase = callsBase || e.Obj->Obj == base;
    EXPECT_TRUE(callsBase);
    // The reader accepts the statement without an error, as checked above, but adds no object for
    // it.
    EXPECT_FALSE(r->objs.GetFunction("F_EXT"));
}

// Packages: the header, the body with what it uses, a body written again,
// the comments on the package, its routines (public and private) and their
// parameters, and callers that reach a routine through its package.
TEST(ScriptReader, BuildsPackages) {
    // The two bodies differ on purpose: the first inserts into T.ID alone, the second updates
    // T.NAME. The checks on links below rely on that to tell which body they came from.
    const auto r = Read(
        "CREATE TABLE T (ID INTEGER, NAME VARCHAR(10));\n"
        "SET TERM ^ ;\n"
        "CREATE PACKAGE PK AS\nBEGIN\n  FUNCTION TWICE (A TYPE OF COLUMN T.ID) RETURNS INTEGER;\n"
        "  PROCEDURE ADD_ROW (A INTEGER);\nEND ^\n"
        "CREATE PACKAGE BODY PK AS\nBEGIN\n  FUNCTION TWICE (A TYPE OF COLUMN T.ID) RETURNS INTEGER AS\n"
        "  BEGIN RETURN A * 2; END\n  PROCEDURE HIDDEN AS BEGIN END\n"
        "  PROCEDURE ADD_ROW (A INTEGER) AS BEGIN INSERT INTO T (ID) VALUES (:A); END\nEND ^\n"
        "RECREATE PACKAGE BODY PK AS\nBEGIN\n  FUNCTION TWICE (A TYPE OF COLUMN T.ID) RETURNS INTEGER AS\n"
        "  BEGIN RETURN A * 2; END\n  PROCEDURE HIDDEN AS BEGIN END\n"
        "  PROCEDURE ADD_ROW (A INTEGER) AS BEGIN UPDATE T SET NAME = 'x' WHERE ID = :A; END\nEND ^\n"
        "CREATE PROCEDURE P_USE (A INTEGER) AS BEGIN EXECUTE PROCEDURE PK.ADD_ROW(PK.TWICE(A)); END ^\n"
        "SET TERM ; ^\n"
        "COMMENT ON PACKAGE PK IS 'pk';\n"
        "COMMENT ON FUNCTION PK.TWICE IS 'doubles';\n"
        "COMMENT ON PROCEDURE PK.HIDDEN IS 'private';\n"
        "COMMENT ON PARAMETER PK.TWICE.A IS 'arg';\n"
        "COMMENT ON PROCEDURE PK.ADD_ROW IS 'gone';\n"
        "COMMENT ON PROCEDURE PK.ADD_ROW IS NULL;\n");
    EXPECT_THAT(r->errors, IsEmpty());
    auto* pk = r->objs.GetPackage("PK");
    ASSERT_TRUE(pk);
    EXPECT_EQ(pk->Description, "pk");
    // The header is stored from BEGIN on, without CREATE PACKAGE and the name, in the same way as
    // a routine's body.
    EXPECT_EQ(pk->Header.substr(0, 5), "BEGIN");
    // The body is an object apart from the header, with its own text and its own links, so it has
    // to be looked up before either can be checked.
    ASSERT_TRUE(pk->BodyObj());
    EXPECT_NE(pk->BodyObj()->Body.find("UPDATE T"), std::string::npos) << "the body written again replaces the first";
    std::vector<std::string> notes;
    for (const auto& n : pk->Notes())
        notes.push_back(n->Key() + (n->Private ? " private " : " ") + n->Description);
    // A key is F or P for the kind, the routine's name and, after the dot, a parameter if the note
    // is on one. In the last entry the first "private" is the flag, set because HIDDEN is missing
    // from the header, and the second is the comment's text. ADD_ROW has no entry since IS NULL
    // took its note away again.
    EXPECT_THAT(notes, ElementsAre("F:TWICE. doubles", "F:TWICE.A arg", "P:HIDDEN. private private"));
    // The header reads a column's type, the body the table; the old body's
    // links went with it.
    auto uses = [](const TDbObj& o, const std::string& name, const std::string& field) {
        // The argument called field is compared with the owner of the used object: uses(o, "ID",
        // "T") asks for column ID of table T. An empty one accepts any owner, which suits objects
        // that have none.
        for (const auto& e : o.UseOf())
            if (e.Obj->Obj->ObjName == name && (field.empty() || e.Obj->Obj->OwnerName() == field)) return true;
        return false;
    };
    EXPECT_TRUE(uses(*pk, "ID", "T"));
    // NAME occurs in the second body and not in the first, so this link can only come from the
    // body written again.
    EXPECT_TRUE(uses(*pk->BodyObj(), "NAME", "T"));
    TTblData* t = r->objs.GetTable("T");
    ASSERT_TRUE(t);
    int bodyLinks = 0;
    // Counts from the other end: the links that T and its columns hold back to the package body.
    // Leftovers of the replaced body would show here even if the body's own list were right.
    for (int i = 0; i < t->FieldCount(); ++i)
        for (const auto& e : t->FieldAt(i)->UseIn()) bodyLinks += e.Obj->Obj == pk->BodyObj();
    for (const auto& e : t->UseIn()) bodyLinks += e.Obj->Obj == pk->BodyObj();
    // The second body can reach T, T.ID and T.NAME, with one link for each, hence the limit of
    // three.
    EXPECT_LE(bodyLinks, 3) << "one body's links, not two";
    TPrcData* use = r->objs.GetProcedure("P_USE");
    ASSERT_TRUE(use);
    // The link of a caller goes to the package, as PK.ADD_ROW and PK.TWICE are not objects of
    // their own in the collection.
    EXPECT_TRUE(uses(*use, "PK", ""));
}

// A faulty script, its first error with the position, and how many statements are handed on in
// spite of it. The count is there because the reader carries on after an error.
struct ErrorCase {
    const char* what;
    std::string script;
    std::string error;     // the first error, where the reader stood: just past the symbol
    size_t statements;     // reported all the same
};

class ReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrors, CarryLineAndColumn) {
    const auto r = Read(GetParam().script);
    // Has to stop the test when there is no error, because front() on an empty vector is undefined
    // behaviour.
    ASSERT_THAT(r->errors, Not(IsEmpty()));
    // Later errors are left open: one fault may lead to others, and the first is the one whose
    // position is promised.
    EXPECT_EQ(r->errors.front(), GetParam().error);
    EXPECT_EQ(r->statements.size(), GetParam().statements);
}

const ErrorCase kErrorCases[] = {
    {"an unknown word", "CREATE TABLE A (X INTEGER);\n  FROBNICATE T;\nCREATE TABLE B (X INTEGER);",
     "Unknown statement: <Ident> @2:13", 2},
    {"a table missing its closing parenthesis", "CREATE TABLE A (X INTEGER;\nCREATE TABLE B (X INTEGER);",
     "Missing: <)> (<Terminator>) @1:27", 2},
    {"a body that does not end", "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN\n  X = ;\nEND^",
     "Procedure P: Invalid factor in expression (<;>) @3:8", 1},
    {"an unknown kind after CREATE", "CREATE WIDGET W;", "Unknown CREATE statement. @1:14", 0},
    {"SET TERM without its terminator", "SET TERM ^\nCREATE TABLE A (X INTEGER);", "Missing: <TERM> (CREATE) @2:7", 0},
    {"a comment on nothing known", "COMMENT ON WIDGET W IS 'x';", "Unknown Comment-statement @1:18", 0},
    {"a ROLLBACK the executor could not honour", "CREATE TABLE A (X INTEGER);\nROLLBACK;",
     "ROLLBACK cannot be honoured: every statement is committed when it has run. @2:9", 1},
    {"a stray character", "CREATE TABLE A (X INTEGER) ~;", "Invalid char in source text: \"~\". @1:29", 1},
    {"a DDL trigger event the server does not have",
     "SET TERM ^ ;\nCREATE TRIGGER T BEFORE CREATE WIDGET OR DROP TABLE AS BEGIN END ^",
     "Unknown DDL trigger event: CREATE WIDGET @2:41", 1},
};

// Shares its prefix with the other table of cases; the full names stay apart because the suite's
// name follows the prefix.
INSTANTIATE_TEST_SUITE_P(ScriptReader, ReaderErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The dialect changes twice within one script, and the same quotes mean a string in the INSERT and
// a name in the CREATE TABLE. The reader must therefore apply SET SQL DIALECT as soon as it is
// read and not at the end.
TEST(ScriptReader, ADialectOneScriptReadsDoubleQuotesAsStrings) {
    // SET SQL DIALECT 1 turns "..." back into strings, as the server does.
    const auto r = Read("SET SQL DIALECT 1;\nINSERT INTO T VALUES (\"a\");\nSET SQL DIALECT 3;\n"
                        "CREATE TABLE \"Mixed\" (\"a b\" INTEGER);");
    EXPECT_THAT(r->errors, IsEmpty());
    ASSERT_EQ(r->statements.size(), 4u);
    // A quoted name keeps its case, unlike the plain names elsewhere, and its quotes are not part
    // of it.
    EXPECT_EQ(r->statements[3].name, "Mixed");
    ASSERT_TRUE(r->objs.GetTable("Mixed"));
    EXPECT_EQ(r->objs.GetTable("Mixed")->Flds.Key(0), "a b");
    EXPECT_EQ(r->server.SQLDialect, 3);
}

}  // namespace

namespace {

// Found by the script fuzzer: an object the script builds and then drops (a
// duplicate, a column of a table the script never made, a block read only for
// its errors) left its links behind in the objects it used, and linking the
// structure afterwards read the freed object.
TEST(ScriptReader, ObjectsTheScriptDropsLeaveNoLinkBehind) {
    // The objects of the script use domain D and table T, so those two are where a dropped
    // object's links would be left. Names are repeated for a table, a column, a view, a procedure
    // and a constraint, since each kind is discarded at a point of its own.
    const auto r = Read(
        "CREATE DOMAIN D AS INTEGER;\nCREATE TABLE T (A D, B INTEGER);\n"
        "CREATE TABLE T (A D);\n"                      // a table of that name exists
        "CREATE TABLE U (A D, A D);\n"                 // a column twice
        "ALTER TABLE NOWHERE ADD C D;\n"               // a table the script never made
        "CREATE VIEW V AS SELECT A FROM T;\nCREATE VIEW V AS SELECT B FROM T;\n"
        "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN DELETE FROM T WHERE A = 1; END ^\n"
        "CREATE PROCEDURE P AS BEGIN UPDATE T SET B = 2; END ^\n"
        "EXECUTE BLOCK AS BEGIN INSERT INTO T (A) VALUES (1); END ^\nSET TERM ; ^\n"
        "ALTER TABLE T ADD CONSTRAINT PK PRIMARY KEY (A);\nALTER TABLE T ADD CONSTRAINT PK UNIQUE (B);\n");
    // Exactly one error: the repeated procedure. The other repeats and the unknown table raise
    // none, so the script is read on to its end and all the drops take place.
    EXPECT_THAT(r->errors, ElementsAre(HasSubstr("Duplicate procedure: P")));
    // A second parser, because the one in Read is gone by now. It works on the collection Read
    // filled, which has to outlive it.
    TIbExParser linker(nullptr);
    linker.Objs = &r->objs;
    // This is the step that follows the links between objects, so a sanitizer build would report a
    // link to a freed object here, before the checks below.
    linker.Link_Depend();
    // Every link points at an object the collection holds.
    std::set<const TDbObj*> held;
    // The lists cover the kinds of object this script can leave behind. A script that makes
    // another kind, such as a trigger, would need its list added here, or valid links to it would
    // count as dangling.
    for (TObjList* list : {&r->objs.Dmn, &r->objs.Tbl, &r->objs.Viw, &r->objs.Prc, &r->objs.Ctr}) {
        for (auto& e : *list) {
            held.insert(e.Obj.get());
            // Columns are objects of their own that links can point at, so they count as held too.
            for (int i = 0; i < e.Obj->FieldCount(); ++i) held.insert(e.Obj->FieldAt(i));
        }
    }
    // Goes through both directions, what an object uses and what uses it. The target is compared
    // by address alone and the failure prints the name of the object holding the link, because a
    // target that is not held might already be freed.
    for (const TDbObj* o : held)
        for (const TDependList* links : {&o->UseOf(), &o->UseIn()})
            for (const auto& l : *links) EXPECT_TRUE(held.count(l.Obj->Obj)) << o->ObjName;
}

}  // namespace
