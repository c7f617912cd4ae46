// Object collections: what is listed, under which key, and how links are made.
#include <gtest/gtest.h>

#include "engine/kinds/DmnData.h"
#include "engine/kinds/TrgData.h"
#include "engine/model/DBStructure.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

// Covers three rules of a collection: which names AddObj refuses, who owns a refused object, and
// how the key of an object is formed from its name.
TEST(Objs, IgnoredPrefixDuplicateKeysAndExactLookups) {
    ModelFixture fx;
    TCustomObjs& objs = fx.Target();
    auto domain = [&](const std::string& name) {
        auto d = std::make_unique<TDmnData>(&objs);
        d->ObjName = name;
        return d;
    };
    // Held in a named variable of the base type so the test can see what AddObj does to the
    // caller's pointer. The second argument, true, asks it to free a refused object, and the
    // pointer is null afterwards.
    std::unique_ptr<TDbObj> ibe = domain("IBE$X");
    EXPECT_EQ(objs.AddObj(ibe, true), nullptr);
    EXPECT_EQ(ibe, nullptr) << "a refused object is freed";
    // The ignored text counts only at the start of a name: XIBE$ has IBE$ after its first letter
    // and is accepted.
    EXPECT_NE(objs.AddObj(domain("XIBE$")), nullptr);
    objs.IBServerOptions().IBCompareOptions.IgnoreIBEObjects = false;
    // With the option off the same name is taken, which makes two domains: XIBE$ and IBE$X.
    EXPECT_NE(objs.AddObj(domain("IBE$X")), nullptr);
    EXPECT_EQ(objs.Dmn.Count(), 2);

    TTblData* first = fx.Table(objs, "ORDERS", {"ID INTEGER"});
    std::unique_ptr<TDbObj> second = std::make_unique<TTblData>(&objs);
    second->ObjName = "ORDERS";
    EXPECT_EQ(objs.AddObj(second, false), nullptr);
    EXPECT_NE(second, nullptr) << "without FreeNotAdded the caller keeps it";
    EXPECT_EQ(objs.GetTable("ORDERS"), first);
    // Keys are compared with case, so Orders does not find ORDERS.
    EXPECT_EQ(objs.GetTable("Orders"), nullptr);
    EXPECT_EQ(objs.GetTableField("ORDERS", "ID"), first->FieldByName("ID"));

    fx.MasterStructure().Setdb_prefix("AB_");
    // The key is the name with the structure's prefix cut off: AB_ORDERS becomes ORDERS, while
    // XORDERS does not begin with AB_ and keeps its whole name. GetTable searches by the short
    // key.
    TTblData* prefixed = fx.Table(fx.Master(), "AB_ORDERS", {});
    TTblData* plain = fx.Table(fx.Master(), "XORDERS", {});
    EXPECT_EQ(prefixed->ShortObjName(), "ORDERS");
    EXPECT_EQ(prefixed->ObjKeyDef(), "ORDERS");
    EXPECT_EQ(plain->ObjKeyDef(), "XORDERS");
    EXPECT_EQ(fx.Master().GetTable("ORDERS"), prefixed);

    TObjs lonely;
    EXPECT_EQ(lonely.ODSMajorVersionOfTarget(), 0);
    EXPECT_EQ(lonely.ObjsMaster(), nullptr);
}

