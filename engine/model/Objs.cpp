#include "engine/model/Objs.h"

#include <algorithm>

#include "engine/core/Settings.h"
#include "engine/core/TextHelpers.h"
#include "engine/exec/CustomSQLExec.h"
#include "engine/extract/CustomExtract.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/FldData.h"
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
#include "engine/model/DBStructure.h"

namespace dbc {

TCustomObjs::TCustomObjs()
    : Sch(true, true), Dmn(true, true), Udf(true, true), Trg(true, true), Prc(true, true), Tbl(true, true),
      Exc(true, true), Gnr(true, true), Idx(true, true), Viw(true, true), Rol(true, true), Gnt(true, true),
      Ctr(true, true), Prk(true, true), Frk(true, true), Unq(true, true), Chk(true, true), Ref(true, true),
      Cdf(true, true), Rul(true, true), Def(true, true), Pkg(true, true), Pbl(true, true), Opr(true, true),
      Opc(true, true), Cnv(true, true), Evt(true, true) {
    fConnectionOptions.UserName = AdminUserName();
    fConnectionOptions.Password = AdminPassword();
}

TCustomObjs::~TCustomObjs() {
    SetLinkedObjs(nullptr);
    TermString.clear();
    fConnectionOptions.UserName.clear();
    fConnectionOptions.Password.clear();
    // The objects go first: their links point at each other, and nothing may
    // reach this collection while they do.
    for (TObjList* l : KindLists()) l->Clear();
}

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
                        &Viw, &Rol, &Gnt, &Rul, &Def, &Pkg, &Pbl})
        l->SetCaseSensitive(caseSensitive);
}

std::vector<TObjList*> TCustomObjs::KindLists() {
    return {&Sch, &Dmn, &Tbl, &Prc, &Trg, &Gnr, &Exc, &Udf, &Viw, &Idx, &Rol, &Gnt, &Ctr, &Pkg,
            &Def, &Rul, &Pbl, &Opr, &Opc, &Cnv, &Evt};
}

int TCustomObjs::ODSMajorVersionOfTarget() const {
    if (fCompareRole == crTargetRole) return fIBServerOptions.IBDatabaseOptions.ODSMajorVersion;
    if (fLinkedObjs && fLinkedObjs->fCompareRole == crTargetRole)
        return fLinkedObjs->fIBServerOptions.IBDatabaseOptions.ODSMajorVersion;
    return 0;
}

std::string TCustomObjs::db_prefix() const { return fDBStructure ? fDBStructure->db_prefix() : std::string(); }

std::string TCustomObjs::DbConnectStr() const {
    if (fDatabaseType != dbInterBase) return "";
    return fIBServerOptions.ConnectDatabaseDef(fConnectionOptions);
}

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

TDbObj* TCustomObjs::AddObj(std::unique_ptr<TDbObj>& aObj, bool FreeNotAdded) {
    if (!aObj) return nullptr;
    auto reject = [&]() -> TDbObj* {
        if (FreeNotAdded) aObj.reset();
        return nullptr;
    };
    bool accept = true;
    TCustomExtract* extractor = fDBStructure ? fDBStructure->Extractor() : nullptr;
    if (extractor) accept = extractor->AcceptObjName(aObj->ObjName, aObj->ObjType());
    if (OnAccept_Obj) OnAccept_Obj(this, aObj.get(), accept);
    if (!accept) return reject();
    if (fDatabaseType == dbInterBase && fIBServerOptions.IBCompareOptions.IgnoreIBEObjects &&
        StartsStr("IBE$", aObj->ObjName))
        return reject();

    TDbObj* o = aObj.get();
    TObjList* list = nullptr;
    if (dynamic_cast<TUdfData*>(o)) list = &Udf;
    else if (dynamic_cast<TDmnData*>(o)) list = &Dmn;
    else if (dynamic_cast<TTblData*>(o)) list = &Tbl;
    else if (dynamic_cast<TViwData*>(o)) list = &Viw;
    else if (dynamic_cast<TPrcData*>(o)) list = &Prc;
    else if (dynamic_cast<TTrgData*>(o)) list = &Trg;
    else if (dynamic_cast<TIdxData*>(o)) list = &Idx;
    else if (dynamic_cast<TGnrData*>(o)) list = &Gnr;
    else if (dynamic_cast<TCtrData*>(o)) list = &Ctr;
    else if (dynamic_cast<TExcData*>(o)) list = &Exc;
    else if (dynamic_cast<TGntData*>(o)) list = &Gnt;
    else if (dynamic_cast<TPkgData*>(o)) list = &Pkg;
    else if (dynamic_cast<TRolData*>(o)) list = &Rol;
    if (!list) {
        if (extractor) extractor->DoErrorMessage("Unknown DbObject to add (" + o->ClassName() + ")");
        return reject();
    }
    auto* unnamed = dynamic_cast<TCtrData*>(o);
    if (unnamed && !unnamed->ObjName.empty()) unnamed = nullptr;
    while (list->Add(o->ObjKeyDef(), aObj) < 0) {
        if (!unnamed) return reject();
        ++unnamed->KeyOccurrence;
    }
    return o;
}

