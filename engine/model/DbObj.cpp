#include "engine/model/DbObj.h"

#include "engine/core/TextHelpers.h"
#include "engine/exec/CustomSQLExec.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbReservedWords.h"

namespace dbc {

TDbObj::TDbObj(TCustomObjs* aObjs) : fObjs(aObjs) {}

TDbObj::~TDbObj() {
    // The counterpart must not keep pointing at a freed object.
    if (fRefObj && fRefObj->fRefObj == this) fRefObj->fRefObj = nullptr;
}

TDatabaseType TDbObj::DatabaseType() const { return fObjs ? fObjs->DatabaseType() : dbAbstract; }

const TIBServerOptions* TDbObj::IBserverOptions() const { return fObjs ? &fObjs->IBServerOptions() : nullptr; }

TCmpObjSetType TDbObj::CompareObjects() const { return fObjs ? fObjs->CompareObjects : AllCmpObjTypes(); }

TCustomSQLExec* TDbObj::SQLExec() const { return fObjs ? fObjs->SQLExec() : nullptr; }

std::string TDbObj::db_prefix() const { return fObjs ? fObjs->db_prefix() : std::string(); }

TUpdateDescriptionType TDbObj::UpdateDescriptionMode() const {
    if (DatabaseType() == dbInterBase) return IBserverOptions()->IBCompareOptions.UpdateDescriptionMode;
    return udDescribe;
}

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
    if (!fObjs) return Def();
    TIBServerOptions& o = fObjs->IBServerOptions();
    const int dialect = o.SQLDialect;
    o.SQLDialect = 1;
    std::string def = Def();
    o.SQLDialect = dialect;
    return def;
}

std::string TDbObj::SourceDef() const { return SourceDefinition.empty() ? Def() : SourceDefinition; }

std::string TDbObj::QuoteIdent(const std::string& ident) const {
    if (!fObjs) return ident;
    if (DatabaseType() != dbInterBase && DatabaseType() != dbAbstract) return ident;
    const TIBServerOptions& o = fObjs->IBServerOptions();
    return IbQuoteIdent(ident, o.SQLDialect, o.SQLServerVersion);
}

std::string TDbObj::CreateDef() {
    if (TCustomSQLExec* e = SQLExec()) e->SetCurrentSchema(Schema);
    return CompExclude ? std::string() : Def();
}

std::string TDbObj::DropDef() const {
    std::string s = "/* Drop: " + ObjName + " (" + ClassName() + ")" + " */" + CRLF;
    switch (ObjType()) {
        case dboFunction: return s + "DROP EXTERNAL FUNCTION " + QuoteIdent(ObjName);
        case dboException: return s + "DROP EXCEPTION " + QuoteIdent(ObjName);
        case dboIndex: return s + "DROP INDEX " + QuoteIdent(ObjName);
        case dboDomain: return s + "DROP DOMAIN " + QuoteIdent(ObjName);
        case dboField: {
            auto* f = dynamic_cast<const TFldData*>(this);
            return s + "ALTER TABLE " + QuoteIdent(f ? f->OwnName : std::string()) + " DROP " + QuoteIdent(ObjName);
        }
        case dboRule: return s + "DROP RULE " + QuoteIdent(ObjName);
        case dboDefault: return s + "DROP DEFAULT " + QuoteIdent(ObjName);
        default: return s;
    }
}

