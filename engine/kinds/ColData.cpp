#include "engine/kinds/ColData.h"

#include <algorithm>
#include <set>
#include <utility>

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

int TColData::LibraryAttributes(const std::string& base) {
    // Firebird 3's own collations all pad with spaces; these few are also
    // insensitive to case, or to case and accents.
    static const std::pair<const char*, int> kOwn[] = {
        {"UNICODE_CI", 3},  {"UNICODE_CI_AI", 7}, {"PT_BR", 7},        {"ES_ES_CI_AI", 7}, {"FR_FR_CI_AI", 7},
        {"FR_CA_CI_AI", 7}, {"WIN_CZ", 3},        {"WIN_CZ_CI_AI", 7}, {"WIN_PTBR", 7}};
    for (const auto& [name, attributes] : kOwn)
        if (SameText(base, name)) return attributes;
    return kPadSpace;
}

bool TColData::ApplyClause(const std::string& first, const std::string& second, int& attributes) {
    auto set = [&](int bit, bool on) {
        attributes = on ? attributes | bit : attributes & ~bit;
        return true;
    };
    if (first == "NO" && second == "PAD") return set(kPadSpace, false);
    if (first == "PAD" && second == "SPACE") return set(kPadSpace, true);
    const bool sensitive = second == "SENSITIVE";
    if (!sensitive && second != "INSENSITIVE") return false;
    if (first == "CASE") return set(kCaseInsensitive, !sensitive);
    if (first == "ACCENT") return set(kAccentInsensitive, !sensitive);
    return false;
}

std::string TColData::Def() const {
    // FROM EXTERNAL inherits nothing of the library collation: the attributes
    // written are all it has.
    std::string s = "CREATE COLLATION " + QuoteIdent(ObjName) + " FOR " + QuoteIdent(CharSet);
    if (!BaseName.empty()) s += " FROM EXTERNAL (" + QuoteLiteral(BaseName) + ")";
    if (Attributes & kPadSpace) s += " PAD SPACE";
    if (Attributes & kCaseInsensitive) s += " CASE INSENSITIVE";
    if (Attributes & kAccentInsensitive) s += " ACCENT INSENSITIVE";
    if (!SpecificAttributes.empty()) s += " " + QuoteLiteral(SpecificAttributes);
    return s;
}

// Only Firebird 3 takes collations of the database's own, and it describes
// them only by COMMENT ON: no system table it lets a statement write.
std::string TColData::DescriptionDef() const {
    if (CompExclude || !CompareObjects().Contains(coDescription)) return "";
    return "COMMENT ON COLLATION " + QuoteIdent(ObjName) + " IS" + CRLF + QuoteLiteral(Description);
}

// ---- Comparison passes ----------------------------------------------------

void TColData::CreateCollations(TCompareContext& c) {
    if (!Fb3(c)) return;
    TScriptHolder* exec = c.SQLExec();
    const TCustomObjs& target = *c.TObjs();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Col) {
        TDbObj* m = e.Obj.get();
        TDbObj* t = target.Col.Find(m->ObjName);
        if (m->CompExclude) continue;
        if (t && t->Def() == m->Def()) {
            if (describe && t->Description != m->Description) exec->AddDescription(m);
            continue;
        }
        if (!any) exec->AddComment("/* Create Collations... */");
        any = true;
        if (t && InUse(target, t->ObjName)) {
            // Its users would have to move to another collation and back,
            // each column by a copy of its rows: the script says what stays.
            TStatement* st = exec->AddComment("/* WARNING:" + std::string(CRLF) + "Collation " +
                                              c.QuoteIdent(m->ObjName) + " is in use and is not made anew: " +
                                              t->Def() + " */");
            c.AddWarning("Collation " + c.QuoteIdent(m->ObjName) + ": definition difference not changed", st);
            if (describe && t->Description != m->Description) exec->AddDescription(m);
            continue;
        }
        if (t) exec->Add(t->DropDef(), stStatement, t->ObjName, dboCollation, odbDrop, "", "");
        exec->Add(m->Def(), stStatement, m->ObjName, dboCollation, odbCreate, "", "");
        if (describe && !m->Description.empty()) exec->AddDescription(m);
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