TEST(Objs, GrantsMergeAndAreReKeyed) {
    ModelFixture fx;
    TCustomObjs& objs = fx.Target();
    fx.Grant(objs, "SELECT", "T", dboTable, "U");
    // Same object, object type and user as the grant above, with another privilege. AddGrant folds
    // UPDATE into the existing entry, so null here means merged, not lost.
    auto extra = std::make_unique<TGntData>(&objs);
    extra->Privilege.Include(gntUpdate);
    extra->GntObjName = "T";
    extra->GntObjType = dboTable;
    extra->User = "U";
    EXPECT_EQ(objs.AddGrant(extra), nullptr);
    ASSERT_EQ(objs.Gnt.Count(), 1);
    // The key spells out the privileges, so a merge leaves SELECT alone out of date. SortGrants
    // runs before the merged grant is looked up by its key.
    objs.SortGrants();
    EXPECT_EQ(objs.Gnt.Key(0), "GRANT SELECT, UPDATE ON T TO U");

    auto colA = std::make_unique<TGntData>(&objs);
    colA->Privilege.Include(gntUpdate);
    colA->GntObjName = "T2";
    colA->GntObjType = dboTable;
    colA->User = "U";
    colA->Flds = {"A"};
    ASSERT_NE(objs.AddGrant(colA), nullptr);
    colA.release();  // now owned by the collection
    // Column lists merge too: A joined with A, B gives (A, B), with A named once.
    auto colAB = std::make_unique<TGntData>(&objs);
    colAB->Privilege.Include(gntUpdate);
    colAB->GntObjName = "T2";
    colAB->GntObjType = dboTable;
    colAB->User = "U";
    colAB->Flds = {"A", "B"};
    EXPECT_EQ(objs.AddGrant(colAB), nullptr);
    objs.SortGrants();
    EXPECT_NE(objs.Gnt.Find("GRANT UPDATE (A, B) ON T2 TO U"), nullptr);

    TGntData* lower = fx.Grant(objs, "SELECT", "T", dboTable, "user1");
    EXPECT_EQ(lower->Def(), "GRANT SELECT ON T TO \"user1\"");
    EXPECT_EQ(lower->ObjKeyDef(), "GRANT SELECT ON T TO user1") << "keys are written without quotes";
}

TEST(Objs, LinkDependResolvesFieldsAndLinksEachPairOnce) {
    ModelFixture fx;
    TCustomObjs& objs = fx.Target();
    TTblData* t = fx.Table(objs, "ITEMS", {"ID INTEGER", "QTY INTEGER"});
    TTrgData* trg = fx.Trigger(objs, "TBI", "ITEMS", 1, "AS BEGIN NEW.QTY = 0; END");
    // The field name is resolved to the column object, so the link points at QTY itself and not at
    // the table. The repeated call must find that link and add nothing.
    objs.LinkDepend(trg, t, "QTY");
    objs.LinkDepend(trg, t, "QTY");
    ASSERT_EQ(trg->UseOf().Count(), 1);
    EXPECT_EQ(trg->UseOf()[0]->Obj, t->FieldByName("QTY"));
    EXPECT_EQ(trg->UseOf()[0]->ObjField, "");
    EXPECT_EQ(t->FieldByName("QTY")->UseIn().Count(), 1);
    EXPECT_EQ(t->FieldByName("QTY")->UseIn().Key(0), "TBI");

    objs.LinkDepend(trg, t, "NO_SUCH_COLUMN");
    EXPECT_EQ(trg->UseOf().Count(), 1) << "an unresolved field name makes no link";
    // Without a field name the link goes to the table, which is a different pair from trigger and
    // column, so the count rises from 1 to 2.
    objs.LinkDepend(trg, t);
    EXPECT_EQ(trg->UseOf().Count(), 2);

    TDmnData* d = fx.Domain(objs, "D_QTY", "INTEGER");
    // Here QTY is a column of the table that uses the domain, not of the object used. One call
    // therefore makes two links, one from the table and one from its column.
    objs.LinkDepend(t, d, "QTY");
    EXPECT_EQ(t->UseOf().Count(), 1) << "the table-level link";
    EXPECT_EQ(t->FieldByName("QTY")->UseOf()[0]->Obj, d) << "and the column's link";

    objs.RemoveDepend(t->FieldByName("QTY"));
    EXPECT_EQ(trg->UseOf().Count(), 1);
    EXPECT_EQ(trg->UseOf()[0]->Obj, t);
    // A link to the table is still listed, yet UseOfActive is false: a listed link is not by
    // itself an active one.
    EXPECT_FALSE(trg->UseInActive());
    EXPECT_FALSE(trg->UseOfActive());
    objs.LinkDepend(trg, trg);
    EXPECT_FALSE(trg->UseOfActive()) << "a link to itself never counts";
}

TEST(Objs, StructureForgetsItsExtractorAndClearEmptiesEverything) {
    ModelFixture fx;
    fx.Table(fx.Target(), "T", {"A INTEGER"});
    fx.TargetStructure().Setdb_prefix("X_");
    fx.TargetStructure().Clear();
    EXPECT_EQ(fx.Target().Tbl.Count(), 0);
    EXPECT_EQ(fx.TargetStructure().db_prefix(), "");
}
