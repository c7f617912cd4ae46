/*
 * Keeps the objects of one database in a list per kind and the dependency links between them, and
 * pairs the collection with its counterpart in a comparison. An object enters through AddObj,
 * which filters it, picks its list by kind and resolves key clashes, or through AddMerged, which
 * first offers it to the entries already listed. LinkDepend then records each dependency on both
 * ends, so an object's links have to be stripped with RemoveDepend before that object goes away
 * alone. Clear empties the lists for reuse but keeps the connection, database type, role and
 * partner.
 */
#include "engine/model/Objs.h"

#include <algorithm>

#include "engine/core/IbReservedWords.h"
#include "engine/core/Settings.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/DBStructure.h"
#include "engine/model/ScriptHolder.h"
#include "engine/model/StructureExtractor.h"

namespace dbc {

TCustomObjs::TCustomObjs()
    : Sch(true, true), Dmn(true, true), Udf(true, true), Trg(true, true), Prc(true, true), Tbl(true, true),
      Exc(true, true), Gnr(true, true), Idx(true, true), Viw(true, true), Rol(true, true), Gnt(true, true),
      Ctr(true, true), Prk(true, true), Frk(true, true), Unq(true, true), Chk(true, true), Ref(true, true),
      Cdf(true, true), Rul(true, true), Def(true, true), Pkg(true, true), Pbl(true, true), Opr(true, true),
      Opc(true, true), Cnv(true, true), Evt(true, true), Dbs(true, true) {
    fConnectionOptions.UserName = AdminUserName();
    fConnectionOptions.Password = AdminPassword();
}

TCustomObjs::~TCustomObjs() {
    // Unlinks first, so the partner is not left pointing at a collection that is being destroyed.
    SetLinkedObjs(nullptr);
    TermString.clear();
    fConnectionOptions.UserName.clear();
    fConnectionOptions.Password.clear();
    // The objects go first: their links point at each other, and nothing may
    // reach this collection while they do.
    for (TObjList* l : KindLists()) l->Clear();
}

// Keeps the link mutual. With A and B paired and C free, A.SetLinkedObjs(C) stores C in A, clears
// B's pointer, then calls C, which stores A and stops because A already points to it. Storing the
// pointer before the nested call is what ends the recursion.
void TCustomObjs::SetLinkedObjs(TCustomObjs* other) {
    if (fLinkedObjs == other) return;
    TCustomObjs* old = fLinkedObjs;
    fLinkedObjs = other;
    if (old && old->fLinkedObjs == this) old->fLinkedObjs = nullptr;
    if (other && other->fLinkedObjs != this) {
        other->SetLinkedObjs(this);
    }
}

void TCustomObjs::SetDatabaseType(TDatabaseType t) {
    fDatabaseType = t;
    bool caseSensitive = !(t == dbSybaseASA || t == dbMSSQL || t == dbSybaseASE);
    for (TObjList* l : {&Dmn, &Udf, &Trg, &Prc, &Tbl, &Exc, &Gnr, &Idx, &Ctr, &Prk, &Frk, &Unq, &Chk, &Ref, &Cdf,
                        &Viw, &Rol, &Gnt, &Rul, &Def, &Pkg, &Pbl, &Col})
        l->SetCaseSensitive(caseSensitive);
}

// Prk, Frk, Unq, Chk, Ref and Cdf are not among these, so code that must reach them has to name
// them itself, as Clear does.
std::vector<TObjList*> TCustomObjs::KindLists() {
    return {&Sch, &Dmn, &Tbl, &Prc, &Trg, &Gnr, &Exc, &Udf, &Viw, &Idx, &Rol, &Gnt, &Ctr, &Pkg,
            &Def, &Rul, &Pbl, &Opr, &Opc, &Cnv, &Evt, &Dbs, &Col};
}

// Works from either side of the comparison; 0 means that neither this collection nor its partner
// has the target role.
int TCustomObjs::ODSMajorVersionOfTarget() const {
    if (fCompareRole == crTargetRole) return fIBServerOptions.IBDatabaseOptions.ODSMajorVersion;
    if (fLinkedObjs && fLinkedObjs->fCompareRole == crTargetRole)
        return fLinkedObjs->fIBServerOptions.IBDatabaseOptions.ODSMajorVersion;
    return 0;
}

std::string TCustomObjs::CharSetDefaultDef(const std::string& charSet, const std::string& collation) const {
    auto q = [&](const std::string& ident) {
        return IbQuoteIdent(ident, fIBServerOptions.SQLDialect, fIBServerOptions.SQLServerVersion);
    };
    return "ALTER CHARACTER SET " + q(charSet) + " SET DEFAULT COLLATION " + q(collation);
}

std::string TCustomObjs::db_prefix() const { return fDBStructure ? fDBStructure->db_prefix() : std::string(); }

std::string TCustomObjs::DbConnectStr() const {
    if (fDatabaseType != dbInterBase) return "";
    return fIBServerOptions.ConnectDatabaseDef(fConnectionOptions);
}

// Only the first handler found gets the line: the collection's own, then the extractor's, then the
// script holder's. The sender is this collection in each case.
void TCustomObjs::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) {
        OnLogNextLine(this, text);
        return;
    }
    if (fDBStructure && fDBStructure->Extractor() && fDBStructure->Extractor()->OnLogNextLine) {
        fDBStructure->Extractor()->OnLogNextLine(this, text);
        return;
    }
    if (fSQLExec && fSQLExec->OnLogNextLine) fSQLExec->OnLogNextLine(this, text);
}

