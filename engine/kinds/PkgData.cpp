#include "engine/kinds/PkgData.h"

#include <algorithm>
#include <cctype>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/RoutineData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

// ---- The body --------------------------------------------------------------

TPkgBodyData::TPkgBodyData(TCustomObjs* aObjs, TPkgData* aPackage) : TDbObj(aObjs), fPackage(aPackage) {
    SetObjType(dboPackage);
    ObjName = aPackage->ObjName;
}

TDbObj* TPkgBodyData::OwnerObj() const { return fPackage; }

std::string TPkgBodyData::OwnerName() const { return fPackage->ObjName; }

std::string TPkgBodyData::Def() const {
    return "CREATE PACKAGE BODY " + QuoteIdent(fPackage->ObjName) + " AS" + CRLF + Body;
}

std::string TPkgBodyData::DropDef() const { return "DROP PACKAGE BODY " + QuoteIdent(fPackage->ObjName); }

void TPkgBodyData::ReleaseFor(TDbObj&, TDependObj& L) {
    fPackage->DropBody();
    L.Active = false;
}


// ---- Notes -----------------------------------------------------------------

TPkgNote::TPkgNote(TCustomObjs* aObjs, TPkgData* aPackage) : TDbObj(aObjs), fPackage(aPackage) {
    SetObjType(dboPackage);
}

TDbObj* TPkgNote::OwnerObj() const { return fPackage; }

namespace {

// Packages exist only on servers that take COMMENT ON and refuse writes to
// their system tables, so the comment form is the only one.
std::string CommentOn(const std::string& target, const std::string& description) {
    if (target.empty()) return "";
    return "COMMENT ON " + target + " IS" + CRLF + (description.empty() ? std::string("NULL") : QuoteLiteral(description));
}

}  // namespace

std::string TPkgNote::Target() const {
    if (!fPackage || fPackage->CompExclude || !CompareObjects().Contains(coDescription)) return "";
    const std::string routine = QuoteIdent(fPackage->ObjName) + "." + QuoteIdent(Routine);
    if (!Param.empty()) return "PARAMETER " + routine + "." + QuoteIdent(Param);
    return (Function ? "FUNCTION " : "PROCEDURE ") + routine;
}

std::string TPkgNote::DescriptionDef() const { return CommentOn(Target(), Description); }

std::string TPkgNote::ClearDef() const { return CommentOn(Target(), ""); }

// ---- The package -----------------------------------------------------------

TPkgData::TPkgData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboPackage); }

TPkgData::~TPkgData() = default;

void TPkgData::SetBody(const std::string& text) {
    if (text.empty()) {
        // Nothing may keep pointing at a body that is gone; nothing uses a
        // body, so only what it uses holds links to it.
        if (fBody)
            for (auto& e : fBody->UseOf())
                if (TDbObj* used = e.Obj->Obj)
                    for (int i = used->UseIn().Count() - 1; i >= 0; --i)
                        if (used->UseIn()[i]->Obj == fBody.get()) used->UseIn().Delete(i);
        fBody.reset();
        return;
    }
    if (!fBody) fBody = std::make_unique<TPkgBodyData>(Objs(), this);
    fBody->ObjName = ObjName;
    fBody->Body = text;
}

void TPkgData::AddNote(std::unique_ptr<TPkgNote> note) {
    const std::string key = note->Key();
    note->SetPackage(this);
    note->ObjName = ObjName + "." + note->Routine + (note->Param.empty() ? "" : "." + note->Param);
    auto it = std::lower_bound(fNotes.begin(), fNotes.end(), key,
                               [](const auto& n, const std::string& k) { return n->Key() < k; });
    const bool found = it != fNotes.end() && (*it)->Key() == key;
    if (note->Description.empty()) {
        if (found) fNotes.erase(it);
    } else if (found) {
        *it = std::move(note);
    } else {
        fNotes.insert(it, std::move(note));
    }
}

std::vector<const TDbObj*> TPkgData::PartsOf(bool privateOnes) const {
    std::vector<const TDbObj*> parts;
    for (const auto& n : fNotes)
        if (n->Private == privateOnes) parts.push_back(n.get());
    return parts;
}

