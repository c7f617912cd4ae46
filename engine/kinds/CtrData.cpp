/*
 * Writes the SQL that adds or drops a table constraint and runs the passes that bring the target's
 * constraints to the master's. ConstraintDef builds the clause, Def wraps it in ALTER TABLE, and
 * that same text decides whether two constraints are equal and keys unnamed ones. The passes work
 * through CreateDependDef and DropDependDef, and the DoBefore hooks pull in the tables, columns or
 * foreign keys that must go first. The created flag, shared by passes and hooks, keeps one object
 * from being handled twice.
 */
#include "engine/kinds/CtrData.h"

#include <algorithm>

#include "engine/model/CompareContext.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/ScriptHolder.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/TblData.h"
#include "engine/model/Objs.h"

namespace dbc {

// The order matters: SetCtType sets the kind to dboFKey, and the next call puts the general
// dboConstraint over it. The kind stays general until SetCtType is called with the real type.
TCtrData::TCtrData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    SetCtType(ctFKey);
    SetObjType(dboConstraint);
}

void TCtrData::SetCtType(TConstraintType t) {
    fCtType = t;
    switch (t) {
        case ctPKey: SetObjType(dboPKey); break;
        case ctUnique: SetObjType(dboUnique); break;
        case ctFKey: SetObjType(dboFKey); break;
        case ctCheck: SetObjType(dboCheck); break;
        case ctDefault: SetObjType(dboDefault); break;
        case ctReferences: SetObjType(dboReferences); break;
        // ctKey and ctNotNull leave the object kind as it was, so a new object set to ctNotNull
        // still has dboConstraint.
        default: break;
    }
}

static std::string QuotedSeq(const TDbObj& o, const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) s += ", ";
        s += o.QuoteIdent(names[i]);
    }
    return s;
}

std::string TCtrData::FieldsSeq() const { return QuotedSeq(*this, Flds); }
std::string TCtrData::RefFldsSeq() const { return QuotedSeq(*this, RefFlds); }

std::string TCtrData::GetCaption() const {
    if (!ObjName.empty()) return ObjName;
    if (!SysName.empty()) return SysName;
    return Def();
}

std::string TCtrData::ObjKeyDef() const {
    if (!ObjName.empty() || DatabaseType() != dbInterBase) return TDbObj::ObjKeyDef();
    // Unnamed constraints pair by their definition.
    std::string key = UnquotedDef();
    // The first copy keeps the bare definition as its key, the second ends in " #2", the third in
    // " #3". The numbers must be given the same way on both sides for copies to pair.
    if (KeyOccurrence > 1) key += " #" + IntToStr(KeyOccurrence);
    return key;
}

static const char* ActionText(TUDAction a) {
    switch (a) {
        case udaRestrict: return "RESTRICT";
        case udaCascade: return "CASCADE";
        case udaDefault: return "SET DEFAULT";
        case udaNull: return "SET NULL";
        default: return "";
    }
}

std::string TCtrData::ConstraintDef(bool) const {
    std::string s;
    if (!ObjName.empty()) s += "CONSTRAINT " + QuoteIdent(ObjName) + " ";
    std::string indexClause;
    // Stays empty without an index name; otherwise it starts on a new line and closes the clause,
    // after the ON UPDATE and ON DELETE actions of a foreign key.
    if (!UsingIndex.empty())
        indexClause = std::string(CRLF) + (UsingDescIndex ? "USING DESC INDEX " : "USING INDEX ") + QuoteIdent(UsingIndex);
    switch (fCtType) {
        case ctPKey:
            s += "PRIMARY KEY (" + FieldsSeq() + ")" + indexClause;
            break;
        case ctUnique:
            s += "UNIQUE (" + FieldsSeq() + ")" + indexClause;
            break;
        case ctFKey: {
            s += "FOREIGN KEY (" + FieldsSeq() + ")" + " REFERENCES " + QuoteIdent(RefTblName);
            // Without a column list the server takes the primary key of the referenced table.
            if (!RefFlds.empty()) s += " (" + RefFldsSeq() + ")";
            int ods = Objs() ? Objs()->ODSMajorVersionOfTarget() : 0;
            // Only a known InterBase structure version from 1 to 8 leaves the actions out. Version
            // 0, which also stands for a missing owner, keeps them, as does 10.
            bool actions = DatabaseType() != dbInterBase || !(ods > 0 && ods <= 8);
            if (actions) {
                if (OnUpdate != udaNoAction) s += std::string(" ON UPDATE ") + ActionText(OnUpdate);
                if (OnDelete != udaNoAction) s += std::string(" ON DELETE ") + ActionText(OnDelete);
            }
            s += indexClause;
            break;
        }
        case ctCheck:
            s += "CHECK" + Body;
            break;
        default:
            break;
    }
    return s;
}

std::string TCtrData::Def() const { return "ALTER TABLE " + QuoteIdent(TblName) + " ADD " + ConstraintDef(false); }

std::string TCtrData::CreateDef() {
    std::string def = TDbObj::CreateDef();
    // An empty text from the base class is passed on, so a check's stored source cannot bring back
    // a statement the base class withheld.
    if (def.empty() || fCtType != ctCheck || CheckSource.empty()) return def;
    std::string head = "ALTER TABLE " + QuoteIdent(TblName) + " ADD ";
    if (!ObjName.empty()) head += "CONSTRAINT " + QuoteIdent(ObjName) + " ";
    return head + CheckSource;
}

