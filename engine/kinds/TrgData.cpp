/*
 * Turns trigger metadata into CREATE, ALTER and DROP TRIGGER text and works out which of these
 * statements a comparison script needs. Typ, the owner name and EventType decide the form of the
 * trigger, Header() writes that form out, and the *Def() methods join the header to a full, source
 * or empty body. The static passes walk the master's or the target's triggers and append to the
 * script. Emptying a body breaks dependencies so that other objects can be changed; Body,
 * CreateBody and the restore mark carry that state to AlterTriggers, which has to run after the
 * steps that set them.
 */
#include "engine/kinds/TrgData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

TTrgData::TTrgData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboTrigger); }

// The owner is looked up again when the name changes or when the last lookup found nothing, so a
// repeated call with the same name can still resolve once the table or view has been loaded.
// Tables are tried before views. Without a collection, or with a name that is neither, the owner
// stays null while the name is kept.
void TTrgData::SetOwnName(const std::string& name) {
    if (name != fOwnName || !fOwnObj) {
        fOwnObj = nullptr;
        if (Objs()) {
            fOwnObj = Objs()->GetTable(name);
            if (!fOwnObj) fOwnObj = Objs()->GetView(name);
        }
    }
    fOwnName = name;
}

// The mark is kept equal on both sides of a pair. The counterpart's field is written directly,
// since calling its setter would come back here without end when the two refer to each other.
void TTrgData::SetRestoreBody(bool v) {
    fRestoreBody = v;
    if (auto* ref = dynamic_cast<TTrgData*>(RefObj())) ref->fRestoreBody = v;
}

static const char* EventWord(int code) {
    switch (code) {
        case 1: return "INSERT";
        case 2: return "UPDATE";
        case 3: return "DELETE";
        default: return "";
    }
}

// The events of a table trigger's type, in the order it names them: up to
// three slots of two bits above the BEFORE/AFTER bit (1 INSERT, 2 UPDATE, 3 DELETE).
static std::vector<int> EventCodes(int typ) {
    // For example, type 17 gives c = 18, binary 10010: shift 1 yields 1 (INSERT), shift 3 yields 2
    // (UPDATE) and shift 5 yields 0, which ends the list. Type 18 gives c = 19 and the same
    // events, as only the lowest bit differs.
    std::vector<int> codes;
    const int c = typ + 1;
    for (int shift : {1, 3, 5}) {
        const int ev = (c >> shift) & 3;
        if (ev == 0) break;
        codes.push_back(ev);
    }
    return codes;
}

TTriggerForm TTrgData::Form() const {
    // Table trigger types stay far below the DDL bit, database trigger types
    // (8192 and up) never carry it.
    if (Typ & kDdlTriggerBit) return tfDdl;
    if (fOwnName == "DATABASE") return tfDatabase;
    return tfTable;
}

namespace {

// The DDL events by type bit. Bits 13 and 14 tell database and DDL triggers
// apart and bit 15 is unused, so the events go on at bit 16.
const std::pair<int, const char*> kDdlEvents[] = {
    {1, "CREATE TABLE"},        {2, "ALTER TABLE"},          {3, "DROP TABLE"},
    {4, "CREATE PROCEDURE"},    {5, "ALTER PROCEDURE"},      {6, "DROP PROCEDURE"},
    {7, "CREATE FUNCTION"},     {8, "ALTER FUNCTION"},       {9, "DROP FUNCTION"},
    {10, "CREATE TRIGGER"},     {11, "ALTER TRIGGER"},       {12, "DROP TRIGGER"},
    {16, "CREATE EXCEPTION"},   {17, "ALTER EXCEPTION"},     {18, "DROP EXCEPTION"},
    {19, "CREATE VIEW"},        {20, "ALTER VIEW"},          {21, "DROP VIEW"},
    {22, "CREATE DOMAIN"},      {23, "ALTER DOMAIN"},        {24, "DROP DOMAIN"},
    {25, "CREATE ROLE"},        {26, "ALTER ROLE"},          {27, "DROP ROLE"},
    {28, "CREATE INDEX"},       {29, "ALTER INDEX"},         {30, "DROP INDEX"},
    {31, "CREATE SEQUENCE"},    {32, "ALTER SEQUENCE"},      {33, "DROP SEQUENCE"},
    {34, "CREATE USER"},        {35, "ALTER USER"},          {36, "DROP USER"},
    {37, "CREATE COLLATION"},   {38, "DROP COLLATION"},      {39, "ALTER CHARACTER SET"},
    {40, "CREATE PACKAGE"},     {41, "ALTER PACKAGE"},       {42, "DROP PACKAGE"},
    {43, "CREATE PACKAGE BODY"}, {44, "DROP PACKAGE BODY"},  {45, "CREATE MAPPING"},
    {46, "ALTER MAPPING"},      {47, "DROP MAPPING"}};

}  // namespace