bool TPkgData::DeclaresRoutine(const std::string& name, bool function) const {
    // The header holds declarations only: "FUNCTION name" or "PROCEDURE
    // name", words in any case, the name as the server stores it.
    const std::string text = UpperCase(Header);
    const std::string word = function ? "FUNCTION" : "PROCEDURE";
    auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if (at > 0 && identChar(text[at - 1])) continue;
        size_t i = at + word.size();
        if (i >= text.size() || identChar(text[i])) continue;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const bool quoted = i < text.size() && text[i] == '"';
        const size_t from = quoted ? i + 1 : i;
        size_t to = from;
        if (quoted) {
            to = Header.find('"', from);
            if (to == std::string::npos) continue;
            if (Header.compare(from, to - from, name) == 0) return true;
            continue;
        }
        while (to < text.size() && identChar(text[to])) ++to;
        if (text.compare(from, to - from, UpperCase(name)) == 0) return true;
    }
    return false;
}

const TPkgNote* TPkgData::FindNote(const std::string& key) const {
    auto it = std::lower_bound(fNotes.begin(), fNotes.end(), key,
                               [](const auto& n, const std::string& k) { return n->Key() < k; });
    return it != fNotes.end() && (*it)->Key() == key ? it->get() : nullptr;
}

std::vector<const TDbObj*> TPkgData::DescribedParts() const {
    std::vector<const TDbObj*> parts = PartsOf(false);
    for (const TDbObj* p : PartsOf(true)) parts.push_back(p);
    return parts;
}

std::string TPkgData::AlterDef() const { return fBody ? fBody->Def() : std::string(); }

std::string TPkgData::Def() const {
    return "CREATE PACKAGE " + QuoteIdent(ObjName) + SqlSecurityClause() + " AS" + CRLF + Header;
}

std::string TPkgData::DropDef() const { return CompExclude ? std::string() : "DROP PACKAGE " + QuoteIdent(ObjName); }

std::string TPkgData::DescriptionDef() const {
    if (CompExclude || !CompareObjects().Contains(coDescription)) return "";
    return CommentOn("PACKAGE " + QuoteIdent(ObjName), Description);
}

void TPkgData::WriteNotes(bool privateOnes) {
    if (!CompareObjects().Contains(coDescription)) return;
    for (const auto& n : fNotes)
        if (n->Private == privateOnes) AddDescription(n.get());
}

void TPkgData::AddCreateStatement() {
    AddStatement(CreateDef(), stProcedure, ObjName, dboPackage, odbCreate);
    SetObjCreated(true);
    fHeaderWritten = true;
    if (!CompareObjects().Contains(coDescription)) return;
    if (!Description.empty()) AddDescription(this);
    WriteNotes(false);
}

void TPkgData::ProvideFor(TDbObj&, TDependObj& L) {
    // Callers compile against the header alone; the body comes at the end.
    CreateDependDef();
    L.Active = false;
}

void TPkgData::ReleaseFor(TDbObj&, TDependObj& L) {
    // The header declares its routines with a type that changes or goes: it
    // goes with what calls it, and the create pass declares it again.
    DropDependDef();
    L.Active = false;
}

void TPkgData::DropBody() {
    if (!fBody || !fBody->ObjCreated()) return;
    AddStatement(fBody->DropDef(), stStatement, ObjName, dboPackage, odbDrop);
    fBody->SetObjCreated(false);
}

void TPkgData::DoBeforeDrop() {
    // What calls the routines is released first: routines and triggers are
    // emptied, views and computed columns dropped.
    DropDependants();
    TRoutineData::DropRemainingUsers(*this);
}

void TPkgData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    // The server drops the body with the header.
    if (fBody) fBody->SetObjCreated(false);
}

// ---- Comparison passes ----------------------------------------------------

namespace {

TPkgData* AsPkg(TDbObj* o) { return static_cast<TPkgData*>(o); }

bool SameBody(const TPkgData& m, const TPkgData& t) {
    const TPkgBodyData* mb = m.BodyObj();
    const TPkgBodyData* tb = t.BodyObj();
    if (!mb || !tb) return !mb && !tb;
    return Trim(mb->Body) == Trim(tb->Body);
}

}  // namespace

