/*
 * Scans SQL text and turns the names found in it into dependency links between database objects.
 * The scanning methods advance one shared cursor (ix, ch, Sy and related fields) and add comments,
 * a changeable statement terminator and the concatenation symbol to what the base parser knows.
 * Query scopes sit on a stack that ResolveField searches to find which relation owns a column.
 * Name-based links found this way pass through LinkDependObj, which drops self references and
 * repeats. Link_Depend then adds the links that follow from stored definitions, such as index
 * columns, foreign keys and grants, so it needs the collections to be filled first.
 */
#include "engine/parse/SQLParser.h"

#include <algorithm>
#include <memory>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PkgData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

namespace dbc {

TCustomSQLParser::TCustomSQLParser(TStructureExtractor* aExtractor) : TCustomParser(aExtractor) {
    TempVar = std::make_unique<TFldData>(Objs);
}

TCustomSQLParser::~TCustomSQLParser() = default;

void TCustomSQLParser::ParseScript(const std::vector<std::string>& aScript, TCustomObjs* aObjs) {
    TCustomParser::ParseScript(aScript, aObjs);
    // Copied after the base parse, so the collection receives the options as they stand once the
    // script has been read.
    if (Objs) Objs->ConnectionOptions().Assign(fConnectionOptions);
}

// The name is upper-cased before the lookup, so LocalVariables must hold upper-case keys; an entry
// in mixed case would never match.
bool TCustomSQLParser::IsLocalVariable(const std::string& name) const {
    return !LocalVariables.empty() && LocalVariables.count(UpperCase(name)) > 0;
}

// --- Scanning -------------------------------------------------------------

bool TCustomSQLParser::ReadComment() {
    Comment.clear();
    if (ch == '/' && PeekChar() == '*') {
        NextChar();
        NextChar();
        const int from = ix - 1;
        while (!AtEnd() && !(ch == '*' && PeekChar() == '/')) NextChar();
        Comment = SubText(from, (AtEnd() ? ix : ix - 1) - from);
        // Steps over the closing star and slash. The line comment branch has no such step: it
        // stops on the newline and leaves it as the current character.
        NextChar();
        NextChar();
    } else if (ch == '-' && PeekChar() == '-') {
        NextChar();
        NextChar();
        const int from = ix - 1;
        while (!AtEnd() && ch != '\n') NextChar();
        Comment = SubText(from, (AtEnd() ? ix : ix - 1) - from);
    } else {
        return false;
    }
    if (DebugLogOptions.Contains(dlComment)) DoLogLine("Comment: " + Comment);
    return true;
}

// Comments count as white space here. They are tested before the base method gets control, and one
// call consumes at most one comment.
bool TCustomSQLParser::SkipSpace() {
    if ((ch == '/' && PeekChar() == '*') || (ch == '-' && PeekChar() == '-')) return ReadComment();
    return TCustomParser::SkipSpace();
}

bool TCustomSQLParser::CheckTerminator() {
    if (fTermStr.empty() || AtEnd()) return false;
    const int at = ix - 1;  // the current character
    // The last character of the terminator must still lie inside the text. With a two-character
    // terminator at position 10 of a 10-character text, 10 + 2 - 1 = 11 exceeds 10 and there is no
    // match.
    if (at + fTermStrLen - 1 > TextLength()) return false;
    // Positions are 1-based while compare counts from 0, hence at - 1. The comparison is
    // case-sensitive.
    if (Text().compare(static_cast<size_t>(at - 1), static_cast<size_t>(fTermStrLen), fTermStr) != 0) return false;
    Sy = syTerm;
    for (int i = 0; i < fTermStrLen; ++i) NextChar();
    return true;
}

void TCustomSQLParser::ScanSymbol() {
    SyBegPos = ix - 1;
    // The terminator is tried before any other symbol, because its text is configurable and could
    // otherwise be scanned as an ordinary operator or word.
    if (CheckTerminator()) return;
    if (ch == '|' && PeekChar() == '|') {
        Sy = syConcat;
        NextChar();
        NextChar();
        return;
    }
    TCustomParser::ScanSymbol();
}

// Stays put if the current symbol is already in the set, and leaves the symbol it stops on
// unconsumed. End of text also ends the search, so callers must be ready to find syEOF.
void TCustomSQLParser::SkipToSymbol(std::initializer_list<int> symbols) {
    auto in = [&] {
        for (int s : symbols)
            if (Sy == s) return true;
        return false;
    };
    while (!in() && Sy != syEOF) NextSymbol();
}

// Returns the source from start up to, but not including, the current symbol, because SyBegPos is
// where that symbol begins.
std::string TCustomSQLParser::TextFrom(int start) const { return Trim(SubText(start, SyBegPos - start)); }

// Collects raw characters until one of the terms matches at the cursor, ignoring case. The term
// itself is not consumed, and if none matches the whole remaining text is returned. Quotes and
// comments get no special treatment.
std::string TCustomSQLParser::ExtractToTerm(const std::vector<std::string>& Term) {
    std::string s;
    while (!AtEnd()) {
        for (const std::string& t : Term) {
            if (ix - 1 + static_cast<int>(t.size()) - 1 > TextLength()) continue;
            if (!SameText(SubText(ix - 1, static_cast<int>(t.size())), t)) continue;
            // A slash at the start of a line ends the block only when it does not open a comment.
            // Offset 3 skips CR, LF and the slash to look at the character after them.
            if (t == "\r\n/" && SubText(ix - 1 + 3, 1) == "*") continue;
            return s;
        }
        s += ch;
        NextChar();
    }
    return s;
}

// --- Query scopes ---------------------------------------------------------

TSelectContext& TCustomSQLParser::PushContext() {
    fSelectCtx.push_back(std::make_unique<TSelectContext>());
    return *fSelectCtx.back();
}

void TCustomSQLParser::PopContext() {
    if (!fSelectCtx.empty()) fSelectCtx.pop_back();
}

// The three lists are parallel and must grow together, since ResolveAlias uses one index for all
// of them. An unknown relation is stored as null to keep them aligned.
void TCustomSQLParser::AddContextTable(TSelectContext& ctx, const std::string& name, const std::string& alias) {
    ctx.SelectTables.push_back(name);
    ctx.SelectAliases.push_back(alias);
    ctx.SelectObjs.push_back(FindRelation(name));
}

// Captures the cursor and the current symbol so the same text can be scanned again. RestoreContext
// must put back exactly this set of fields; a scanner field added to one belongs in the other too.
void TCustomSQLParser::SaveContext(TSelectContext& ctx) const {
    ctx.SaveLine = Line;
    ctx.SaveChPos = ChPos;
    ctx.SaveIx = ix;
    ctx.SaveCh = ch;
    ctx.SaveSy = Sy;
    ctx.SaveSyBegPos = SyBegPos;
    ctx.SaveIdent = Ident;
    ctx.SaveStrVal = StrVal;
    ctx.SaveIntVal = IntVal;
}

void TCustomSQLParser::RestoreContext(const TSelectContext& ctx) {
    Line = ctx.SaveLine;
    ChPos = ctx.SaveChPos;
    ix = ctx.SaveIx;
    ch = ctx.SaveCh;
    Sy = ctx.SaveSy;
    SyBegPos = ctx.SaveSyBegPos;
    Ident = ctx.SaveIdent;
    StrVal = ctx.SaveStrVal;
    IntVal = ctx.SaveIntVal;
}

// Searches from the innermost scope outwards, and within a scope tries aliases before table names.
// For "FROM A B, B C" the qualifier B gives table A, because the alias pass runs first. A name can
// be returned while found is null, when the relation is not in the collection.
std::string TCustomSQLParser::ResolveAlias(const std::string& qualifier, TDbObj** found) const {
    for (auto it = fSelectCtx.rbegin(); it != fSelectCtx.rend(); ++it) {
        const TSelectContext& c = **it;
        for (int pass = 0; pass < 2; ++pass) {
            const auto& names = pass == 0 ? c.SelectAliases : c.SelectTables;
            for (size_t i = 0; i < names.size(); ++i) {
                if (!SameText(names[i], qualifier)) continue;
                if (found) *found = c.SelectObjs[i];
                return c.SelectTables[i];
            }
        }
    }
    if (found) *found = nullptr;
    return {};
}

// The first relation in list order that has the field wins. Procedures are also matched by their
// output parameters, since a query can select from them.
TDbObj* TCustomSQLParser::FieldOwner(const TSelectContext& ctx, const std::string& field) const {
    for (TDbObj* o : ctx.SelectObjs) {
        if (!o) continue;
        if (o->FindField(field)) return o;
        if (auto* p = dynamic_cast<TPrcData*>(o); p && p->Returns.Find(field)) return o;
    }
    return nullptr;
}

void TCustomSQLParser::ResolveField(TDbObj* obj, const std::string& qualifier, const std::string& field) {
    if (!Objs) return;
    TSelectContext* c = InnerContext();
    // With no query around it, or a query without tables, a bare name cannot be a column, so it is
    // tried as a generator unless it is a local variable.
    if (!c || (c->SecondPass && c->SelectTables.empty())) {
        if (!IsLocalVariable(field)) LinkDepend(obj, field, TDbObjectSet{dboGenerator});
        return;
    }
    // The select list precedes FROM, so on the first pass the tables are not yet known and linking
    // waits for the second.
    if (!c->SecondPass || field.empty()) return;
    if (field != "*") {
        if (!qualifier.empty()) {
            TDbObj* o = nullptr;
            // A qualified name that cannot be resolved ends here; it is not retried as an
            // unqualified column.
            if (!ResolveAlias(qualifier, &o).empty() && o) LinkDependObj(obj, o, field);
            return;
        }
        for (auto it = fSelectCtx.rbegin(); it != fSelectCtx.rend(); ++it)
            if (TDbObj* o = FieldOwner(**it, field)) {
                LinkDependObj(obj, o, field);
                return;
            }
        return;
    }
    if (!qualifier.empty()) {
        TDbObj* o = nullptr;
        if (!ResolveAlias(qualifier, &o).empty() && o) LinkDependObj(obj, o, "");
        return;
    }
    // An unqualified star covers only the innermost scope, unlike a plain column, which may also
    // come from an outer query.
    for (TDbObj* o : c->SelectObjs)
        if (o) LinkDependObj(obj, o, "");
}

// --- Links ----------------------------------------------------------------

void TCustomSQLParser::LinkDependObj(TDbObj* obj, TDbObj* used, const std::string& fieldName) {
    // An object never depends on itself (a procedure selecting from itself).
    if (!obj || !used || !Objs || obj == used) return;
    // The collection makes a link once; asking it again for a pair already
    // asked for would only scan the object's links.
    if (!fLinkedInBody.emplace(obj, used, fieldName).second) return;
    Objs->LinkDepend(obj, used, fieldName, PosX(), PosY());
    // A view that reads any column of a table depends on every domain that
    // table's columns use; once per view and table is enough.
    if (fieldName.empty() || used->CollectionKind() != dboTable || obj->CollectionKind() != dboView) return;
    if (!fDomainsLinked.insert({obj, used}).second) return;
    for (int i = 0; i < used->FieldCount(); ++i) {
        auto* f = static_cast<TFldData*>(used->FieldAt(i));
        if (!f || f->DomainName.empty()) continue;
        if (TDmnData* d = Objs->GetDomain(f->DomainName)) LinkDependObj(obj, d, "");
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
    // Removes the object's own kind from this local copy of the set. Otherwise a table X looking
    // for a generator X would find itself first, and the search would stop before reaching the
    // generator.
    if (kinds.Contains(obj->ObjType()) && obj->ObjName == name) kinds.Exclude(obj->ObjType());
    TDbObj* found = nullptr;
    // Kinds are tried in a fixed order and the first hit wins, so a name shared by a table and a
    // procedure links to the table when both are allowed.
    if (!found && kinds.Contains(dboTable)) found = Objs->GetTable(name);
    if (!found && kinds.Contains(dboView)) found = Objs->GetView(name);
    if (!found && kinds.Contains(dboProcedure)) found = Objs->GetProcedure(name);
    if (!found && kinds.Contains(dboTrigger)) found = Objs->GetTrigger(name);
    if (!found && kinds.Contains(dboGenerator)) found = Objs->GetGenerator(name);
    if (!found && kinds.Contains(dboIndex)) found = Objs->GetIndex(name);
    if (!found && kinds.Contains(dboException)) found = Objs->GetException(name);
    if (!found && kinds.Contains(dboDomain)) found = Objs->GetDomain(name);
    if (!found && kinds.Contains(dboFunction)) found = Objs->GetFunction(name);
    if (!found && kinds.Contains(dboPackage)) found = Objs->GetPackage(name);
    if (found) LinkDependObj(obj, found, "");
}

void TCustomSQLParser::Link_Depend() {
    // Pairs remembered from earlier work would make LinkDependObj skip them, so the set starts
    // empty for this run.
    fLinkedInBody.clear();
    if (!Objs) return;
    Objs->SortGrants();
    TCustomParser::Link_Depend();

    for (auto& e : Objs->Idx) {
        auto* idx = static_cast<TIdxData*>(e.Obj.get());
        TTblData* t = Objs->GetTable(idx->TblName);
        if (!t) continue;
        LinkDependObj(idx, t, "");
        // Keys that are not columns of the table find no field and add no link.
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
    // Sorted by table name with the same ordering that lower_bound uses below. For keys on A, B, B
    // and a reference to B, the search lands on the first B and the loop visits both.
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
        // A grant depends on both ends: the object it is given on, and further down the grantee. A
        // kind not listed, or a name not found, leaves the pointer null and adds no link for that
        // end.
        switch (g->GntObjType) {
            case dboTable: on = Objs->GetTable(g->GntObjName); break;
            case dboProcedure: on = Objs->GetProcedure(g->GntObjName); break;
            case dboFunction: on = Objs->GetFunction(g->GntObjName); break;
            case dboPackage: on = Objs->GetPackage(g->GntObjName); break;
            case dboGenerator: on = Objs->GetGenerator(g->GntObjName); break;
            case dboException: on = Objs->GetException(g->GntObjName); break;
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
            case dboFunction: grantee = Objs->GetFunction(g->User); break;
            case dboPackage: grantee = Objs->GetPackage(g->User); break;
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
        // Users share this collection with other entries, so the type is checked before a user is
        // linked to its login.
        if (u->UserType == usrUsr)
            if (TRolData* login = Objs->GetLogin(u->LoginName)) LinkDependObj(u, login, "");
    }
}

}  // namespace dbc