namespace {

enum class FldOwner { None, Table, View, Procedure };

FldOwner OwnerKind(const TFldData* f) {
    if (!f || !f->OwnObj) return FldOwner::None;
    if (dynamic_cast<TTblData*>(f->OwnObj)) return FldOwner::Table;
    if (dynamic_cast<TViwData*>(f->OwnObj)) return FldOwner::View;
    if (dynamic_cast<TPrcData*>(f->OwnObj)) return FldOwner::Procedure;
    return FldOwner::None;
}

// The kind word and system table of each described class, in one table.
struct DescribedKind {
    const char* sysTable;
    const char* nameColumn;
    const char* describeWord;
    const char* commentWord;
};

const DescribedKind* DescribedKindOf(const TDbObj* o) {
    static const DescribedKind dmn{"RDB$FIELDS", "RDB$FIELD_NAME", "DOMAIN", "DOMAIN"};
    static const DescribedKind tbl{"RDB$RELATIONS", "RDB$RELATION_NAME", "TABLE", "TABLE"};
    static const DescribedKind viw{"RDB$RELATIONS", "RDB$RELATION_NAME", "VIEW", "VIEW"};
    static const DescribedKind prc{"RDB$PROCEDURES", "RDB$PROCEDURE_NAME", "PROCEDURE", "PROCEDURE"};
    static const DescribedKind trg{"RDB$TRIGGERS", "RDB$TRIGGER_NAME", "TRIGGER", "TRIGGER"};
    static const DescribedKind exc{"RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", "EXCEPTION", "EXCEPTION"};
    static const DescribedKind idx{"RDB$INDICES", "RDB$INDEX_NAME", "INDEX", "INDEX"};
    static const DescribedKind udf{"RDB$FUNCTIONS", "RDB$FUNCTION_NAME", "FUNCTION", "EXTERNAL FUNCTION"};
    static const DescribedKind gnr{"RDB$GENERATORS", "RDB$GENERATOR_NAME", "GENERATOR", "GENERATOR"};
    static const DescribedKind rol{"RDB$ROLES", "RDB$ROLE_NAME", "ROLE", "ROLE"};
    if (dynamic_cast<const TDmnData*>(o)) return &dmn;
    if (dynamic_cast<const TTblData*>(o)) return &tbl;
    if (dynamic_cast<const TViwData*>(o)) return &viw;
    if (dynamic_cast<const TPrcData*>(o)) return &prc;
    if (dynamic_cast<const TTrgData*>(o)) return &trg;
    if (dynamic_cast<const TExcData*>(o)) return &exc;
    if (dynamic_cast<const TIdxData*>(o)) return &idx;
    if (dynamic_cast<const TUdfData*>(o)) return &udf;
    if (dynamic_cast<const TGnrData*>(o)) return &gnr;
    if (dynamic_cast<const TRolData*>(o)) return &rol;
    return nullptr;
}

}  // namespace

std::string TDbObj::DescriptionDef() const {
    if (CompExclude || !CompareObjects().Contains(coDescription)) return "";
    const std::string D = QuoteLiteral(Description);
    const std::string N = QuoteLiteral(ObjName);
    const auto* fld = dynamic_cast<const TFldData*>(this);
    const FldOwner owner = OwnerKind(fld);
    const DescribedKind* kind = DescribedKindOf(this);
    switch (UpdateDescriptionMode()) {
        case udSysTables:
            if (kind)
                return std::string("UPDATE ") + kind->sysTable + " SET RDB$DESCRIPTION = " + CRLF + D + CRLF +
                       "WHERE " + kind->nameColumn + " = " + N;
            if (fld) {
                const std::string O = QuoteLiteral(fld->OwnName);
                if (owner == FldOwner::Table || owner == FldOwner::View)
                    return std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = ") + CRLF + D + CRLF +
                           "WHERE RDB$RELATION_NAME = " + O + " AND RDB$FIELD_NAME = " + N;
                if (owner == FldOwner::Procedure)
                    return std::string("UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = ") + CRLF + D + CRLF +
                           "WHERE RDB$PROCEDURE_NAME = " + O + " AND RDB$PARAMETER_NAME = " + N;
                return "";
            }
            return GenComment(Description);
        case udDescribe:
            if (kind) return std::string("DESCRIBE ") + kind->describeWord + " " + QuoteIdent(ObjName) + CRLF + D;
            if (fld) {
                const std::string head = "DESCRIBE ";
                if (owner == FldOwner::Table)
                    return head + "FIELD " + QuoteIdent(ObjName) + " TABLE " + QuoteIdent(fld->OwnName) + CRLF + D;
                if (owner == FldOwner::View)
                    return head + "FIELD " + QuoteIdent(ObjName) + " VIEW " + QuoteIdent(fld->OwnName) + CRLF + D;
                if (owner == FldOwner::Procedure)
                    return head + "PARAMETER " + QuoteIdent(ObjName) + " PROCEDURE " + QuoteIdent(fld->OwnName) +
                           CRLF + D;
            }
            return "";
        case udComment:
            if (kind)
                return std::string("COMMENT ON ") + kind->commentWord + " " + QuoteIdent(ObjName) + " IS" + CRLF + D;
            if (fld && (owner == FldOwner::Table || owner == FldOwner::View))
                return "COMMENT ON COLUMN " + QuoteIdent(fld->OwnObj->ObjName) + "." + QuoteIdent(ObjName) + " IS" +
                       CRLF + D;
            if (fld && owner == FldOwner::Procedure)
                return "COMMENT ON PARAMETER " + QuoteIdent(fld->OwnObj->ObjName) + "." + QuoteIdent(ObjName) +
                       " IS" + CRLF + D;
            return "";
    }
    return "";
}