// On success the list owns the object, and the raw pointer returned stays valid only as long as
// the list keeps it.
TDbObj* TCustomObjs::AddObj(std::unique_ptr<TDbObj>& aObj, bool FreeNotAdded) {
    if (!aObj) return nullptr;
    auto reject = [&]() -> TDbObj* {
        if (FreeNotAdded) aObj.reset();
        return nullptr;
    };
    bool accept = true;
    TStructureExtractor* extractor = fDBStructure ? fDBStructure->Extractor() : nullptr;
    if (extractor) accept = extractor->AcceptObjName(aObj->ObjName, aObj->ObjType());
    // Runs even when the extractor has refused the name, and is handed that verdict.
    if (OnAccept_Obj) OnAccept_Obj(this, aObj.get(), accept);
    if (!accept) return reject();
    // Tested after both filters, so neither of them can let such an object in while the option is
    // set.
    if (fDatabaseType == dbInterBase && fIBServerOptions.IBCompareOptions.IgnoreIBEObjects &&
        StartsStr("IBE$", aObj->ObjName))
        return reject();

    TDbObj* o = aObj.get();
    TObjList* list = ListOf(o->CollectionKind());
    if (!list) {
        if (extractor) extractor->DoErrorMessage("Unknown DbObject to add (" + o->ClassName() + ")");
        return reject();
    }
    // An unnamed object that says what another one of its list already says
    // is kept as a further copy under its own key (the object counts them).
    while (list->Add(o->ObjKeyDef(), aObj) < 0) {
        if (!o->ObjName.empty() || !o->NextKeyOccurrence()) return reject();
    }
    return o;
}

TObjList* TCustomObjs::ListOf(TDbObject kind) {
    switch (kind) {
        case dboFunction: return &Udf;
        case dboDomain: return &Dmn;
        case dboTable: return &Tbl;
        case dboView: return &Viw;
        case dboProcedure: return &Prc;
        case dboTrigger: return &Trg;
        case dboIndex: return &Idx;
        case dboGenerator: return &Gnr;
        case dboConstraint: return &Ctr;
        case dboException: return &Exc;
        case dboGrant: return &Gnt;
        case dboDefault: return &Def;
        case dboRule: return &Rul;
        case dboPackage: return &Pkg;
        case dboRole: return &Rol;
        case dboPublication: return &Pbl;
        case dboSchema: return &Sch;
        case dboOperator: return &Opr;
        case dboOperatorClass: return &Opc;
        case dboConversion: return &Cnv;
        case dboEvent: return &Evt;
        case dboDatabase: return &Dbs;
        case dboCollation: return &Col;
        default: return nullptr;
    }
}

// False covers a merge, a key already taken and a null object alike; the caller cannot tell them
// apart by the result. The first entry that accepts the merge ends the search.
bool TCustomObjs::AddMerged(TObjList& list, std::unique_ptr<TDbObj>& obj) {
    if (!obj) return false;
    for (auto& e : list)
        if (e.Obj->MergeFrom(*obj)) return false;
    // Same statement text already listed: the object stays with the caller.
    const std::string key = obj->ObjKeyDef();
    return list.Add(key, obj) >= 0;
}

void TCustomObjs::SortGrants() {
    // Keys are rebuilt from the current definitions with sorting off, so that the index loop does
    // not depend on an order the changing keys decide.
    Gnt.SetSorted(false);
    for (int i = 0; i < Gnt.Count(); ++i) Gnt.SetKey(i, Gnt[i]->ObjKeyDef());
    Gnt.SetSorted(true);
}