TGntData* TCustomObjs::AddGrant(std::unique_ptr<TGntData>& gntData) {
    if (!gntData) return nullptr;
    TGntData* N = gntData.get();
    for (auto& e : Gnt) {
        auto* G = static_cast<TGntData*>(e.Obj.get());
        if (G->GntObjName != N->GntObjName || G->User != N->User || G->Option != N->Option) continue;
        if (G->Flds.empty() && N->Flds.empty()) {
            G->Privilege += N->Privilege;
            return nullptr;
        }
        if (G->Privilege == N->Privilege && !G->Flds.empty() && !N->Flds.empty()) {
            for (const std::string& f : N->Flds)
                if (std::find(G->Flds.begin(), G->Flds.end(), f) == G->Flds.end()) G->Flds.push_back(f);
            return nullptr;
        }
    }
    std::unique_ptr<TDbObj> asObj(gntData.release());
    int ix = Gnt.Add(N->ObjKeyDef(), asObj);
    if (ix < 0) {
        // Same statement text already listed: hand the grant back to the caller.
        gntData.reset(static_cast<TGntData*>(asObj.release()));
        return nullptr;
    }
    return N;
}

void TCustomObjs::SortGrants() {
    Gnt.SetSorted(false);
    for (int i = 0; i < Gnt.Count(); ++i) Gnt.SetKey(i, Gnt[i]->ObjKeyDef());
    Gnt.SetSorted(true);
}