TStatement* TDbObj::AddStatement(const std::string& text, TStatType typ, const std::string& objName,
                                 TDbObject objType, TDbOperation op, const std::string& ownName) {
    TCustomSQLExec* e = SQLExec();
    return e ? e->Add(text, typ, objName, objType, op, ownName, "") : nullptr;
}

void TDbObj::AddComment(const std::string& text) {
    if (TCustomSQLExec* e = SQLExec()) e->AddComment(text);
}

void TDbObj::AddReConnect() {
    if (TCustomSQLExec* e = SQLExec()) e->AddReConnect();
}

void TDbObj::AddDescription(TDbObj* obj) {
    if (TCustomSQLExec* e = SQLExec()) e->AddDescription(obj);
}

void TDbObj::CreateDependDef() {
    TWalkGuard guard(fCreating);
    if (!guard.Entered()) return;
    DoBeforeCreate();
    if (!ObjCreated()) {
        auto* prc = dynamic_cast<TPrcData*>(this);
        auto* trg = dynamic_cast<TTrgData*>(this);
        auto* fld = dynamic_cast<TFldData*>(this);
        const bool describe = CompareObjects().Contains(coDescription);
        if (prc) {
            AddStatement(CreateDef(), stProcedure, ObjName, dboProcedure, odbCreate);
        } else if (trg) {
            AddStatement(CreateDef(), stTrigger, ObjName, dboTrigger, odbCreate);
            trg->CreateBody = trg->Body;
            for (auto& e : UseIn()) e.Obj->Active = false;
        } else {
            AddStatement(CreateDef(), stStatement, ObjFullName(), ObjType(), odbCreate,
                         ObjType() == dboField && fld ? fld->OwnName : std::string());
            SetObjCreated(true);
        }
        if (describe && fld && !Description.empty()) AddDescription(this);
        if (prc && describe) {
            if (!Description.empty()) AddDescription(prc);
            for (auto& p : prc->Params)
                if (!p.Obj->Description.empty()) AddDescription(p.Obj.get());
            for (auto& p : prc->Returns)
                if (!p.Obj->Description.empty()) AddDescription(p.Obj.get());
        }
        SetObjCreated(true);
    }
    DoAfterCreate();
}

void TDbObj::DoBeforeCreate() {
    auto* self_fld = dynamic_cast<TFldData*>(this);
    if (self_fld) {
        // A field never creates its own table.
        for (auto& e : UseOf())
            if (e.Obj->Obj && e.Obj->Obj->ObjName == self_fld->OwnName) e.Obj->Active = false;
    }
    // The create walk may add links to this list (through objects it creates), so
    // walk by index.
    for (int i = 0; i < UseOf().Count(); ++i) {
        TDependObj* L = UseOf()[i];
        auto pending = [L] { return L->Active && L->Obj && !L->Obj->ObjCreated(); };
        if (!pending()) continue;

        if (auto* T = dynamic_cast<TTblData*>(L->Obj); T && L->ObjField.empty()) {
            if (self_fld && self_fld->Computed()) {
                bool remembered = T->SkipComputedDef();
                T->SetSkipComputedDef(true);
                for (auto& e : UseOf()) {
                    auto* f = dynamic_cast<TFldData*>(e.Obj->Obj);
                    if (f && f->OwnObj == T && f->Computed()) {
                        T->SetSkipComputedDef(false);
                        break;
                    }
                }
                T->CreateDependDef();
                T->SetSkipComputedDef(remembered);
            } else if (!dynamic_cast<TTblData*>(this)) {
                T->CreateDependDef();
            } else if (T->ObjName != ObjName) {
                T->CreateDependDef();
            }
            L->Active = false;
        }
        if (!pending()) continue;
        if (auto* F = dynamic_cast<TFldData*>(L->Obj); F && dynamic_cast<TTblData*>(F->OwnObj)) {
            if (!F->ObjCreated()) F->CreateDependDef();
            L->Active = false;
        }
        if (!pending()) continue;
        if (dynamic_cast<TTrgData*>(this) && dynamic_cast<TViwData*>(L->Obj)) L->Obj->CreateDependDef();
        if (!pending()) continue;
        if (auto* F = dynamic_cast<TFldData*>(L->Obj);
            F && dynamic_cast<TTblData*>(this) && F->OwnName == ObjName) {
            L->Active = false;
        }
        if (!pending()) continue;
        if (auto* P = dynamic_cast<TPrcData*>(L->Obj)) {
            TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
            if (target && !target->Prc.Contains(P->ObjName)) {
                if (TCustomSQLExec* e = SQLExec())
                    e->Add(P->EmptyDef(), stProcedure, P->ObjName, dboProcedure, odbEmptyCreate, "", "");
                P->SetRestoreBody(true);
                P->SetObjCreated(true);
                L->Active = false;
            }
        }
        if (!pending()) continue;
        if (auto* V = dynamic_cast<TViwData*>(L->Obj)) {
            if (!(dynamic_cast<TViwData*>(this) && V->ObjName == ObjName) && !V->ObjCreated())
                V->CreateDependDef();
            L->Active = false;
        }
    }
}

