#include "engine/kinds/ColData.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/TblData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

namespace {

constexpr int kPadSpace = 1;
constexpr int kCaseInsensitive = 2;
constexpr int kAccentInsensitive = 4;

bool HasCollations(TCompareContext& c) { return c.IBServerOptions().CollationStatements(); }

// Whether a text names the collation after COLLATE.
bool NamesCollation(const std::string& text, const std::string& name) {
    const std::string upper = UpperCase(text);
    const std::string wanted = UpperCase(name);
    auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; };
    for (size_t at = upper.find("COLLATE"); at != std::string::npos; at = upper.find("COLLATE", at + 7)) {
        if (at > 0 && word(upper[at - 1])) continue;
        size_t from = at + 7;
        while (from < upper.size() && std::isspace(static_cast<unsigned char>(upper[from]))) ++from;
        if (from < upper.size() && upper[from] == '"') ++from;
        if (upper.compare(from, wanted.size(), wanted) != 0) continue;
        const size_t end = from + wanted.size();
        if (end >= upper.size() || !word(upper[end])) return true;
    }
    return false;
}

std::string KindWord(TDbObject kind) {
    switch (kind) {
        case dboProcedure: return "the procedure";
        case dboFunction: return "the function";
        case dboTrigger: return "the trigger";
        case dboView: return "the view";
        case dboConstraint: return "the constraint";
        case dboIndex: return "the index";
        default: return "the object";
    }
}

// The type of a text column or domain without its collation, as a stand-in
// domain takes it.
std::string PlainTypeOf(const TFldData& f) {
    const TFldData& src = f.FieldType == iftDomain && f.DmnData() ? f.DmnData()->Data() : f;
    const std::string set = src.DefaultCharSet();
    return src.FieldTypeDef() + (set.empty() ? std::string() : " CHARACTER SET " + set);
}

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

// Firebird 3 has no ALTER COLLATION and drops none that a column, a domain
// or a character set's default still reads: they move off it, the collation
// is dropped and made as the master has it, and they come back. ALTER COLUMN
// ... TYPE keeps the rows. A domain goes to a stand-in domain and is made
// again as it was; a column with a collation of its own goes to a stand-in of
// its type and returns to that type, and the column pass copies it back to
// its collation, which only a new column takes on this server.
class TCollationRemake {
public:
    TCollationRemake(TCompareContext& cmp, TColData& master, TColData& target)
        : c(cmp), M(master), T(target), target(*cmp.TObjs()), name(target.ObjName) {}

    // What stops it, in words for the log; empty when nothing does.
    std::string Obstacle() const {
        std::set<std::string> domains;
        for (auto& e : target.Dmn) {
            const TFldData& d = static_cast<const TDmnData*>(e.Obj.get())->Data();
            if (d.Collation != name) continue;
            if (d.FieldType == iftBlob)
                return "its BLOB domain " + c.QuoteIdent(e.Obj->ObjName) + " cannot change the type of its columns";
            domains.insert(e.Obj->ObjName);
        }
        for (auto& e : target.Tbl)
            for (auto& fe : static_cast<const TTblData*>(e.Obj.get())->Flds) {
                const TFldData& f = *fe.Obj;
                const std::string where = c.QuoteIdent(e.Obj->ObjName) + "." + c.QuoteIdent(f.ObjName);
                if (f.Computed() && NamesCollation(f.Body, name)) return "the computed column " + where + " names it";
                if (!f.Computed() && f.Collation == name && PlainTypeOf(f).rfind("BLOB", 0) == 0)
                    return "no statement changes the type of its BLOB column " + where;
            }
        // Bodies, views, checks and parameters that name it would have to be
        // rewritten around it.
        for (TObjList* list : target.KindLists())
            for (auto& e : *list) {
                const TDbObj* o = e.Obj.get();
                const TDbObject kind = o->CollectionKind();
                if (kind == dboTable || kind == dboDomain || kind == dboCollation) continue;
                if (NamesCollation(o->Def(), name)) return KindWord(kind) + " " + o->Caption() + " names it";
                // The server drops no domain that types a parameter.
                for (const TDbObj* part : o->DescribedParts())
                    if (const auto* f = dynamic_cast<const TFldData*>(part);
                        f && f->FieldType == iftDomain && domains.count(f->DomainName))
                        return "its domain " + c.QuoteIdent(f->DomainName) + " types a parameter of " +
                               KindWord(kind) + " " + o->Caption();
            }
        return "";
    }