// The user's name comes before the system's. With neither there is nothing to put after DROP
// CONSTRAINT, so the result is a comment holding the definition. For a primary key a delete on the
// system table follows; table and type are enough to find the row, since a table has at most one
// primary key.
std::string TCtrData::DropDef() const {
    if (!ObjName.empty() || !SysName.empty())
        return "ALTER TABLE " + QuoteIdent(TblName) + " DROP CONSTRAINT " +
               QuoteIdent(ObjName.empty() ? SysName : ObjName.str());
    std::string s = "/* drop constraint: " + Def() + " */" + CRLF;
    if (fCtType == ctPKey)
        s += std::string("Delete from Rdb$Relation_Constraints") + CRLF + "where Rdb$Relation_Name = " +
             QuoteLiteral(TblName) + CRLF + "and Rdb$Constraint_Type = " + "'PRIMARY KEY'";
    return s;
}

TDbObj::TRowWork TCtrData::CreateWork() const {
    // Keys are indexed; a foreign key also reads every row against its target.
    if (fCtType != ctPKey && fCtType != ctUnique && fCtType != ctFKey) return {};
    return {TblName, TIdxData::KeyBytes(Objs(), TblName, Flds)};
}

// Tables and table columns this constraint uses must exist before it does. Those already created,
// and used objects of other kinds, are passed over.
void TCtrData::DoBeforeCreate() {
    for (int i = 0; i < UseOf().Count(); ++i) {
        TDbObj* o = UseOf()[i]->Obj;
        if (!o || o->ObjCreated()) continue;
        if (dynamic_cast<TTblData*>(o)) {
            o->CreateDependDef();
        } else if (auto* f = dynamic_cast<TFldData*>(o); f && dynamic_cast<TTblData*>(f->OwnObj)) {
            f->CreateDependDef();
        }
    }
}

// Foreign keys rest on primary and unique keys, and the server refuses to drop a key while one
// still refers to it, so they go first. Other types have nothing to clear.
void TCtrData::DoBeforeDrop() {
    if (fCtType != ctPKey && fCtType != ctUnique) return;
    if (DatabaseType() == dbInterBase) AddReConnect();
    for (int i = 0; i < UseIn().Count(); ++i) {
        auto* fk = dynamic_cast<TCtrData*>(UseIn()[i]->Obj);
        if (fk && fk->ctType() == ctFKey) fk->DropDependDef();
    }
}

// ---- Comparison passes ----------------------------------------------------

bool TCtrData::TypeSelected(TConstraintType t, const TCmpObjSetType& objs) {
    switch (t) {
        case ctPKey: return objs.Contains(coPrimaryKey);
        case ctUnique: return objs.Contains(coUnique);
        case ctFKey: return objs.Contains(coForeignKey);
        // Defaults and NOT NULL have no option of their own and follow the one for checks.
        case ctCheck: case ctDefault: case ctNotNull: return objs.Contains(coCheck);
        default: return false;
    }
}

void TCtrData::DropConstraints(TCompareContext& c) {
    TObjList& list = c.TObjs()->Ctr;
    // Goes from the end, the reverse of the order in which CreateGroup creates.
    for (int i = list.Count() - 1; i >= 0; --i) {
        auto* t = static_cast<TCtrData*>(list[i]);
        if (!TypeSelected(t->ctType(), c.CompareObjects())) continue;
        // A constraint stays only when its counterpart has the same definition; one without a
        // counterpart, or with a differing one, is dropped.
        if (t->RefObj() && t->RefObj()->Def() == t->Def()) continue;
        // Tested at this late point because a foreign key may already have gone along with the key
        // it refers to.
        if (t->ObjCreated()) t->DropDependDef();
    }
}

namespace {

struct TCtrGroup {
    std::vector<TConstraintType> types;
    TCmpObjType needs;
    const char* heading;
};

// Creates, in list order, the master constraints of the group's types that are
// not created yet; returns whether it created any.
bool CreateGroup(TCompareContext& c, const TCtrGroup& g, bool reconnectAfterHeading) {
    if (!c.CompareObjects().Contains(g.needs)) return false;
    TScriptHolder* exec = c.SQLExec();
    bool any = false;
    for (auto& e : c.MObjs()->Ctr) {
        auto* m = static_cast<TCtrData*>(e.Obj.get());
        // A constraint may already have been created as a dependency of another object.
        if (m->CompExclude || m->ObjCreated()) continue;
        if (std::find(g.types.begin(), g.types.end(), m->ctType()) == g.types.end()) continue;
        // The heading, and the reconnect if asked for, wait for the first constraint to create, so
        // an empty group adds nothing to the script.
        if (!any) {
            exec->AddComment(g.heading);
            if (reconnectAfterHeading) exec->AddReConnect();
            any = true;
        }
        m->CreateDependDef();
    }
    return any;
}

}  // namespace

// Primary and unique keys come before foreign keys, which can only refer to a key that exists.
// Each group checks its own compare option.
void TCtrData::CreateConstraints(TCompareContext& c) {
    CreateGroup(c, {{ctNotNull}, coCheck, "/* Create check(not null)... */"}, false);
    if (c.TObjs()->DatabaseType() != dbInterBase)
        CreateGroup(c, {{ctDefault}, coCheck, "/* Create Default... */"}, false);
    CreateGroup(c, {{ctPKey}, coPrimaryKey, "/* Create Primary Key... */"}, false);
    CreateGroup(c, {{ctUnique}, coUnique, "/* Create Unique... */"}, false);
    CreateGroup(c, {{ctFKey}, coForeignKey, "/* Create Foreign Key... */"}, true);
    CreateGroup(c, {{ctCheck, ctNotNull}, coCheck, "/* Create Check... */"}, false);
}

// Unlike CreateConstraints, this does not test the server type. The closing line break is written
// only when a default was created.
void TCtrData::CreateDefaults(TCompareContext& c) {
    if (CreateGroup(c, {{ctDefault}, coCheck, "/* Create Default... */"}, false)) c.SQLExec()->AddComment(CRLF);
}

}  // namespace dbc
