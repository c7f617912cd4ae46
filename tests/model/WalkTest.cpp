// The create and drop walks: the order of the statements they append is what
// makes an update script run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The walk starts at the table, but the view reads it and must go first. Clearing ObjCreated on
// the view, and on the columns along with their table, records that they are gone.
TEST(Walks, ViewIsDroppedBeforeTheTableItReads) {
    ModelFixture fx;
    TTblData* t = fx.Table(fx.Target(), "OLD_SALES", {"ID INTEGER", "TOTAL INTEGER"});
    TViwData* v = fx.View(fx.Target(), "V_OLD", "SELECT ID FROM OLD_SALES", {"ID"});
    fx.Target().LinkDepend(v, t);
    // Pair comes after the objects and links are in place and before the walk starts; the other
    // walk tests keep this order too.
    fx.Pair();
    t->DropDependDef();
    EXPECT_THAT(fx.Statements(), ElementsAre("DROP VIEW V_OLD", "DROP TABLE OLD_SALES"));
    EXPECT_FALSE(v->ObjCreated());
    EXPECT_FALSE(t->FieldByName("ID")->ObjCreated());
}

// A procedure that reads a column is not dropped with it. Its body is replaced by a bare SUSPEND,
// with the signature kept, and only then can the column go.
TEST(Walks, ProcedureIsEmptiedBeforeAColumnItUsesIsDropped) {
    ModelFixture fx;
    TTblData* t = fx.Table(fx.Target(), "SALES", {"ID INTEGER", "DISCOUNT INTEGER"});
    TPrcData* p = fx.Procedure(fx.Target(), "P_DISC", "BEGIN SELECT DISCOUNT FROM SALES INTO :D; SUSPEND; END", {},
                               {"D INTEGER"});
    fx.Target().LinkDepend(p, t, "DISCOUNT");
    // The master's version no longer reads DISCOUNT. It is the one marked with RestoreBody,
    // because its body is what the emptied procedure has to receive.
    TPrcData* mp = fx.Procedure(fx.Master(), "P_DISC", "BEGIN D = 0; SUSPEND; END", {}, {"D INTEGER"});
    fx.Pair();
    t->FieldByName("DISCOUNT")->DropDependDef();
    EXPECT_THAT(fx.Statements(),
                ElementsAre("/* Empty P_DISC for drop SALES(DISCOUNT) */",
                            "ALTER PROCEDURE P_DISC RETURNS(D INTEGER)\n AS\n BEGIN SUSPEND; END",
                            "ALTER TABLE SALES DROP DISCOUNT"));
    EXPECT_TRUE(mp->RestoreBody()) << "the master's body must be restored later";
    EXPECT_TRUE(t->UpdateFieldPosition());
}

// The server removes the grants on a view together with the view, so the walk must clear the mark
// on both sides although no statement revokes anything.
TEST(Walks, GrantIsMarkedForGrantingAgainWhenItsViewIsDropped) {
    ModelFixture fx;
    fx.Table(fx.Target(), "T", {"A INTEGER"});
    TViwData* v = fx.View(fx.Target(), "V", "SELECT A FROM T", {"A"});
    TGntData* g = fx.Grant(fx.Target(), "SELECT", "V", dboView, "CASHIER");
    fx.Target().LinkDepend(g, v);
    fx.View(fx.Master(), "V", "SELECT A FROM T", {"A"});
    TGntData* mg = fx.Grant(fx.Master(), "SELECT", "V", dboView, "CASHIER");
    fx.Pair();
    // Shows that the master's grant counts as created before the walk, so the false below can only
    // come from dropping the view.
    ASSERT_TRUE(mg->ObjCreated());
    v->DropDependDef();
    EXPECT_FALSE(g->ObjCreated());
    EXPECT_FALSE(mg->ObjCreated()) << "the grant pass then grants it again";
}

// The walk is started on V_TOP alone; the link leads it to V_BASE, which must exist before a view
// can select from it. Each view yields two statements, a comment and the CREATE, hence four.
TEST(Walks, CreatingAViewCreatesTheViewsItReadsFirst) {
    ModelFixture fx;
    TViwData* v1 = fx.View(fx.Master(), "V_BASE", "SELECT 1 AS X FROM RDB$DATABASE", {"X"});
    TViwData* v2 = fx.View(fx.Master(), "V_TOP", "SELECT X FROM V_BASE", {"X"});
    fx.Master().LinkDepend(v2, v1);
    fx.Pair();
    v2->CreateDependDef();
    auto st = fx.Statements();
    ASSERT_EQ(st.size(), 4u);
    EXPECT_EQ(st[0], "/* Create view: V_BASE (ViwData.CreateDependDef) */");
    EXPECT_THAT(st[1], HasSubstr("CREATE VIEW V_BASE"));
    EXPECT_EQ(st[2], "/* Create view: V_TOP (ViwData.CreateDependDef) */");
    EXPECT_THAT(st[3], HasSubstr("CREATE VIEW V_TOP"));
    EXPECT_TRUE(v1->ObjCreated());
}