    void Run() {
        Comment("Collation " + c.QuoteIdent(name) + " made anew: " + T.Def() + " -> " + M.Def());
        for (const auto& [charSet, collation] : target.CharSetDefaults)
            if (collation == name) {
                Statement(target.CharSetDefaultDef(charSet, charSet), dboCollation, charSet);
                // The default pass sets the master's again afterwards.
                target.CharSetDefaults.erase(charSet);
                break;
            }
        std::vector<std::pair<TDmnData*, std::string>> domains;
        for (auto& e : target.Dmn) {
            auto* d = static_cast<TDmnData*>(e.Obj.get());
            if (d->Data().Collation != name || d->Data().Computed()) continue;
            d->DoBeforeDrop();
            const std::string standIn = StandIn();
            Statement("CREATE DOMAIN " + standIn + " AS " + PlainTypeOf(d->Data()), dboDomain, standIn);
            MoveColumns(*d, standIn);
            Statement("DROP DOMAIN " + c.QuoteIdent(d->ObjName), dboDomain, d->ObjName);
            domains.emplace_back(d, standIn);
        }
        std::vector<std::pair<TFldData*, std::string>> columns;
        for (auto& e : target.Tbl)
            for (auto& fe : static_cast<TTblData*>(e.Obj.get())->Flds) {
                TFldData* f = fe.Obj.get();
                if (f->Computed() || f->Collation != name) continue;
                f->DoBeforeDrop();
                const std::string standIn = StandIn();
                Statement("CREATE DOMAIN " + standIn + " AS " + PlainTypeOf(*f), dboDomain, standIn);
                Alter(e.Obj->ObjName, *f, standIn);
                columns.emplace_back(f, standIn);
            }
        c.SQLExec()->Add(T.DropDef(), stStatement, name, dboCollation, odbDrop, "", "");
        TStatement* made = c.SQLExec()->Add(M.Def(), stStatement, name, dboCollation, odbCreate, "", "");
        if (c.CompareObjects().Contains(coDescription) && !M.Description.empty()) c.SQLExec()->AddDescription(&M);
        for (auto& [d, standIn] : domains) {
            Statement(d->Def(), dboDomain, d->ObjName);
            if (c.CompareObjects().Contains(coDescription) && !d->Description.empty())
                c.SQLExec()->AddDescription(d);
            MoveColumns(*d, c.QuoteIdent(d->ObjName));
            Statement("DROP DOMAIN " + standIn, dboDomain, standIn);
        }
        for (auto& [f, standIn] : columns) {
            Alter(f->OwnName, *f,
                  f->FieldType == iftDomain ? c.QuoteIdent(f->DomainName) : PlainTypeOf(*f));
            Statement("DROP DOMAIN " + standIn, dboDomain, standIn);
            // Back on its type it has the character set's default collation.
            f->Collation.clear();
        }
        c.AddWarning("Collation " + c.QuoteIdent(name) + " made anew (" + T.Def() + " -> " + M.Def() + ")", made);
    }

private:
    void Comment(const std::string& text) { c.SQLExec()->AddComment("/* " + text + " */"); }
    TStatement* Statement(const std::string& text, TDbObject kind, const std::string& obj) {
        return c.SQLExec()->Add(text, stStatement, obj, kind, odbAlter, "", "");
    }
    void Alter(const std::string& table, TFldData& f, const std::string& type) {
        c.SQLExec()->Add("ALTER TABLE " + c.QuoteIdent(table) + " ALTER COLUMN " + c.QuoteIdent(f.ObjName) +
                             " TYPE " + type,
                         stStatement, f.ObjName, dboField, odbAlter, table, "");
    }
    // The columns of a domain, its own collation lost on the way: the column
    // pass copies it back.
    void MoveColumns(TDmnData& d, const std::string& type) {
        for (auto& e : target.Tbl)
            for (auto& fe : static_cast<TTblData*>(e.Obj.get())->Flds) {
                TFldData* f = fe.Obj.get();
                if (f->FieldType != iftDomain || f->DomainName != d.ObjName || f->Computed()) continue;
                Alter(e.Obj->ObjName, *f, type);
                if (f->Collation != name) f->Collation.clear();
            }
    }
    // A domain name neither structure has.
    std::string StandIn() {
        for (;;) {
            const std::string n = "IBC$COL" + IntToStr(++fCount);
            if (!target.Dmn.Contains(n) && !c.MObjs()->Dmn.Contains(n)) return n;
        }
    }

    TCompareContext& c;
    TColData& M;
    TColData& T;
    TCustomObjs& target;
    std::string name;
    int fCount = 0;
};

}  // namespace

std::string TColData::OwnAttributes(const std::string& stored) {
    std::string kept;
    size_t start = 0;
    while (start <= stored.size()) {
        size_t end = stored.find(';', start);
        if (end == std::string::npos) end = stored.size();
        const std::string item = Trim(stored.substr(start, end - start));
        const std::string key = UpperCase(item.substr(0, item.find('=')));
        // The version of the library the server sorts with: Firebird 3 calls
        // it COLL-VERSION, Firebird 5 ICU-VERSION.
        if (!item.empty() && key != "COLL-VERSION" && key != "ICU-VERSION") kept += (kept.empty() ? "" : ";") + item;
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

// Collations of the database's own are described by COMMENT ON, which both
// Firebird 2.5 and 3 take (3 lets no statement write a system table).
std::string TColData::DescriptionDef() const {
    if (CompExclude || !CompareObjects().Contains(coDescription)) return "";
    return "COMMENT ON COLLATION " + QuoteIdent(ObjName) + " IS" + CRLF + QuoteLiteral(Description);
}

// ---- Comparison passes ----------------------------------------------------

void TColData::CreateCollations(TCompareContext& c) {
    if (!HasCollations(c)) return;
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
            TCollationRemake remake(c, *static_cast<TColData*>(m), *static_cast<TColData*>(t));
            const std::string obstacle = remake.Obstacle();
            if (obstacle.empty()) {
                remake.Run();
                m->SetObjCreated(true);
                continue;
            }
            // The script says what stays, and why.
            TStatement* st = exec->AddComment("/* WARNING:" + std::string(CRLF) + "Collation " +
                                              c.QuoteIdent(m->ObjName) + " is not made anew: " + obstacle + ": " +
                                              t->Def() + " */");
            c.AddWarning("Collation " + c.QuoteIdent(m->ObjName) + ": definition difference not changed: " + obstacle,
                         st);
            // Nothing runs for it, so only the log can tell why it stays.
            c.DoErrorMessage("Collation " + c.QuoteIdent(m->ObjName) + " is not made anew: " + obstacle);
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
    if (!HasCollations(c)) return;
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
    if (!HasCollations(c)) return;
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
