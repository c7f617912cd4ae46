#pragma once
// TCustomObjs / TObjs: every object of one database structure, in one sorted,
// owning, name-keyed list per kind, with the options of that database, the
// script holder that receives statements and the role in a comparison.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/NamedList.h"
#include "engine/core/Options.h"
#include "engine/core/Types.h"
#include "engine/model/DbObj.h"

namespace dbc {

class TCustomDBStructure;
class TScriptHolder;
class TDmnData;
class TTblData;
class TViwData;
class TPrcData;
class TTrgData;
class TGnrData;
class TIdxData;
class TExcData;
class TUdfData;
class TPkgData;
class TCtrData;
class TRolData;
class TGntData;
class TFldData;

using TObjList = TNamedList<TDbObj>;

class TCustomObjs : public TObject {
public:
    TCustomObjs();
    ~TCustomObjs() override;
    TCustomObjs(const TCustomObjs&) = delete;
    TCustomObjs& operator=(const TCustomObjs&) = delete;
    std::string ClassName() const override { return "TCustomObjs"; }

    TCustomDBStructure* DBStructure() const { return fDBStructure; }
    void SetDBStructure(TCustomDBStructure* s) { fDBStructure = s; }

    // The collection of the other structure in a comparison. Linking is kept
    // symmetric by the comparer; a collection that goes away unlinks itself.
    TCustomObjs* LinkedObjs() const { return fLinkedObjs; }
    void SetLinkedObjs(TCustomObjs* other);

    std::string TermString = ";";
    TCmpObjSetType CompareObjects = AllCmpObjTypes();
    TConnectionOptions& ConnectionOptions() { return fConnectionOptions; }
    const TConnectionOptions& ConnectionOptions() const { return fConnectionOptions; }
    TIBServerOptions& IBServerOptions() { return fIBServerOptions; }
    const TIBServerOptions& IBServerOptions() const { return fIBServerOptions; }

    TDatabaseType DatabaseType() const { return fDatabaseType; }
    void SetDatabaseType(TDatabaseType t);  // also sets the lists' case sensitivity
    TCompareRoleType CompareRole() const { return fCompareRole; }
    void SetCompareRole(TCompareRoleType r) { fCompareRole = r; }
    TScriptHolder* SQLExec() const { return fSQLExec; }
    void SetSQLExec(TScriptHolder* e) { fSQLExec = e; }

    TLogNextLineEvent OnLogNextLine;
    TIdentQuoteType IdentQuote = iqAutoQuote;
    TAccept_ObjEvent OnAccept_Obj;

    TObjList Sch, Dmn, Udf, Trg, Prc, Tbl, Exc, Gnr, Idx, Viw, Rol, Gnt, Ctr;
    TObjList Prk, Frk, Unq, Chk, Ref, Cdf, Rul, Def, Pkg, Pbl, Opr, Opc, Cnv, Evt;
    // The database itself, while it has a property set (at most one object).
    TObjList Dbs;
    TObjList Col;  // user-defined collations
    // Character set -> its default collation, for the sets whose default is
    // not the collation that bears the set's name (the server's own choice).
    std::map<std::string, std::string> CharSetDefaults;
    // The statement that makes `collation` the default of `charSet`.
    std::string CharSetDefaultDef(const std::string& charSet, const std::string& collation) const;
    std::vector<std::string> MetaData;
    std::string CurrentSchema;
    std::string CurrentSchemaPath;
    std::string DBDescription;
    TExtractFromType ExtractFrom = efUnknown;

    TCustomObjs* ObjsMaster() const { return fCompareRole == crMasterRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs; }
    TCustomObjs* ObjsTarget() const { return fCompareRole == crTargetRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs; }
    int ODSMajorVersionOfTarget() const;
    std::string db_prefix() const;
    std::string DbConnectStr() const;
    void DoLogNextLine(const std::string& text);

    // Adds the object under its key to the list of its kind and takes it; the
    // result is the object when it was added. A rejected object is freed when
    // FreeNotAdded is set, otherwise it stays with the caller.
    TDbObj* AddObj(std::unique_ptr<TDbObj>& aObj, bool FreeNotAdded);
    TDbObj* AddObj(std::unique_ptr<TDbObj>&& aObj) {
        std::unique_ptr<TDbObj> held(std::move(aObj));
        return AddObj(held, true);
    }
    // Merges a grant into an existing one of the same object, grantee and option
    // when it can; otherwise adds it. Returns the grant when it was added; when
    // it was merged, the caller keeps (and frees) it.
    template <class T = TGntData>
    T* AddGrant(std::unique_ptr<T>& gntData) {
        std::unique_ptr<TDbObj> obj(gntData.release());
        T* g = static_cast<T*>(obj.get());
        if (AddMerged(Gnt, obj)) return g;
        gntData.reset(static_cast<T*>(obj.release()));
        return nullptr;
    }
    // Adds the object to the list unless an entry takes it in (MergeFrom) or
    // holds its key; true when it was added, otherwise it stays with the caller.
    bool AddMerged(TObjList& list, std::unique_ptr<TDbObj>& obj);
    void SortGrants();
    void LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, std::string FldName = "", int aPosX = -1, int aPosY = -1);
    void RemoveDepend(TDbObj* aObj);

