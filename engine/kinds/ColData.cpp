#include "engine/kinds/ColData.h"

#include <algorithm>
#include <set>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/TblData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

namespace {

constexpr int kPadSpace = 1;
constexpr int kCaseInsensitive = 2;
constexpr int kAccentInsensitive = 4;

bool Fb3(TCompareContext& c) { return c.IBServerOptions().SQLServerVersion == st_Firebird_30; }

// Whether a column, a domain or a character set's default of the target
// still reads the collation: then it cannot be dropped and made again.
bool InUse(const TCustomObjs& target, const std::string& name) {
    for (const auto& e : target.CharSetDefaults)
        if (e.second == name) return true;
    for (const auto& e : target.Dmn)
        if (static_cast<const TDmnData*>(e.Obj.get())->Data().Collation == name) return true;
    for (const auto& e : target.Tbl)
        for (const auto& fe : static_cast<const TTblData*>(e.Obj.get())->Flds)
            if (fe.Obj->Collation == name) return true;
    return false;
}

// The default collation of a character set: the one that bears its name
// unless the set says otherwise.
std::string DefaultOf(const TCustomObjs& objs, const std::string& charSet) {
    auto it = objs.CharSetDefaults.find(charSet);
    return it == objs.CharSetDefaults.end() ? charSet : it->second;
}

}  // namespace

std::string TColData::OwnAttributes(const std::string& stored) {
    std::string kept;
    size_t start = 0;
    while (start <= stored.size()) {
        size_t end = stored.find(';', start);
        if (end == std::string::npos) end = stored.size();
        const std::string item = Trim(stored.substr(start, end - start));
        if (!item.empty() && !SameText(item.substr(0, std::min<size_t>(item.size(), 13)), "COLL-VERSION="))
            kept += (kept.empty() ? "" : ";") + item;
        start = end + 1;
    }
    return kept;
}

std::string TColData::Def() const {
    std::string s = "CREATE COLLATION " + QuoteIdent(ObjName) + " FOR " + QuoteIdent(CharSet);
    if (!BaseName.empty()) s += " FROM EXTERNAL (" + QuoteLiteral(BaseName) + ")";
    if (Attributes & kPadSpace) s += " PAD SPACE";
    if (Attributes & kCaseInsensitive) s += " CASE INSENSITIVE";
    if (Attributes & kAccentInsensitive) s += " ACCENT INSENSITIVE";
    if (!SpecificAttributes.empty()) s += " " + QuoteLiteral(SpecificAttributes);
    return s;
}

// ---- Comparison passes ----------------------------------------------------

void TColData::CreateCollations(TCompareContext& c) {
    if (!Fb3(c)) return;
    TScriptHolder* exec = c.SQLExec();
    const TCustomObjs& target = *c.TObjs();
    bool any = false;
    for (auto& e : c.MObjs()->Col) {
        TDbObj* m = e.Obj.get();
        TDbObj* t = target.Col.Find(m->ObjName);
        if (m->CompExclude || (t && t->Def() == m->Def())) continue;
        if (!any) exec->AddComment("/* Create Collations... */");
        any = true;
        if (t && InUse(target, t->ObjName)) {
            // Its users would have to move to another collation and back,
            // each column by a copy of its rows: the script says what stays.
            TStatement* st = exec->AddComment("/* WARNING:" + std::string(CRLF) + "Collation " +
                                              c.QuoteIdent(m->ObjName) + " is in use and is not made anew: " +
                                              t->Def() + " */");
            c.AddWarning("Collation " + c.QuoteIdent(m->ObjName) + ": definition difference not changed", st);
            continue;
        }
        if (t) exec->Add(t->DropDef(), stStatement, t->ObjName, dboCollation, odbDrop, "", "");
        exec->Add(m->Def(), stStatement, m->ObjName, dboCollation, odbCreate, "", "");
        m->SetObjCreated(true);
    }
    if (any) exec->AddComment(CRLF);
}

void TColData::SetCharSetDefaults(TCompareContext& c) {
    if (!Fb3(c)) return;
    const TCustomObjs& master = *c.MObjs();
    const TCustomObjs& target = *c.TObjs();
    std::set<std::string> sets;
    for (const TCustomObjs* o : {&master, &target})
        for (const auto& e : o->CharSetDefaults) sets.insert(e.first);
    for (const std::string& cs : sets) {
        const std::string wanted = DefaultOf(master, cs);
        if (wanted == DefaultOf(target, cs)) continue;
        c.SQLExec()->Add(target.CharSetDefaultDef(cs, wanted), stStatement, cs, dboCollation, odbAlter, "", "");
    }
}

void TColData::DropCollations(TCompareContext& c) {
    if (!Fb3(c)) return;
    TScriptHolder* exec = c.SQLExec();
    const TObjList& master = c.MObjs()->Col;
    bool any = false;
    for (auto& e : c.TObjs()->Col) {
        TDbObj* t = e.Obj.get();
        if (t->CompExclude || master.Contains(t->ObjName)) continue;
        if (!any) exec->AddComment("/* Drop Collations... */");
        any = true;
        exec->Add(t->DropDef(), stStatement, t->ObjName, dboCollation, odbDrop, "", "");
    }
    if (any) exec->AddComment(CRLF);
}

}  // namespace dbc