// Descriptions are separate statements that update system tables, so they can only follow the
// CREATE. The order is the procedure, then input A, then output R.
TEST(Walks, ProcedureCreationDescribesItselfAndItsParameters) {
    ModelFixture fx;
    TPrcData* p = fx.Procedure(fx.Master(), "P", "BEGIN SUSPEND; END", {"A INTEGER"}, {"R INTEGER"});
    p->Description = "proc";
    p->Params[0]->Description = "input";
    p->Returns[0]->Description = "output";
    fx.Pair();
    p->CreateDependDef();
    auto st = fx.Statements();
    ASSERT_EQ(st.size(), 4u);
    EXPECT_THAT(st[0], HasSubstr("CREATE PROCEDURE P(A INTEGER)"));
    EXPECT_THAT(st[1], HasSubstr("RDB$PROCEDURES"));
    EXPECT_THAT(st[2], HasSubstr("RDB$PARAMETER_NAME = 'A'"));
    EXPECT_THAT(st[3], HasSubstr("RDB$PARAMETER_NAME = 'R'"));
    EXPECT_EQ(fx.Exec().GetStatement(0)->Typ, stProcedure);
    // Statement 2 describes parameter A, yet its owner is P, so statements about parameters can be
    // traced to their procedure.
    EXPECT_EQ(fx.Exec().GetStatement(2)->OwnName, "P");
}

// The master has a table of the same name, so the drop walk must stop at once: no statement is
// added and the table stays marked as created.
TEST(Walks, TargetTableTheMasterStillHasIsNeverDropped) {
    ModelFixture fx;
    TTblData* t = fx.Table(fx.Target(), "CLIENTS", {"ID INTEGER"});
    fx.Table(fx.Master(), "CLIENTS", {"ID INTEGER"});
    fx.Pair();
    t->DropDependDef();
    EXPECT_TRUE(fx.Statements().empty());
    EXPECT_TRUE(t->ObjCreated());
}

TEST(Walks, ForeignKeysGoBeforeTheKeyTheyReferenceAfterAReconnect) {
    ModelFixture fx;
    fx.Table(fx.Target(), "CLIENTS", {"ID INTEGER NOT NULL"});
    fx.Table(fx.Target(), "ORDERS", {"ID INTEGER NOT NULL", "CLIENT_ID INTEGER"});
    TCtrData* pk = fx.Constraint(fx.Target(), ctPKey, "PK_CLIENTS", "CLIENTS", {"ID"});
    TCtrData* fk = fx.Constraint(fx.Target(), ctFKey, "FK_ORDERS_CLIENT", "ORDERS", {"CLIENT_ID"}, "CLIENTS", {"ID"});
    // The link runs from the foreign key to the primary key. Starting at the primary key, the walk
    // follows it backwards and drops the reference first, since the server refuses to drop a key
    // that is still referenced. RECONNECT precedes both.
    fx.Target().LinkDepend(fk, pk);
    fx.Pair();
    pk->DropDependDef();
    EXPECT_THAT(fx.Statements(), ElementsAre("RECONNECT", "ALTER TABLE ORDERS DROP CONSTRAINT FK_ORDERS_CLIENT",
                                             "ALTER TABLE CLIENTS DROP CONSTRAINT PK_CLIENTS"));
    EXPECT_FALSE(fk->ObjCreated());
}

TEST(Walks, ACycleOfViewAndComputedColumnEnds) {
    // CLIENTS.BAL reads V_BAL, and V_BAL reads CLIENTS: dropping CLIENTS.X walks
    // from the view to the column and back.
    ModelFixture fx;
    TTblData* t = fx.Table(fx.Target(), "CLIENTS", {"ID INTEGER", "X INTEGER", "BAL COMPUTED BY ((SELECT S FROM V_BAL))"});
    TViwData* v = fx.View(fx.Target(), "V_BAL", "SELECT SUM(X) AS S FROM CLIENTS", {"S"});
    fx.Target().LinkDepend(v, t);
    fx.Target().LinkDepend(v, t, "X");
    fx.Target().LinkDepend(t->FieldByName("BAL"), v);
    fx.Pair();
    t->FieldByName("X")->DropDependDef();
    auto st = fx.Statements();
    // Counts are used instead of a full list because only two things matter: the walk ends, and
    // each drop is written once. A second DROP VIEW V_BAL would fail when the script runs.
    EXPECT_EQ(std::count(st.begin(), st.end(), "DROP VIEW V_BAL"), 1);
    EXPECT_EQ(std::count(st.begin(), st.end(), "ALTER TABLE CLIENTS DROP X"), 1);
}

TEST(Walks, DialectOneStringDefaultIsWrittenAsTheLiteralItMeans) {
    ModelFixture fx;
    TTblData* t = fx.Table(fx.Master(), "T", {"FLAG CHAR(1)"});
    TFldData* f = t->FieldByName("FLAG");
    // In dialect 1 double quotes delimit a string, but in dialect 3 they delimit an identifier.
    // The default is therefore rewritten with single quotes, or S would be read as a name.
    f->FDefValue = "\"S\"";
    f->DefaultSource = "DEFAULT \"S\"";
    EXPECT_EQ(f->ColumnDef(true), "FLAG CHAR DEFAULT 'S'");
    f->FDefValue = "'S'";
    f->DefaultSource = "default  'S'";
    EXPECT_EQ(f->ColumnDef(true), "FLAG CHAR default  'S'") << "the stored source, as it is";
    // Def puts the default into one form, so a lower-case keyword or a double space in the source
    // does not look like a difference between two databases.
    EXPECT_EQ(f->Def(), "FLAG CHAR DEFAULT 'S'") << "compared in normalized form";
}
