/*
 * Supplies the names, SQL texts and script statements that the modelled database objects share.
 * Database type, options, prefix and script holder come from the owning collection, with fallback
 * values when there is none. The create walk first asks each missing object in UseOf to provide
 * itself, the drop walk first asks each active dependant in UseIn to let go, and then the object's
 * own statement is added. The created flag, written on the counterpart too, keeps a walk from
 * adding the same statement twice.
 */
#include "engine/model/DbObj.h"

#include "engine/core/IbReservedWords.h"
#include "engine/core/SystemTables.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

namespace {

// While an object renders its unquoted definition, every identifier of that
// rendering is written as dialect 1 writes it. The collection's own dialect,
// which other objects read at the same time, stays as it is.
thread_local int tUnquotedDepth = 0;

// A counter and not a flag, so that when one unquoted rendering asks for another, names stay
// unquoted until the outermost scope ends.
class TUnquotedScope {
public:
    TUnquotedScope() { ++tUnquotedDepth; }
    ~TUnquotedScope() { --tUnquotedDepth; }
    TUnquotedScope(const TUnquotedScope&) = delete;
    TUnquotedScope& operator=(const TUnquotedScope&) = delete;
};

}  // namespace

TDbObj::TDbObj(TCustomObjs* aObjs) : fObjs(aObjs) {}

TDbObj::~TDbObj() {
    // The counterpart must not keep pointing at a freed object.
    if (fRefObj && fRefObj->fRefObj == this) fRefObj->fRefObj = nullptr;
}

TDatabaseType TDbObj::DatabaseType() const { return fObjs ? fObjs->DatabaseType() : dbAbstract; }

const TIBServerOptions* TDbObj::IBserverOptions() const { return fObjs ? &fObjs->IBServerOptions() : nullptr; }

TCmpObjSetType TDbObj::CompareObjects() const { return fObjs ? fObjs->CompareObjects : AllCmpObjTypes(); }

TScriptHolder* TDbObj::SQLExec() const { return fObjs ? fObjs->SQLExec() : nullptr; }

std::string TDbObj::db_prefix() const { return fObjs ? fObjs->db_prefix() : std::string(); }

TUpdateDescriptionType TDbObj::UpdateDescriptionMode() const {
    // Without a collection the type is dbAbstract, so the options pointer is not null here.
    if (DatabaseType() == dbInterBase) return IBserverOptions()->IBCompareOptions.UpdateDescriptionMode;
    return udDescribe;
}

// With the prefix "app_", "app_ORDERS" gives "ORDERS"; a name without the prefix comes back whole.
std::string TDbObj::ShortObjName() const {
    std::string prefix = db_prefix();
    if (!prefix.empty() && StartsStr(prefix, ObjName)) return ObjName.substr(prefix.size());
    return ObjName;
}

std::string TDbObj::RefObjName() const {
    if (fObjs && fObjs->LinkedObjs()) return fObjs->LinkedObjs()->db_prefix() + ShortObjName();
    return ShortObjName();
}

void TDbObj::WriteObjCreated(bool v) {
    fObjCreated = v;
    // Sets the field directly: calling the counterpart's SetObjCreated would lead back here, as
    // the two point at each other, and never end.
    if (fRefObj) fRefObj->fObjCreated = v;
}

std::string TDbObj::GetCaption() const {
    std::string s = ShortObjName();
    if (!s.empty()) return s;
    if (!SysName.empty()) return SysName;
    return Def();
}

std::string TDependObj::GetCaption() const {
    if (!ObjField.empty()) return ObjName + " (field: " + ObjField + ")";
    if (Computed) return "(+/-) " + ObjName;
    if (Obj) return Obj->Caption();
    return ObjName;
}

bool TDbObj::UseInActive() const {
    for (const auto& e : fUseIn) {
        const TDependObj* l = e.Obj.get();
        if (l->Active && l->Obj && l->Obj->ObjCreated() && l->Obj != this) return true;
    }
    return false;
}

