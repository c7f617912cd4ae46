// The update script of a change of PSQL functions on Firebird 3, compared line
// by line with a reviewed file: a function given a second argument while a
// procedure, a computed column and a check call it; a new function a procedure
// starts to call; one no longer in the reference that a trigger stops calling;
// one that becomes DETERMINISTIC and gets a description.
#include <gtest/gtest.h>

#include "engine/core/TextHelpers.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

std::string FunctionChangeScript() {
    ModelFixture fx;
    fx.UseServerVersion(st_Firebird_30);
    TCustomObjs& M = fx.Master();
    TCustomObjs& T = fx.Target();
    for (TCustomObjs* o : {&M, &T}) o->IBServerOptions().SetDBCharSet("UTF8");

    fx.Function(M, "F_TAX", "BEGIN\r\n  RETURN A * B / 100;\r\nEND", {"A INTEGER", "B INTEGER"}, "INTEGER");
    fx.Function(T, "F_TAX", "BEGIN\r\n  RETURN A / 10;\r\nEND", {"A INTEGER"}, "INTEGER");
    fx.Function(M, "F_NEW", "BEGIN\r\n  RETURN 1;\r\nEND", {}, "INTEGER");
    fx.Function(T, "F_OLD", "BEGIN\r\n  RETURN A;\r\nEND", {"A INTEGER"}, "INTEGER");
    fx.Function(M, "F_SAME", "BEGIN\r\n  RETURN A;\r\nEND", {"A INTEGER"}, "INTEGER")->Deterministic = true;
    fx.Function(T, "F_SAME", "BEGIN\r\n  RETURN A;\r\nEND", {"A INTEGER"}, "INTEGER");
    M.GetFunction("F_SAME")->Description = "Returns its argument";

    fx.Table(M, "SALES", {"ID INTEGER NOT NULL", "AMOUNT INTEGER", "TAX COMPUTED BY (F_TAX(AMOUNT, 12))"});
    fx.Table(T, "SALES", {"ID INTEGER NOT NULL", "AMOUNT INTEGER", "TAX COMPUTED BY (F_TAX(AMOUNT))"});
    fx.Constraint(M, ctCheck, "CHK_SALES_TAX", "SALES", {"(F_TAX(AMOUNT, 12) >= 0)"});
    fx.Constraint(T, ctCheck, "CHK_SALES_TAX", "SALES", {"(F_TAX(AMOUNT) >= 0)"});
    fx.Procedure(M, "P_SALE", "BEGIN\r\n  R = F_TAX(1, 2) + F_NEW();\r\n  SUSPEND;\r\nEND", {}, {"R INTEGER"});
    fx.Procedure(T, "P_SALE", "BEGIN\r\n  R = F_TAX(1);\r\n  SUSPEND;\r\nEND", {}, {"R INTEGER"});
    fx.Trigger(M, "TR_SALES", "SALES", 1, "AS\r\nBEGIN\r\n  NEW.AMOUNT = COALESCE(NEW.AMOUNT, 0);\r\nEND");
    fx.Trigger(T, "TR_SALES", "SALES", 1, "AS\r\nBEGIN\r\n  NEW.AMOUNT = F_OLD(NEW.AMOUNT);\r\nEND");

    // The links the body parser makes from these texts.
    for (TCustomObjs* o : {&M, &T}) {
        TDbObj* tax = o->GetFunction("F_TAX");
        o->LinkDepend(o->GetTableField("SALES", "TAX"), tax);
        o->LinkDepend(o->GetTable("SALES"), tax, "TAX");
        o->LinkDepend(o->GetConstraint("CHK_SALES_TAX"), tax);
        o->LinkDepend(o->GetProcedure("P_SALE"), tax);
    }
    M.LinkDepend(M.GetProcedure("P_SALE"), M.GetFunction("F_NEW"));
    T.LinkDepend(T.GetTrigger("TR_SALES"), T.GetFunction("F_OLD"));
    fx.Compare();
    return fx.Script();
}

}  // namespace

TEST(FunctionScript, ChangedNewAndRemovedPsqlFunctions) {
    testsupport::ExpectGoldenFile("psql_functions_30.sql", FunctionChangeScript() + "\n");
}
