// The whole rendered update script of a small store's change, compared line by
// line with a reviewed file, so any change of text or order shows up in review.
// Set UPDATE_GOLDEN=1 to rewrite the file after reviewing a change.
#include <gtest/gtest.h>


#include "engine/core/TextHelpers.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

void BuildStore(ModelFixture& fx) {
    TCustomObjs& M = fx.Master();
    TCustomObjs& T = fx.Target();
    for (TCustomObjs* o : {&M, &T}) o->IBServerOptions().SetDBCharSet("UTF8");

    // Domains: money gets a default, a code domain is new, an old flag domain goes.
    fx.Domain(M, "D_MONEY", "NUMERIC(15,2) DEFAULT 0 NOT NULL");
    fx.Domain(T, "D_MONEY", "NUMERIC(15,2) NOT NULL");
    fx.Domain(M, "D_CODE", "VARCHAR(20)");
    fx.Domain(T, "D_FLAG", "CHAR(1)");

    // Products: a wider description, a new barcode column, a dropped column.
    fx.Table(M, "PRODUCTS", {"ID INTEGER NOT NULL", "CODE D_CODE", "DESCRIPTION VARCHAR(120)", "PRICE D_MONEY",
                             "BARCODE VARCHAR(14)"});
    fx.Table(T, "PRODUCTS", {"ID INTEGER NOT NULL", "CODE VARCHAR(20)", "DESCRIPTION VARCHAR(60)", "PRICE D_MONEY",
                             "OLD_FLAG D_FLAG"});
    for (TCustomObjs* o : {&M, &T}) fx.Constraint(*o, ctPKey, "PK_PRODUCTS", "PRODUCTS", {"ID"});
    fx.Index(M, "IDX_PRODUCTS_BARCODE", "PRODUCTS", {"BARCODE"}, true);
    fx.Index(T, "IDX_PRODUCTS_DESC", "PRODUCTS", {"DESCRIPTION"});
    fx.Index(M, "IDX_PRODUCTS_DESC", "PRODUCTS", {"DESCRIPTION"});

    // Cashiers: unchanged.
    for (TCustomObjs* o : {&M, &T}) {
        fx.Table(*o, "CASHIERS", {"ID INTEGER NOT NULL", "NAME VARCHAR(40) NOT NULL"});
        fx.Constraint(*o, ctPKey, "PK_CASHIERS", "CASHIERS", {"ID"});
    }

    // Sales: the total becomes money, the cashier is now required.
    fx.Table(M, "SALES", {"ID INTEGER NOT NULL", "SOLD_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP",
                          "CASHIER_ID INTEGER NOT NULL", "TOTAL D_MONEY"});
    fx.Table(T, "SALES", {"ID INTEGER NOT NULL", "SOLD_AT TIMESTAMP", "CASHIER_ID INTEGER", "TOTAL NUMERIC(15,2)"});
    for (TCustomObjs* o : {&M, &T}) {
        fx.Constraint(*o, ctPKey, "PK_SALES", "SALES", {"ID"});
        fx.Constraint(*o, ctFKey, "FK_SALES_CASHIER", "SALES", {"CASHIER_ID"}, "CASHIERS", {"ID"});
    }
    fx.Index(M, "IDX_SALES_SOLD_AT", "SALES", {"SOLD_AT"})->Desc = true;

    // Payments: new table with a check and a foreign key to sales.
    fx.Table(M, "PAYMENTS", {"ID INTEGER NOT NULL", "SALE_ID INTEGER NOT NULL", "KIND CHAR(1) NOT NULL",
                             "AMOUNT D_MONEY"});
    fx.Constraint(M, ctPKey, "PK_PAYMENTS", "PAYMENTS", {"ID"});
    fx.Constraint(M, ctFKey, "FK_PAYMENTS_SALE", "PAYMENTS", {"SALE_ID"}, "SALES", {"ID"})->OnDelete = udaCascade;
    fx.Constraint(M, ctCheck, "CHK_PAYMENTS_KIND", "PAYMENTS", {"(KIND IN ('C', 'D', 'M'))"});
    M.GetTable("PAYMENTS")->Description = "Payments of a sale: cash, debit or meal card";

    // A scratch table of an old version goes.
    fx.Table(T, "TMP_IMPORT", {"LINE VARCHAR(200)"});
}

}  // namespace

TEST(GoldenScript, SmallStoreUpdate) {
    ModelFixture fx;
    BuildStore(fx);
    fx.Compare();
    std::string got = fx.Script() + "\n";
    testsupport::ExpectGoldenFile("store_update.sql", got);
}