// Gives the type bit for an event phrase, or 0 when the phrase is not in the table. The match is
// exact, so the words must be upper case with single spaces. "CREATE GENERATOR" is looked up as
// "CREATE SEQUENCE" and returns 1LL << 31; the shift must be 64 bits wide because the bits run up
// to 47.
long long TTrgData::DdlEventBit(const std::string& words) {
    // GENERATOR is the older word for SEQUENCE; the server takes both.
    const std::string key = words == "CREATE GENERATOR" || words == "ALTER GENERATOR" || words == "DROP GENERATOR"
                                ? words.substr(0, words.find(' ')) + " SEQUENCE"
                                : words;
    for (const auto& [bit, name] : kDdlEvents)
        if (key == name) return 1LL << bit;
    return 0;
}

std::string TTrgData::DdlEvents() const {
    // The lowest bit tells BEFORE from AFTER, so it is masked off before the comparison; otherwise
    // one of the two timings would be spelled out as a long list of events.
    if ((Typ & ~1LL) == kAnyDdlStatement) return "ANY DDL STATEMENT";
    std::string s;
    for (const auto& [bit, name] : kDdlEvents) {
        if (!(Typ & (1LL << bit))) continue;
        if (!s.empty()) s += " OR ";
        s += name;
    }
    return s;
}

// Only a table trigger without an EventType text is decoded, because the bits of the other forms
// do not hold two-bit event slots.
bool TTrgData::FiresOnUpdate() const {
    if (Form() != tfTable || !EventType.empty()) return false;
    for (int ev : EventCodes(Typ))
        if (ev == 2) return true;
    return false;
}

std::vector<TTrgData*> TTrgData::UpdateTriggersOf(const TCustomObjs& objs, const TDbObj& table) {
    std::vector<TTrgData*> found;
    for (auto& e : objs.Trg) {
        auto* t = static_cast<TTrgData*>(e.Obj.get());
        // Owners are compared by address, so the table has to be the object from this same
        // collection; its counterpart in the other database would match nothing.
        if (t->OwnObj() == &table && t->ObjCreated() && t->Active && t->FiresOnUpdate()) found.push_back(t);
    }
    return found;
}

// Writes the statement but leaves the Active field alone, so Header() goes on showing the state
// the trigger had.
void TTrgData::AddActivityStatement(bool active) {
    AddStatement("ALTER TRIGGER " + QuoteIdent(ObjName) + (active ? " ACTIVE" : " INACTIVE"), stStatement, ObjName,
                 dboTrigger, odbAlter);
}

std::string TTrgData::Header() const {
    const TTriggerForm form = Form();
    std::string s = "CREATE TRIGGER " + QuoteIdent(ObjName);
    s += form == tfTable ? " FOR " + QuoteIdent(fOwnName) + CRLF : std::string(CRLF);
    s += Active ? "ACTIVE " : "INACTIVE ";
    if (form == tfDatabase) {
        s += "ON " + EventType + CRLF;
    } else if (form == tfDdl) {
        // The low bit reads the opposite way in the two numberings: an odd DDL type is AFTER,
        // while an odd table type is BEFORE.
        s += (Typ & 1) ? "AFTER " : "BEFORE ";
        s += DdlEvents();
    } else {
        s += (Typ % 2 == 1) ? "BEFORE " : "AFTER ";
        bool first = true;
        for (int ev : EventCodes(Typ)) {
            if (!first) s += " OR ";
            s += EventWord(ev);
            first = false;
        }
    }
    s += " POSITION " + IntToStr(Position) + SqlSecurityClause() + " " + CRLF;
    return s;
}