// Makes d1Obj a user of d2Obj. A field name narrows the link to a column: of the used table or
// view, or of d1Obj when a table uses a constraint or domain. For a procedure the name is dropped
// and the link goes to the whole procedure.
void TCustomObjs::LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, std::string FldName, int aPosX, int aPosY) {
    if (!d1Obj || !d2Obj) return;
    if (!FldName.empty()) {
        const TDbObject used = d2Obj->CollectionKind();
        if (used == dboTable || used == dboView) {
            if (TDbObj* f = d2Obj->FindField(FldName)) {
                d2Obj = f;
                FldName.clear();
            }
        } else if (d1Obj->CollectionKind() == dboTable && (used == dboConstraint || used == dboDomain)) {
            // The table itself gets its link first; the column found below then gets one of its
            // own.
            LinkDepend(d1Obj, d2Obj, "", aPosX, aPosY);
            if (TDbObj* f = d1Obj->FindField(FldName)) {
                d1Obj = f;
                FldName.clear();
            }
        } else if (used == dboProcedure) {
            FldName.clear();
        }
    }
    // Checking one side is enough, as both entries are added together below. A repeated call
    // leaves the first positions in place.
    for (auto& e : d1Obj->UseOf())
        if (e.Obj->Obj == d2Obj && e.Obj->ObjField == FldName) return;
    // A name still set here matched no column, and no link is made for it.
    if (!FldName.empty()) return;

    auto use = std::make_unique<TDependObj>(this);
    use->Obj = d2Obj;
    use->SetLinkType(d2Obj->ObjType());
    use->ObjName = d2Obj->ObjName;
    use->PosX = aPosX;
    use->PosY = aPosY;
    d1Obj->UseOf().Add(d2Obj->ObjName, std::move(use));

    auto usedBy = std::make_unique<TDependObj>(this);
    usedBy->Obj = d1Obj;
    usedBy->SetLinkType(d1Obj->ObjType());
    usedBy->ObjName = d1Obj->ObjName;
    usedBy->PosX = aPosX;
    usedBy->PosY = aPosY;
    d2Obj->UseIn().Add(d1Obj->ObjName, std::move(usedBy));
}

// Removes links to aObj from the other objects; aObj itself stays in its list.
void TCustomObjs::RemoveDepend(TDbObj* aObj) {
    auto strip = [aObj](TDbObj* o) {
        // Runs backwards because a deletion shifts the later entries down.
        for (TDependList* l : {&o->UseOf(), &o->UseIn()})
            for (int i = l->Count() - 1; i >= 0; --i)
                if ((*l)[i]->Obj == aObj) l->Delete(i);
    };
    for (TObjList* list : {&Dmn, &Udf, &Viw, &Tbl, &Prc, &Trg, &Ctr, &Exc, &Gnr, &Idx}) {
        for (auto& e : *list) {
            TDbObj* o = e.Obj.get();
            strip(o);
            // LinkDepend can attach links to a table's columns, which are not entries of the lists
            // walked here.
            if (list == &Tbl)
                for (int i = 0; i < o->FieldCount(); ++i)
                    if (TDbObj* f = o->FieldAt(i)) strip(f);
        }
    }
}

void TCustomObjs::Clear() {
    MetaData.clear();
    for (TObjList* l : KindLists()) l->Clear();
    for (TObjList* l : {&Prk, &Frk, &Unq, &Chk, &Ref, &Cdf}) l->Clear();
    CharSetDefaults.clear();
    fIBServerOptions.IBDatabaseOptions.Clear();
    TermString = ";";
    ExtractFrom = efUnknown;
    CurrentSchema.clear();
    CurrentSchemaPath.clear();
    DBDescription.clear();
}

// Inside a destructor this call resolves to TObjs::Clear, not to an override in a derived class.
// It runs before the base destructor unlinks the partner.
TObjs::~TObjs() { Clear(); }

void TObjs::Clear() {
    // The kind lists own their objects: emptying them frees the objects.
    TCustomObjs::Clear();
}

// Takes the present definition of views, procedures, triggers and functions as the baseline, so
// both texts start out equal. Call it once the lists are filled; objects added later are not
// covered.
void TObjs::SetSourceDefinition() {
    for (TObjList* l : {&Viw, &Prc, &Trg, &Udf})
        for (auto& e : *l) {
            e.Obj->SourceDefinition = e.Obj->Def();
            e.Obj->CurrentDefinition = e.Obj->SourceDefinition;
        }
}

}  // namespace dbc
