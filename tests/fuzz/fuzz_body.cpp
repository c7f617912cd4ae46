// ParseObjBody on any text: the first byte picks the kind of object whose
// body it is (procedure, trigger, view, computed column, expression index,
// check, domain check), the rest is the body. The structure holds the tables
// and objects that real bodies name, so that links are made and walked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"

using namespace dbc;

namespace {

// Creates a named object and gives its ownership to objs. The returned pointer is taken before the
// move, which empties o, and is for use only while objs lives.
template <class T>
T* Add(TObjs& objs, const std::string& name) {
    auto o = std::make_unique<T>(&objs);
    o->ObjName = name;
    T* raw = o.get();
    objs.AddObj(std::move(o));
    return raw;
}

// Columns belong to the table's Flds and are not added to objs themselves, so each one gets its
// table's name and pointer here.
TTblData* Table(TObjs& objs, const std::string& name, std::initializer_list<const char*> columns) {
    TTblData* t = Add<TTblData>(objs, name);
    for (const char* c : columns) {
        auto f = std::make_unique<TFldData>(&objs);
        f->ObjName = c;
        f->OwnName = name;
        f->OwnObj = t;
        // A TOTAL column takes its type from D_MONEY, which gives the structure a column that
        // depends on a domain.
        if (std::string(c) == "TOTAL") {
            f->FieldType = iftDomain;
            f->DomainName = "D_MONEY";
        }
        t->Flds.Add(c, std::move(f));
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The structure is built anew for each input, so a result depends on that input alone and a
    // failure can be repeated from it.
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    Add<TDmnData>(objs, "D_MONEY");
    TTblData* orders = Table(objs, "ORDERS", {"ID", "CUSTOMER_ID", "TOTAL", "STATUS"});
    Table(objs, "CUSTOMERS", {"ID", "NAME", "CITY"});
    Add<TViwData>(objs, "V_OPEN");
    auto* proc = Add<TPrcData>(objs, "P_TOTALS");
    auto out = std::make_unique<TFldData>(&objs);
    out->ObjName = "AMOUNT";
    // A procedure's output parameter is also a TFldData; this call marks it as a parameter, not a
    // table column.
    out->SetParamKind();
    proc->Returns.Add("AMOUNT", std::move(out));
    Add<TGnrData>(objs, "G_ORDERS");
    Add<TExcData>(objs, "E_ERR");
    Add<TUdfData>(objs, "F_ROUND");
    Add<TIdxData>(objs, "IX_ORDERS")->TblName = "ORDERS";

    // The explicit length keeps NUL bytes in the body. An input of one byte gives an empty body.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TDbObj* target = nullptr;
    // The whole byte chooses the kind, while its top two bits also choose version and dialect
    // below. For example, 0x80 is 128, and 128 % 7 is 2: a view, read for Firebird 3.0 in dialect
    // 3. Each setting of the top bits covers 64 consecutive values, so all seven kinds occur with
    // it.
    switch (data[0] % 7) {
        case 0: target = Add<TPrcData>(objs, "P_FUZZ"); break;
        case 1: {
            auto* t = Add<TTrgData>(objs, "T_FUZZ");
            t->SetOwnName("ORDERS");
            target = t;
            break;
        }
        case 2: target = Add<TViwData>(objs, "V_FUZZ"); break;
        case 3: {
            auto f = std::make_unique<TFldData>(&objs);
            f->ObjName = "C_FUZZ";
            f->OwnName = "ORDERS";
            f->OwnObj = orders;
            // The pointer is taken before the move; afterwards ORDERS owns the column and keeps it
            // alive through the parse.
            target = f.get();
            orders->Flds.Add("C_FUZZ", std::move(f));
            break;
        }
        case 4: {
            auto* x = Add<TIdxData>(objs, "IX_FUZZ");
            x->TblName = "ORDERS";
            target = x;
            break;
        }
        case 5: {
            auto c = std::make_unique<TCtrData>(&objs);
            c->SetCtType(ctCheck);
            c->ObjName = "CHK_FUZZ";
            c->TblName = "ORDERS";
            target = c.get();
            objs.AddObj(std::move(c));
            break;
        }
        // Only remainder 6 arrives here. A domain carries the text as its check and its default
        // value too, besides the Body set for every kind below.
        default: {
            auto* d = Add<TDmnData>(objs, "D_FUZZ");
            d->Data().CheckDef = text;
            d->Data().FDefValue = text;
            target = d;
            break;
        }
    }
    target->Body = text;

    TIbExParser parser(nullptr);
    // The parser holds a plain pointer to objs, which is declared earlier and so outlives it.
    parser.Objs = &objs;
    // Arbitrary text is seldom valid, so reported errors are dropped and do not count as failures.
    parser.OnErrorMessage = [](TObject*, const std::string&) {};
    // The extraction reads bodies under the structure's default version, where
    // fewer words are reserved; the newer ones are what the bodies are written for.
    parser.IBServerOptions().SQLServerVersion =
        (data[0] & 0x80) ? st_Firebird_30 : (data[0] & 0x40) ? st_FireBird_15 : st_Firebird_25;
    // Bit 0x40 selects dialect 1, in which double quotes enclose a string; in dialect 3 they
    // enclose an identifier.
    parser.IBServerOptions().SQLDialect = (data[0] & 0x40) ? 1 : 3;
    parser.ParseObjBody(target);
    // Linking comes after the parse, so that it also covers the object whose body was just read.
    parser.Link_Depend();
    return 0;
}