std::string TTrgData::Def() const { return Header() + Body; }

// The base class decides whether there is anything to create: when its text is empty, this is
// empty too, instead of a header without a body.
std::string TTrgData::CreateDef() { return TDbObj::CreateDef().empty() ? std::string() : Header() + Margins.Around(Body); }

std::string TTrgData::SourceDef() const { return Header() + (SourceBody.empty() ? Body.str() : SourceBody); }

std::string TTrgData::EmptyDef() const { return Header() + EmptyBody(); }

std::string TTrgData::AlterDef() const {
    // An altered trigger keeps the SQL SECURITY it had unless told otherwise.
    const TDbObj* twin = RefObj();
    // The trigger's own setting comes first. DROP SQL SECURITY is written when this side has none
    // but the counterpart does; when neither has one, the clause is left out.
    const std::string security =
        !SqlSecurity.empty() ? SqlSecurityClause()
        : twin && !twin->SqlSecurity.empty() ? std::string(" DROP SQL SECURITY")
                                             : std::string();
    return "ALTER TRIGGER " + QuoteIdent(ObjName) + security + CRLF + Margins.Around(Body);
}

std::string TTrgData::DropDef() const { return "DROP TRIGGER " + QuoteIdent(ObjName); }

// Empties a trigger that exists, once: a second call finds the empty body and adds nothing. Body
// is replaced before AlterDef() is called, since that text is built from it. An empty body uses
// nothing, so its links to other objects go inactive, and the mark on the master's trigger makes
// AlterTriggers put the real body back.
void TTrgData::AssignEmptyBody() {
    if (!ObjCreated() || Body == EmptyBody()) return;
    Body = EmptyBody();
    for (auto& e : UseOf()) e.Obj->Active = false;
    if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
        if (TTrgData* m = master->GetTrigger(ObjName)) m->SetRestoreBody(true);
    AddStatement(AlterDef(), stTrigger, ObjName, dboTrigger, odbAlter);
}

void TTrgData::AddCreateStatement() {
    AddStatement(CreateDef(), stTrigger, ObjName, dboTrigger, odbCreate);
    // Remembers the body the CREATE statement carried, so that AlterTriggers can tell whether Body
    // has changed since.
    CreateBody = Body;
    for (auto& e : UseIn()) e.Obj->Active = false;
}

// Frees the object behind this one link by emptying the body. With several links the statement is
// written for the first call, and later calls just switch off their own link. No restore mark is
// set here; AlterTriggers notices the change by comparing Def().
void TTrgData::ReleaseFor(TDbObj&, TDependObj& L) {
    if (Body != EmptyBody()) {
        Body = EmptyBody();
        AddStatement(AlterDef(), stTrigger, ObjName, dboTrigger, odbEmpty);
    }
    L.Active = false;
}

// When the trigger belongs to a view of the target, the other live triggers that use this view are
// emptied first, before the base class does its part. Their bodies return through the restore mark
// set by AssignEmptyBody.
void TTrgData::DoBeforeDrop() {
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    if (TViwData* view = target ? target->GetView(fOwnName) : nullptr) {
        for (int i = 0; i < view->UseIn().Count(); ++i) {
            TDependObj* L = view->UseIn()[i];
            auto* other = dynamic_cast<TTrgData*>(L->Obj);
            if (L->Active && other && other->ObjName != ObjName && other->ObjCreated() &&
                other->Body != other->EmptyBody()) {
                other->AssignEmptyBody();
                L->Active = false;
            }
        }
    }
    TDbObj::DoBeforeDrop();
}

}  // namespace dbc

// ---- Comparison passes ----------------------------------------------------