bool TDbObj::UseOfActive() const {
    for (const auto& e : fUseOf) {
        const TDependObj* l = e.Obj.get();
        if (l->Active && l->Obj && !l->Obj->ObjCreated() && l->Obj != this) return true;
    }
    return false;
}

std::string TDbObj::UnquotedDef() const {
    // Must live until Def() has returned, because QuoteIdent reads the depth at each call.
    TUnquotedScope unquoted;
    return Def();
}

std::string TDbObj::SourceDef() const { return SourceDefinition.empty() ? Def() : SourceDefinition.str(); }

std::string TDbObj::QuoteIdent(const std::string& ident) const {
    if (!fObjs) return ident;
    if (DatabaseType() != dbInterBase && DatabaseType() != dbAbstract) return ident;
    const TIBServerOptions& o = fObjs->IBServerOptions();
    return IbQuoteIdent(ident, tUnquotedDepth > 0 ? 1 : o.SQLDialect, o.SQLServerVersion);
}

std::string TDbObj::CreateDef() {
    if (TScriptHolder* e = SQLExec()) e->SetCurrentSchema(Schema);
    return CompExclude ? std::string() : Def();
}

std::string TDbObj::DropDef() const {
    std::string s = "/* Drop: " + ObjName + " (" + ClassName() + ")" + " */" + CRLF;
    switch (ObjType()) {
        case dboFunction: return s + "DROP EXTERNAL FUNCTION " + QuoteIdent(ObjName);
        case dboException: return s + "DROP EXCEPTION " + QuoteIdent(ObjName);
        case dboIndex: return s + "DROP INDEX " + QuoteIdent(ObjName);
        case dboDomain: return s + "DROP DOMAIN " + QuoteIdent(ObjName);
        case dboField: return s + "ALTER TABLE " + QuoteIdent(OwnerName()) + " DROP " + QuoteIdent(ObjName);
        case dboRule: return s + "DROP RULE " + QuoteIdent(ObjName);
        case dboDefault: return s + "DROP DEFAULT " + QuoteIdent(ObjName);
        // A kind with no case above gets the comment line alone, with no statement after it.
        default: return s;
    }
}

// An empty Description is not filtered out here: a caller that wants no statement for it must test
// first, as AddDescriptions does.
std::string TDbObj::DescriptionDef() const {
    if (CompExclude || !CompareObjects().Contains(coDescription)) return "";
    const TSystemTable* kind = SystemTableOf(CollectionKind());
    const bool described = kind && kind->DescribeWord;
    const std::string D = QuoteLiteral(Description);
    switch (UpdateDescriptionMode()) {
        case udSysTables:
            if (described)
                return std::string("UPDATE ") + kind->Table + " SET RDB$DESCRIPTION = " + CRLF + D + CRLF + "WHERE " +
                       kind->NameColumn + " = " + QuoteLiteral(ObjName);
            // In this mode a kind without a DescribeWord keeps its text as a script comment; the
            // other two modes return nothing for it.
            return GenComment(Description);
        case udDescribe:
            if (described) return std::string("DESCRIBE ") + kind->DescribeWord + " " + QuoteIdent(ObjName) + CRLF + D;
            return "";
        case udComment:
            if (described)
                return std::string("COMMENT ON ") + kind->CommentWord + " " + QuoteIdent(ObjName) + " IS" + CRLF + D;
            return "";
    }
    return "";
}

TStatement* TDbObj::AddStatement(const std::string& text, TStatType typ, const std::string& objName,
                                 TDbObject objType, TDbOperation op, const std::string& ownName) {
    TScriptHolder* e = SQLExec();
    return e ? e->Add(text, typ, objName, objType, op, ownName, "") : nullptr;
}

void TDbObj::AddComment(const std::string& text) {
    if (TScriptHolder* e = SQLExec()) e->AddComment(text);
}

void TDbObj::AddReConnect() {
    if (TScriptHolder* e = SQLExec()) e->AddReConnect();
}

void TDbObj::AddDescription(TDbObj* obj) {
    if (TScriptHolder* e = SQLExec()) e->AddDescription(obj);
}