// Runs once the procedures and functions that go have been emptied: what is
// left calling a package that goes or changes its header or SQL SECURITY is
// released here, before the tables, columns and domains its header or body
// use change.
void TPkgData::DropPackages(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    // The bodies pair with the packages; the server's record of what exists
    // is the live side's.
    for (auto& e : c.MObjs()->Pkg) {
        TPkgData* m = AsPkg(e.Obj.get());
        TPkgData* t = AsPkg(m->RefObj());
        if (!m->fBody) continue;
        TPkgBodyData* tb = t ? t->fBody.get() : nullptr;
        m->fBody->SetRefObj(tb);
        if (tb) tb->SetRefObj(m->fBody.get());
        m->fBody->SetObjCreated(tb != nullptr);
    }
    bool heading = false;
    auto head = [&](const char* words) {
        if (!heading) exec->AddComment(std::string("/* ") + words + " */");
        heading = true;
    };
    for (auto& e : c.TObjs()->Pkg) {
        TPkgData* t = AsPkg(e.Obj.get());
        if (t->CompExclude || !t->ObjCreated()) continue;
        TPkgData* m = AsPkg(t->RefObj());
        if (!m || Trim(m->Header) != Trim(t->Header) || m->SqlSecurity != t->SqlSecurity) {
            head("Drop Package...");
            t->DropDependDef();
        } else if (!SameBody(*m, *t)) {
            head("Drop Package Body...");
            t->DropBody();
        }
    }
}

// With the routines: what is created from here on may call a new package, and
// its header may declare types of columns the table passes have just made.
void TPkgData::CreatePackages(TCompareContext& c) {
    bool heading = false;
    for (auto& e : c.MObjs()->Pkg) {
        TPkgData* m = AsPkg(e.Obj.get());
        if (m->CompExclude || m->ObjCreated()) continue;
        if (!heading) c.SQLExec()->AddComment("/* Create Package... */");
        heading = true;
        m->CreateDependDef();
    }
}

// Last among the bodies: a package body may call every routine and read every
// table, so it is written once all of them have their final shape; nothing
// depends on a body, so nothing waits for it.
void TPkgData::CreatePackageBodies(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    for (auto& e : c.MObjs()->Pkg) {
        TPkgData* m = AsPkg(e.Obj.get());
        if (m->CompExclude) continue;
        TPkgData* t = AsPkg(m->RefObj());
        // A header dropped late (a type it declares changed) is declared again.
        if (!m->ObjCreated()) m->CreateDependDef();
        const bool headerWritten = m->fHeaderWritten || !t;
        bool bodyWritten = false;
        if (TPkgBodyData* mb = m->fBody.get()) {
            TPkgBodyData* tb = t ? t->fBody.get() : nullptr;
            const bool exists = tb && tb->ObjCreated();
            if (!exists || Trim(tb->Body) != Trim(mb->Body)) {
                exec->AddComment("/* Package body: " + m->ObjName + " */");
                const std::string text = exists ? "RE" + mb->Def() : mb->Def();
                exec->Add(text, stProcedure, m->ObjName, dboPackage, odbCreate, "", "");
                if (tb) tb->Body = mb->Body;
                mb->SetObjCreated(true);
                bodyWritten = true;
                m->WriteNotes(true);
            }
        }
        if (!t || headerWritten || !describe) continue;
        // Comments on what both sides hold; a header written anew has them
        // from its create statement already.
        if (m->Description != t->Description) {
            exec->AddDescription(m);
            t->Description = m->Description;
        }
        for (const auto& n : m->Notes()) {
            if (n->Private && bodyWritten) continue;
            const TPkgNote* g = t->FindNote(n->Key());
            if (g && g->Description == n->Description) continue;
            exec->AddDescription(n.get());
        }
        for (const auto& g : t->Notes()) {
            if (m->FindNote(g->Key())) continue;
            // A private routine the reference lacks went with the old body.
            if (g->Private && bodyWritten) continue;
            exec->Add(g->ClearDef(), stDescription, g->ObjName, dboPackage, odbDescription, "", "");
        }
        // The live side now says what the reference says.
        t->fNotes.clear();
        for (const auto& n : m->Notes()) {
            auto copy = t->NewNote();
            copy->Routine = n->Routine;
            copy->Param = n->Param;
            copy->Function = n->Function;
            copy->Private = n->Private;
            copy->Description = n->Description;
            t->AddNote(std::move(copy));
        }
    }
}

}  // namespace dbc
