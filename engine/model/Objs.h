#pragma once
// TCustomObjs / TObjs: every object of one database structure, in one sorted,
// owning, name-keyed list per kind, with the options of that database, the
// script holder that receives statements and the role in a comparison.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/NamedList.h"
#include "engine/core/Options.h"
#include "engine/core/Types.h"
#include "engine/model/DbObj.h"

namespace dbc {

class TCustomDBStructure;
class TCustomSQLExec;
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
    TCustomSQLExec* SQLExec() const { return fSQLExec; }
    void SetSQLExec(TCustomSQLExec* e) { fSQLExec = e; }

    TLogNextLineEvent OnLogNextLine;
    TIdentQuoteType IdentQuote = iqAutoQuote;
    TAccept_ObjEvent OnAccept_Obj;

    TObjList Sch, Dmn, Udf, Trg, Prc, Tbl, Exc, Gnr, Idx, Viw, Rol, Gnt, Ctr;
    TObjList Prk, Frk, Unq, Chk, Ref, Cdf, Rul, Def, Pkg, Pbl, Opr, Opc, Cnv, Evt;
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
    TGntData* AddGrant(std::unique_ptr<TGntData>& gntData);
    void SortGrants();
    void LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, std::string FldName = "", int aPosX = -1, int aPosY = -1);
    void RemoveDepend(TDbObj* aObj);

    // Lookups by exact key (binary searches); fields and roles by scanning.
    TDmnData* GetDomain(const std::string& aDomain) const;
    TTblData* GetTable(const std::string& aName) const;
    TViwData* GetView(const std::string& aName) const;
    TPrcData* GetProcedure(const std::string& aName) const;
    TTrgData* GetTrigger(const std::string& aName) const;
    TGnrData* GetGenerator(const std::string& aName) const;
    TIdxData* GetIndex(const std::string& aName) const;
    TExcData* GetException(const std::string& aName) const;
    TUdfData* GetFunction(const std::string& aName) const;
    TPkgData* GetPackage(const std::string& aName) const;
    TCtrData* GetConstraint(const std::string& aName) const;
    TFldData* GetTableField(const std::string& aTable, const std::string& aField) const;
    TFldData* GetViewField(const std::string& aView, const std::string& aField) const;
    TFldData* GetProcParam(const std::string& aProc, const std::string& aParam) const;
    TRolData* GetRole(const std::string& aName) const;
    TRolData* GetLogin(const std::string& aName) const;
    TRolData* GetUser(const std::string& aName) const;

    // Every kind list in the pairing order of the comparer.
    std::vector<TObjList*> KindLists();

    virtual void Clear();
    virtual void SetSourceDefinition() {}
    virtual void ExtractMetadata() {}
    virtual void ExtractMetadata(std::vector<std::string>&) {}

private:
    TCustomDBStructure* fDBStructure = nullptr;
    TCustomObjs* fLinkedObjs = nullptr;
    TConnectionOptions fConnectionOptions;
    TIBServerOptions fIBServerOptions;
    TDatabaseType fDatabaseType = dbAbstract;
    TCompareRoleType fCompareRole = crUnknownRole;
    TCustomSQLExec* fSQLExec = nullptr;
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


    void Clear() override;
    void SetSourceDefinition() override;

private:
    TScriptOptions fScriptOptions;
};

}  // namespace dbc