void TCustomObjs::LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, std::string FldName, int aPosX, int aPosY) {
    if (!d1Obj || !d2Obj) return;
    if (!FldName.empty()) {
        if (auto* t = dynamic_cast<TTblData*>(d2Obj)) {
            if (TFldData* f = t->FieldByName(FldName)) {
                d2Obj = f;
                FldName.clear();
            }
        } else if (auto* v = dynamic_cast<TViwData*>(d2Obj)) {
            if (TFldData* f = v->FieldByName(FldName)) {
                d2Obj = f;
                FldName.clear();
            }
        } else if (auto* t1 = dynamic_cast<TTblData*>(d1Obj);
                   t1 && (dynamic_cast<TCtrData*>(d2Obj) || dynamic_cast<TDmnData*>(d2Obj))) {
            LinkDepend(d1Obj, d2Obj, "", aPosX, aPosY);
            if (TFldData* f = t1->FieldByName(FldName)) {
                d1Obj = f;
                FldName.clear();
            }
        } else if (dynamic_cast<TPrcData*>(d2Obj)) {
            FldName.clear();
        }
    }
    for (auto& e : d1Obj->UseOf())
        if (e.Obj->Obj == d2Obj && e.Obj->ObjField == FldName) return;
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

void TCustomObjs::RemoveDepend(TDbObj* aObj) {
    auto strip = [aObj](TDbObj* o) {
        for (TDependList* l : {&o->UseOf(), &o->UseIn()})
            for (int i = l->Count() - 1; i >= 0; --i)
                if ((*l)[i]->Obj == aObj) l->Delete(i);
    };
    for (TObjList* list : {&Dmn, &Udf, &Viw, &Tbl, &Prc, &Trg, &Ctr, &Exc, &Gnr, &Idx}) {
        for (auto& e : *list) {
            strip(e.Obj.get());
            if (auto* t = dynamic_cast<TTblData*>(e.Obj.get()))
                for (auto& f : t->Flds) strip(f.Obj.get());
        }
    }
}

void TCustomObjs::Clear() {
    MetaData.clear();
    for (TObjList* l : KindLists()) l->Clear();
    for (TObjList* l : {&Prk, &Frk, &Unq, &Chk, &Ref, &Cdf}) l->Clear();
    fIBServerOptions.IBDatabaseOptions.Clear();
    TermString = ";";
    ExtractFrom = efUnknown;
    CurrentSchema.clear();
    CurrentSchemaPath.clear();
    DBDescription.clear();
}

template <class T>
static T* FindIn(const TObjList& list, const std::string& name) {
    return static_cast<T*>(list.Find(name));
}

TDmnData* TCustomObjs::GetDomain(const std::string& n) const { return FindIn<TDmnData>(Dmn, n); }
TTblData* TCustomObjs::GetTable(const std::string& n) const { return FindIn<TTblData>(Tbl, n); }
TViwData* TCustomObjs::GetView(const std::string& n) const { return FindIn<TViwData>(Viw, n); }
TPrcData* TCustomObjs::GetProcedure(const std::string& n) const { return FindIn<TPrcData>(Prc, n); }
TTrgData* TCustomObjs::GetTrigger(const std::string& n) const { return FindIn<TTrgData>(Trg, n); }
TGnrData* TCustomObjs::GetGenerator(const std::string& n) const { return FindIn<TGnrData>(Gnr, n); }
TIdxData* TCustomObjs::GetIndex(const std::string& n) const { return FindIn<TIdxData>(Idx, n); }
TExcData* TCustomObjs::GetException(const std::string& n) const { return FindIn<TExcData>(Exc, n); }
TUdfData* TCustomObjs::GetFunction(const std::string& n) const { return FindIn<TUdfData>(Udf, n); }
TPkgData* TCustomObjs::GetPackage(const std::string& n) const { return FindIn<TPkgData>(Pkg, n); }
TCtrData* TCustomObjs::GetConstraint(const std::string& n) const { return FindIn<TCtrData>(Ctr, n); }

TFldData* TCustomObjs::GetTableField(const std::string& aTable, const std::string& aField) const {
    TTblData* t = GetTable(aTable);
    return t ? t->FieldByName(aField) : nullptr;
}

TFldData* TCustomObjs::GetViewField(const std::string& aView, const std::string& aField) const {
    TViwData* v = GetView(aView);
    return v ? v->FieldByName(aField) : nullptr;
}

TFldData* TCustomObjs::GetProcParam(const std::string& aProc, const std::string& aParam) const {
    TPrcData* p = GetProcedure(aProc);
    if (!p) return nullptr;
    if (TFldData* f = p->Params.Find(aParam)) return f;
    return p->Returns.Find(aParam);
}

static TRolData* FindRole(const TObjList& list, const std::string& name, TUserType type) {
    for (const auto& e : list) {
        auto* r = static_cast<TRolData*>(e.Obj.get());
        if (r->ObjName == name && r->UserType == type) return r;
    }
    return nullptr;
}

TRolData* TCustomObjs::GetRole(const std::string& n) const { return FindRole(Rol, n, usrRol); }
TRolData* TCustomObjs::GetLogin(const std::string& n) const { return FindRole(Rol, n, usrLgn); }
TRolData* TCustomObjs::GetUser(const std::string& n) const { return FindRole(Rol, n, usrUsr); }

TObjs::~TObjs() { Clear(); }

void TObjs::Clear() {
    // The kind lists own their objects: emptying them frees the objects.
    TCustomObjs::Clear();
}

void TObjs::SetSourceDefinition() {
    for (TObjList* l : {&Viw, &Prc, &Trg})
        for (auto& e : *l) {
            e.Obj->SourceDefinition = e.Obj->Def();
            e.Obj->CurrentDefinition = e.Obj->SourceDefinition;
        }
}

}  // namespace dbc