void TDbObj::CreateDependDef() {
    TWalkGuard guard(fCreating);
    if (!guard.Entered()) return;
    DoBeforeCreate();
    // Tested after DoBeforeCreate, because providing what this object needs may have set its flag
    // on the way, directly or through the counterpart; a second create statement must not follow.
    if (!ObjCreated()) {
        AddCreateStatement();
        SetObjCreated(true);
    }
    DoAfterCreate();
}

void TDbObj::AddCreateStatement() {
    TStatement* st = AddStatement(CreateDef(), stStatement, ObjFullName(), ObjType(), odbCreate,
                                  ObjType() == dboField ? OwnerName() : std::string());
    const TRowWork work = CreateWork();
    // A non-null st means there is a script holder to call. A kind that does not override
    // CreateWork names no table, so no row work is recorded.
    if (st && !work.Table.empty()) SQLExec()->SetRowWork(st, work.Table, work.BytesPerRow);
    SetObjCreated(true);
}

void TDbObj::DoBeforeCreate() {
    if (IsField()) {
        // A field never creates its own table.
        const std::string owner = OwnerName();
        for (auto& e : UseOf())
            if (e.Obj->Obj && e.Obj->Obj->ObjName == owner) e.Obj->Active = false;
    }
    // The create walk may add links to this list (through objects it creates),
    // so walk by index. What a link needs depends on the kind of object it
    // points to: that object says it.
    for (int i = 0; i < UseOf().Count(); ++i) {
        TDependObj* L = UseOf()[i];
        // The flag is read at each step, since an earlier ProvideFor may have created this object
        // as well.
        if (L->Active && L->Obj && !L->Obj->ObjCreated()) L->Obj->ProvideFor(*this, *L);
    }
}

void TDbObj::DoAfterCreate() { SetObjCreated(true); }

void TDbObj::DoAfterDrop() { SetObjCreated(false); }

void TDbObj::DropDependDef() {
    if (!ObjCreated()) return;
    TWalkGuard guard(fDropping);
    if (!guard.Entered()) return;
    // A table or generator whose name the master collection also holds is left alone: no statement
    // is written, its dependants stay, and its flag remains set.
    if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr) {
        if ((ObjType() == dboTable && master->Tbl.Contains(ObjName)) ||
            (ObjType() == dboGenerator && master->Gnr.Contains(ObjName)))
            return;
    }
    // Dependants must let go before the DROP. Their walk can clear this object's flag, as dropping
    // a table does for its columns, hence the second ObjCreated test.
    DoBeforeDrop();
    if (ObjCreated()) {
        // Columns go with their table or view. With the flag cleared, a later DropDependDef on a
        // column returns at its first test and writes no ALTER TABLE.
        if (ObjType() == dboTable || ObjType() == dboView)
            for (int i = 0; i < FieldCount(); ++i)
                if (TDbObj* f = FieldAt(i)) f->SetObjCreated(false);
        std::string name = ObjName;
        // An unnamed constraint is recorded under its system name, such as INTEG_12; the text from
        // DropDef does not depend on this.
        if (CollectionKind() == dboConstraint && name.empty()) name = SysName;
        AddStatement(DropDef(), stStatement, name, ObjType(), odbDrop, IsField() ? OwnerName() : std::string());
        SetObjCreated(false);
    }
    DoAfterDrop();
}

void TDbObj::DoBeforeDrop() { DropDependants(); }

void TDbObj::DropDependants() {
    const std::string fieldOwner = IsField() ? OwnerName() : std::string();
    // Count is read again on each pass, so links added to the list by a ReleaseFor are visited
    // too.
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (IsField() && UseIn().Key(i) == fieldOwner) L->Active = false;
        // A view that still exists is released even if its link was switched off before.
        if (L->Obj && L->Obj->ObjType() == dboView && L->Obj->ObjCreated()) L->Active = true;
        if (L->Obj && !L->Obj->ObjCreated()) L->Active = false;
        if (!L->Active || !L->Obj) continue;
        // What giving up the use of this object means depends on the kind of
        // the dependant: that object says it.
        L->Obj->ReleaseFor(*this, *L);
    }
}

}  // namespace dbc
