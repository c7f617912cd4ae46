#pragma once
// A structure built in code for body parsing, and the links a parsed object
// ends up with, written as "T" (table, view, procedure, generator ...) or
// "T.A" (a column of a table or view).

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/UdfData.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"
#include "tests/support/ModelBuilder.h"

namespace parsetest {

// The objects obj uses, sorted.
inline std::vector<std::string> LinksOf(const dbc::TDbObj* obj) {
    std::vector<std::string> r;
    for (const auto& e : obj->UseOf()) {
        const dbc::TDbObj* used = e.Obj->Obj;
        std::string s = used->IsField() ? used->OwnerName() + "." + used->ObjName : used->ObjName.str();
        if (!e.Obj->ObjField.empty()) s += "(" + e.Obj->ObjField + ")";
        r.push_back(s);
    }
    std::sort(r.begin(), r.end());
    return r;
}

// A small shop: tables with a domain-typed column, a view, a selectable
// procedure, a generator, an exception, an external function and an index.
class ShopFixture {
public:
    ShopFixture() {
        fx.Domain(Objs(), "D_MONEY", "NUMERIC(15,2)");
        fx.Table(Objs(), "CUSTOMERS", {"ID INTEGER", "NAME VARCHAR(40)", "CITY VARCHAR(30)"});
        fx.Table(Objs(), "ORDERS", {"ID INTEGER", "CUSTOMER_ID INTEGER", "TOTAL D_MONEY", "STATUS CHAR(1)"});
        fx.Table(Objs(), "ITEMS", {"ORDER_ID INTEGER", "PRICE D_MONEY", "QTY INTEGER", "TYPE INTEGER"});
        fx.View(Objs(), "V_OPEN", "SELECT ID FROM ORDERS WHERE STATUS = 'O'", {"ID"});
        fx.Procedure(Objs(), "P_TOTALS", "BEGIN SUSPEND; END", {"CUST INTEGER"}, {"CUST_ID INTEGER", "AMOUNT D_MONEY"});
        fx.Index(Objs(), "IX_ORDERS_CUST", "ORDERS", {"CUSTOMER_ID"});
        Add(std::make_unique<dbc::TGnrData>(&Objs()), "G_ORDERS");
        Add(std::make_unique<dbc::TExcData>(&Objs()), "E_NO_STOCK");
        Add(std::make_unique<dbc::TUdfData>(&Objs()), "F_ROUND");
        parser.Objs = &Objs();
        parser.IBServerOptions().SQLServerVersion = dbc::st_Firebird_25;
        parser.IBServerOptions().SQLDialect = 3;
        parser.OnErrorMessage = [this](dbc::TObject*, const std::string& text) { events.push_back(text); };
    }
    dbc::TCustomObjs& Objs() { return fx.Master(); }

    dbc::TPrcData* Procedure(const std::string& name, const std::string& body,
                             const std::vector<std::string>& outputs = {}) {
        return fx.Procedure(Objs(), name, body, {}, outputs);
    }
    dbc::TTrgData* Trigger(const std::string& name, const std::string& table, const std::string& body) {
        return fx.Trigger(Objs(), name, table, 1, body);
    }
    dbc::TViwData* View(const std::string& name, const std::string& body, const std::vector<std::string>& cols) {
        return fx.View(Objs(), name, body, cols);
    }
    // Parses the object's body and returns its links.
    std::vector<std::string> Parse(dbc::TDbObj* obj) {
        parser.ParseObjBody(obj);
        return LinksOf(obj);
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> r;
        for (const auto& m : parser.MsgManager()->Messages())
            if (m->MsgType == dbc::mt_Err) r.push_back(m->Msg);
        return r;
    }

    testsupport::ModelFixture fx;
    dbc::TIbExParser parser{nullptr};
    std::vector<std::string> events;

private:
    template <class T>
    void Add(std::unique_ptr<T> o, const std::string& name) {
        o->ObjName = name;
        Objs().AddObj(std::move(o));
    }
};

}  // namespace parsetest