    // Lookups by exact key (binary searches); fields and roles by scanning.
    // They are templates so that the collection needs no kind header: the
    // object is given its kind's type where the caller knows that kind.
    template <class T = TDmnData>
    T* GetDomain(const std::string& aDomain) const { return Lookup<T>(Dmn, aDomain); }
    template <class T = TTblData>
    T* GetTable(const std::string& aName) const { return Lookup<T>(Tbl, aName); }
    template <class T = TViwData>
    T* GetView(const std::string& aName) const { return Lookup<T>(Viw, aName); }
    template <class T = TPrcData>
    T* GetProcedure(const std::string& aName) const { return Lookup<T>(Prc, aName); }
    template <class T = TTrgData>
    T* GetTrigger(const std::string& aName) const { return Lookup<T>(Trg, aName); }
    template <class T = TGnrData>
    T* GetGenerator(const std::string& aName) const { return Lookup<T>(Gnr, aName); }
    template <class T = TIdxData>
    T* GetIndex(const std::string& aName) const { return Lookup<T>(Idx, aName); }
    template <class T = TExcData>
    T* GetException(const std::string& aName) const { return Lookup<T>(Exc, aName); }
    // External (TUdfData) and PSQL (TFncData) functions share the list: the
    // caller that needs one of them asks the object which it is.
    template <class T = TDbObj>
    T* GetFunction(const std::string& aName) const { return Lookup<T>(Udf, aName); }
    template <class T = TPkgData>
    T* GetPackage(const std::string& aName) const { return Lookup<T>(Pkg, aName); }
    template <class T = TCtrData>
    T* GetConstraint(const std::string& aName) const { return Lookup<T>(Ctr, aName); }
    template <class T = TFldData>
    T* GetTableField(const std::string& aTable, const std::string& aField) const {
        TDbObj* t = Tbl.Find(aTable);
        return t ? static_cast<T*>(t->FindField(aField)) : nullptr;
    }
    template <class T = TFldData>
    T* GetViewField(const std::string& aView, const std::string& aField) const {
        TDbObj* v = Viw.Find(aView);
        return v ? static_cast<T*>(v->FindField(aField)) : nullptr;
    }
    // The parameter among the procedure's inputs, else among its outputs.
    template <class P = TPrcData>
    auto GetProcParam(const std::string& aProc, const std::string& aParam) const {
        P* p = GetProcedure<P>(aProc);
        decltype(p->Params.Find(aParam)) f = nullptr;
        if (p && !(f = p->Params.Find(aParam))) f = p->Returns.Find(aParam);
        return f;
    }
    template <class T = TRolData>
    T* GetRole(const std::string& aName) const { return FindUser<T>(aName, usrRol); }
    template <class T = TRolData>
    T* GetLogin(const std::string& aName) const { return FindUser<T>(aName, usrLgn); }
    template <class T = TRolData>
    T* GetUser(const std::string& aName) const { return FindUser<T>(aName, usrUsr); }
    // The kind list an object of that collection kind is kept in, or null.
    TObjList* ListOf(TDbObject kind);

    // Every kind list in the pairing order of the comparer.
    std::vector<TObjList*> KindLists();

    virtual void Clear();
    virtual void SetSourceDefinition() {}
    virtual void ExtractMetadata() {}
    virtual void ExtractMetadata(std::vector<std::string>&) {}

private:
    template <class T>
    static T* Lookup(const TObjList& list, const std::string& name) {
        return static_cast<T*>(list.Find(name));
    }
    template <class T>
    T* FindUser(const std::string& name, TUserType type) const {
        for (const auto& e : Rol) {
            auto* r = static_cast<T*>(e.Obj.get());
            if (r->ObjName == name && r->UserType == type) return r;
        }
        return nullptr;
    }
    TCustomDBStructure* fDBStructure = nullptr;
    TCustomObjs* fLinkedObjs = nullptr;
    TConnectionOptions fConnectionOptions;
    TIBServerOptions fIBServerOptions;
    TDatabaseType fDatabaseType = dbAbstract;
    TCompareRoleType fCompareRole = crUnknownRole;
    TScriptHolder* fSQLExec = nullptr;
};

class TObjs : public TCustomObjs {
public:
    TObjs() = default;
    ~TObjs() override;
    std::string ClassName() const override { return "TObjs"; }

    bool MsQuotedIdent = false;
    bool MsAnsiNulls = false;
    TScriptOptions& ScriptOptions() { return fScriptOptions; }
    std::string MetadataSaveDir;
    // Per-object files of the last whole-structure export that could not be
    // written; the export itself goes on past them.
    int MetadataSaveErrors = 0;
    std::vector<std::string> MetadataSaveFailures;  // their paths and why
    // When set, names an object's files in MetadataSaveDir from the object
    // and its kind word: what comes before "body.sql" and "header.sql".
    // Unset: kind word, "_", name, "_".
    std::function<std::string(const TDbObj& obj, const std::string& kind)> MetadataFileBase;

    void Clear() override;
    void SetSourceDefinition() override;

    // The metadata script of the whole structure, in an order a server accepts:
    // into MetaData, or appended to `script`.
    void ExtractMetadata() override;
    void ExtractMetadata(std::vector<std::string>& script) override;
    // One table with the dependants `aTableObjs` selects (descriptions,
    // constraints, indices, triggers); a table found in no case is reported as
    // a comment in the script.
    void ExtractTable(std::vector<std::string>& aScript, const std::string& aTableName,
                      const TCmpObjSetType& aTableObjs, bool aScriptHeader);
    // Character set, dialect, CREATE DATABASE (never with a password) and the
    // server facts as a comment.
    void ExtractScriptHeader(std::vector<std::string>& aScript);

private:
    // The description statements of an object and of its described parts.
    void AddDescriptions(std::vector<std::string>& aScript, const TDbObj& obj) const;
    void SaveObjectFiles(const TDbObj& obj);
    TScriptOptions fScriptOptions;
};

}  // namespace dbc