namespace dbc {

namespace {

TTrgData* AsTrigger(TDbObj* o) { return static_cast<TTrgData*>(o); }

void Comment(TScriptHolder* exec, const std::string& words) { exec->AddComment("/* " + words + " */"); }

}  // namespace

void TTrgData::EmptyBeforeDrop(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    for (auto& e : c.TObjs()->Trg) {
        TTrgData* t = AsTrigger(e.Obj.get());
        // Picks target triggers that have no counterpart and sit on a view. These are about to be
        // dropped for good, so no restore mark is needed.
        if (t->CompExclude || t->RefObj() || !t->OwnObj() || t->OwnObj()->CollectionKind() != dboView) continue;
        if (Trim(t->Body) == Trim(t->EmptyBody())) continue;
        t->Body = t->EmptyBody();
        Comment(exec, "Empty trigger body before drop...");
        exec->Add(t->AlterDef(), stTrigger, t->ObjName, dboTrigger, odbEmptyDrop, "", "");
    }
}

void TTrgData::DropTriggers(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    bool any = false;
    for (auto& e : c.TObjs()->Trg) {
        TTrgData* t = AsTrigger(e.Obj.get());
        // A trigger that is already gone, for instance dropped earlier in the script, is skipped,
        // as a second DROP would fail.
        if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        if (!any) Comment(exec, "Drop Trigger...");
        any = true;
        t->DropDependDef();
    }
    if (any) exec->AddComment(CRLF);
}

void TTrgData::CreateTriggers(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Trg) {
        TTrgData* m = AsTrigger(e.Obj.get());
        // Also a trigger whose namesake went with its table or view in this
        // script: nothing else would bring it back.
        if (m->CompExclude || m->ObjCreated()) continue;
        if (!any) Comment(exec, "Create trigger...");
        any = true;
        m->CreateDependDef();
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

void TTrgData::AlterTriggers(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    const TIBSQLServerVersionType version = c.IBServerOptions().SQLServerVersion;
    // Relies on the version enumerators being declared from older to newer servers.
    const bool hasAlterBody = version > st_InterBase_5x;
    for (auto& e : c.MObjs()->Trg) {
        TTrgData* m = AsTrigger(e.Obj.get());
        if (m->CompExclude) continue;
        auto* t = dynamic_cast<TTrgData*>(m->RefObj());
        bool work = false;
        // This also catches a target trigger emptied earlier in the script, since its Body no
        // longer equals the master's.
        if (t && t->Def() != m->Def()) {
            Comment(exec, "Alter exist trigger...");
            work = true;
        }
        if (t && m->RestoreBody()) work = true;
        // Without a counterpart there is no live definition to compare with, so the body used at
        // creation stands in for it.
        if (!t && m->ObjCreated() && m->CreateBody != m->Body) {
            Comment(exec, "Alter created trigger...");
            work = true;
        }
        if (!work) {
            // A description that differs by itself needs no ALTER. Triggers without a counterpart
            // are left out, as CreateTriggers writes the description for those it makes.
            if (describe && t && m->Description != t->Description) exec->AddDescription(m);
            continue;
        }
        // Both definitions are taken with empty bodies, so a difference lies in the header, such
        // as another position or event list, and the trigger is dropped and created again.
        if (t && t->EmptyDef() != m->EmptyDef()) {
            // The header changed: ALTER TRIGGER cannot say all of it.
            t->DropDependDef();
            m->CreateDependDef();
        } else if (hasAlterBody) {
            if (!t || t->Body != m->Body || m->RestoreBody()) {
                m->DoBeforeCreate();
                exec->Add(m->AlterDef(), stTrigger, m->ObjName, dboTrigger, odbAlter, "", "");
                m->DoAfterCreate();
            }
        } else {
            // On these older servers a changed body is not altered in place: the live trigger is
            // dropped first.
            if (t) t->DropDependDef();
            m->DoBeforeCreate();
            if (m->ObjCreated()) {
                exec->Add(m->AlterDef(), stTrigger, m->ObjName, dboTrigger, odbCreate, "", "");
            } else {
                exec->Add(m->CreateDef(), stTrigger, m->ObjName, dboTrigger, odbCreate, "", "");
                m->DoAfterCreate();
            }
        }
        // Clears the mark on both sides, as the body is now in the script and must not be written
        // again.
        m->SetRestoreBody(false);
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
}

}  // namespace dbc
