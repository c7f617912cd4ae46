#include "engine/parse/SQLParser.h"

#include <algorithm>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

namespace dbc {

void TCustomSQLParser::LinkDependObj(TDbObj* obj, TDbObj* used, const std::string& fieldName) {
    if (!obj || !used || !Objs) return;
    bool linked = false;
    for (auto& e : obj->UseOf())
        if (e.Obj->Obj == used && e.Obj->ObjField == fieldName) {
            linked = true;
            break;
        }
    if (!linked) Objs->LinkDepend(obj, used, fieldName, PosX(), PosY());
    // A view that reads any column of a table depends on every domain that
    // table's columns use.
    auto* view = dynamic_cast<TViwData*>(obj);
    auto* table = dynamic_cast<TTblData*>(used);
    if (view && table && !fieldName.empty()) {
        for (auto& f : table->Flds) {
            if (f.Obj->DomainName.empty()) continue;
            if (TDmnData* d = Objs->GetDomain(f.Obj->DomainName)) LinkDependObj(view, d, "");
        }
    }
}

TDbObj* TCustomSQLParser::FindRelation(const std::string& name) const {
    if (!Objs) return nullptr;
    if (TDbObj* o = Objs->GetTable(name)) return o;
    if (TDbObj* o = Objs->GetView(name)) return o;
    return Objs->GetProcedure(name);
}

void TCustomSQLParser::LinkDepend(TDbObj* obj, const std::string& name, TDbObjectSet kinds) {
    if (!Objs || !obj) return;
    if (StartsText("RDB$", name)) return;  // system objects are never linked
    if (kinds.Contains(obj->ObjType()) && obj->ObjName == name) kinds.Exclude(obj->ObjType());
    TDbObj* found = nullptr;
    if (!found && kinds.Contains(dboTable)) found = Objs->GetTable(name);
    if (!found && kinds.Contains(dboView)) found = Objs->GetView(name);
    if (!found && kinds.Contains(dboProcedure)) found = Objs->GetProcedure(name);
    if (!found && kinds.Contains(dboTrigger)) found = Objs->GetTrigger(name);
    if (!found && kinds.Contains(dboGenerator)) found = Objs->GetGenerator(name);
    if (!found && kinds.Contains(dboIndex)) found = Objs->GetIndex(name);
    if (!found && kinds.Contains(dboException)) found = Objs->GetException(name);
    if (!found && kinds.Contains(dboDomain)) found = Objs->GetDomain(name);
    if (!found && kinds.Contains(dboFunction)) found = Objs->GetFunction(name);
    if (found) LinkDependObj(obj, found, "");
}

void TCustomSQLParser::Link_Depend() {
    if (!Objs) return;
    Objs->SortGrants();
    TCustomParser::Link_Depend();

    for (auto& e : Objs->Idx) {
        auto* idx = static_cast<TIdxData*>(e.Obj.get());
        TTblData* t = Objs->GetTable(idx->TblName);
        if (!t) continue;
        LinkDependObj(idx, t, "");
        for (int i = 0; i < idx->Flds.Count(); ++i)
            if (TFldData* f = t->FieldByName(idx->Flds.Key(i))) LinkDependObj(idx, f, "");
    }

    for (auto& e : Objs->Ctr) {
        auto* c = static_cast<TCtrData*>(e.Obj.get());
        if (TTblData* t = Objs->GetTable(c->TblName)) {
            LinkDependObj(c, t, "");
            for (const std::string& n : c->Flds)
                if (TFldData* f = t->FieldByName(n)) LinkDependObj(c, f, "");
        }
        if (c->ctType() == ctFKey || c->ctType() == ctReferences) {
            if (TTblData* r = Objs->GetTable(c->RefTblName)) {
                LinkDependObj(c, r, "");
                for (const std::string& n : c->RefFlds)
                    if (TFldData* f = r->FieldByName(n)) LinkDependObj(c, f, "");
            }
        }
    }

    // Foreign key to the key it references: keys are few per table, so look
    // them up through their tables instead of scanning all constraints per key.
    std::vector<std::pair<std::string, TCtrData*>> keys;  // (table, key)
    for (auto& e : Objs->Ctr) {
        auto* c = static_cast<TCtrData*>(e.Obj.get());
        if (c->ctType() == ctPKey || c->ctType() == ctUnique) keys.emplace_back(c->TblName, c);
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& e : Objs->Ctr) {
        auto* fk = static_cast<TCtrData*>(e.Obj.get());
        if (fk->ctType() != ctFKey) continue;
        const std::string refSeq = fk->RefFldsSeq();
        auto it = std::lower_bound(keys.begin(), keys.end(), fk->RefTblName,
                                   [](const auto& a, const std::string& t) { return a.first < t; });
        for (; it != keys.end() && it->first == fk->RefTblName; ++it)
            if (it->second->FieldsSeq() == refSeq) LinkDependObj(fk, it->second, "");
    }

    for (auto& e : Objs->Gnt) {
        auto* g = static_cast<TGntData*>(e.Obj.get());
        TDbObj* on = nullptr;
        switch (g->GntObjType) {
            case dboTable: on = Objs->GetTable(g->GntObjName); break;
            case dboProcedure: on = Objs->GetProcedure(g->GntObjName); break;
            case dboTrigger: on = Objs->GetTrigger(g->GntObjName); break;
            case dboView: on = Objs->GetView(g->GntObjName); break;
            case dboRole: on = Objs->GetRole(g->GntObjName); break;
            case dboUser: on = Objs->GetUser(g->GntObjName); break;
            default: break;
        }
        if (on) LinkDependObj(g, on, "");
        TDbObj* grantee = nullptr;
        switch (g->GntUserType) {
            case dboProcedure: grantee = Objs->GetProcedure(g->User); break;
            case dboTrigger: grantee = Objs->GetTrigger(g->User); break;
            case dboView: grantee = Objs->GetView(g->User); break;
            case dboRole: grantee = Objs->GetRole(g->User); break;
            case dboUser: grantee = Objs->GetUser(g->User); break;
            default: break;
        }
        if (grantee) LinkDependObj(g, grantee, "");
    }

    for (auto& e : Objs->Rol) {
        auto* u = static_cast<TRolData*>(e.Obj.get());
        if (u->UserType == usrUsr)
            if (TRolData* login = Objs->GetLogin(u->LoginName)) LinkDependObj(u, login, "");
    }
}

}  // namespace dbc