void TDbObj::DoAfterCreate() { SetObjCreated(true); }

void TDbObj::DoAfterDrop() { SetObjCreated(false); }

void TDbObj::DropDependDef() {
    if (!ObjCreated()) return;
    TWalkGuard guard(fDropping);
    if (!guard.Entered()) return;
    if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr) {
        if ((ObjType() == dboTable && master->Tbl.Contains(ObjName)) ||
            (ObjType() == dboGenerator && master->Gnr.Contains(ObjName)))
            return;
    }
    DoBeforeDrop();
    if (ObjCreated()) {
        if (auto* t = dynamic_cast<TTblData*>(this)) {
            for (auto& f : t->Flds) f.Obj->SetObjCreated(false);
        } else if (auto* v = dynamic_cast<TViwData*>(this)) {
            for (auto& f : v->Flds)
                if (f.Obj) f.Obj->SetObjCreated(false);
        }
        std::string name = ObjName;
        if (dynamic_cast<TCtrData*>(this) && name.empty()) name = SysName;
        auto* fld = dynamic_cast<TFldData*>(this);
        AddStatement(DropDef(), stStatement, name, ObjType(), odbDrop, fld ? fld->OwnName : std::string());
        SetObjCreated(false);
    }
    DoAfterDrop();
}

void TDbObj::DoBeforeDrop() {
    auto* self_fld = dynamic_cast<TFldData*>(this);
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (self_fld && UseIn().Key(i) == self_fld->OwnName) L->Active = false;
        if (auto* v = dynamic_cast<TViwData*>(L->Obj); v && v->ObjCreated()) L->Active = true;
        if (L->Obj && !L->Obj->ObjCreated()) L->Active = false;
        if (!L->Active || !L->Obj) continue;

        if (auto* P = dynamic_cast<TPrcData*>(L->Obj)) {
            if (P->Body != P->EmptyBody()) P->AssignEmptyBody(true);
            L->Active = false;
        }
        if (L->Active && dynamic_cast<TViwData*>(this)) {
            auto* f = dynamic_cast<TFldData*>(L->Obj);
            if (f && f->Computed()) {
                f->DropDependDef();
                L->Active = false;
            }
        }
        if (L->Active) {
            if (auto* V = dynamic_cast<TViwData*>(L->Obj)) {
                V->DropDependDef();
                V->SetObjCreated(false);
                L->Active = false;
            }
        }
        if (L->Active) {
            if (auto* T = dynamic_cast<TTrgData*>(L->Obj)) {
                if (T->Body != T->EmptyBody()) {
                    T->Body = T->EmptyBody();
                    AddStatement(T->AlterDef(), stTrigger, T->ObjName, dboTrigger, odbEmpty);
                }
                L->Active = false;
            }
        }
        if (L->Active && dynamic_cast<TGntData*>(L->Obj)) {
            L->Obj->SetObjCreated(false);
            L->Active = false;
        }
    }
    if (auto* P = dynamic_cast<TPrcData*>(this)) {
        if (P->Body != P->EmptyBody()) {
            P->Body = P->EmptyBody();
            for (auto& e : UseOf()) e.Obj->Active = false;
        }
        for (int i = 0; i < UseIn().Count(); ++i) {
            TDependObj* L = UseIn()[i];
            if (L->Active && L->Obj && L->Obj->ObjCreated() && !dynamic_cast<TFldData*>(L->Obj)) {
                L->Obj->DropDependDef();
                L->Active = false;
            }
        }
    }
}

}  // namespace dbc
