#pragma once
// TDbObj: the base of every database object the engine models, with its
// identity, texts, dependency links and the create and drop walks that put
// statements into the update script in a dependency-safe order.
// TDependObj: one dependency link record.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/NamedList.h"
#include "engine/core/Options.h"
#include "engine/core/Types.h"

namespace dbc {

class TCustomObjs;
class TCustomSQLExec;
class TDependObj;

using TDependList = TNamedList<TDependObj>;  // insertion order, owns the links

class TDbObj : public TObject {
public:
    explicit TDbObj(TCustomObjs* aObjs);
    ~TDbObj() override;
    TDbObj(const TDbObj&) = delete;
    TDbObj& operator=(const TDbObj&) = delete;
    std::string ClassName() const override { return "TDbObj"; }

    // Identity and texts. Names are stored unquoted, as the system tables give them.
    std::string ObjName;
    std::string Schema;  // always empty for InterBase/Firebird
    std::string Description;
    std::string Body;
    std::string SourceDefinition;
    std::string CurrentDefinition;
    std::string SysName;
    int ObjID = 0;
    std::string Text;
    int Line = 0;
    std::string OwnUser;
    std::string SchemaPath;
    bool MsQuotedIdent = false;
    bool MsAnsiNulls = false;
    // Excluded objects take no part in the comparison. Nothing in the updater sets it.
    bool CompExclude = false;
    int ImageIndex = -1;
    // Rule lists of other components; nothing in the updater fills them.
    std::vector<std::unique_ptr<TObject>> CompRules;
    std::vector<std::unique_ptr<TObject>> PumpRules;

    TDbObject ObjType() const { return fObjType; }
    TCustomObjs* Objs() const { return fObjs; }
    void SetObjs(TCustomObjs* aObjs) { fObjs = aObjs; }

    // The counterpart in the other structure, set both ways by the comparer.
    TDbObj* RefObj() const { return fRefObj; }
    void SetRefObj(TDbObj* aObj) { fRefObj = aObj; }

    bool ObjCreated() const { return GetObjCreated(); }
    // Also writes the counterpart's flag, so both sides always agree.
    void SetObjCreated(bool v) { WriteObjCreated(v); }

    TDependList& UseIn() { return fUseIn; }  // objects that use this one
    TDependList& UseOf() { return fUseOf; }  // objects this one uses
    const TDependList& UseIn() const { return fUseIn; }
    const TDependList& UseOf() const { return fUseOf; }

    // Values read from the owning collection.
    TDatabaseType DatabaseType() const;
    const TIBServerOptions* IBserverOptions() const;
    TCmpObjSetType CompareObjects() const;
    TCustomSQLExec* SQLExec() const;
    std::string db_prefix() const;
    TUpdateDescriptionType UpdateDescriptionMode() const;

    std::string ShortObjName() const;
    std::string RefObjName() const;
    std::string ObjFullName() const { return QuoteIdent(ObjName); }
    // Def written with the collection's dialect switched to 1 for the moment, so
    // that no identifier is quoted: the key of objects paired by definition.
    std::string UnquotedDef() const;
    std::string Caption() const { return GetCaption(); }

    bool UseInActive() const;  // some created dependant is still present
    bool UseOfActive() const;  // something this object needs is missing

    // Virtual operations, in the engine's slot order.
    virtual bool GetObjCreated() const { return fObjCreated; }
    virtual void WriteObjCreated(bool v);
    virtual std::string GetCaption() const;
    virtual int GetImageIndex() const { return ImageIndex; }
    virtual std::string ObjKeyDef() const { return ShortObjName(); }
    virtual std::string Def() const { return ""; }
    virtual std::string CompareDef() const { return Def(); }
    virtual void CreateDependDef();
    virtual void DropDependDef();
    virtual void DoBeforeDrop();
    virtual void DoAfterDrop();
    virtual void DoBeforeCreate();
    virtual void DoAfterCreate();
    virtual std::string CreateDef();
    virtual std::string DropDef() const;
    virtual std::string AlterDef() const { return "/* Alter <...> */"; }
    virtual std::string SourceDef() const;
    virtual std::string GenComment(const std::string& text) const { return "/* " + text + " */"; }
    virtual std::string QuoteIdent(const std::string& ident) const;
    virtual std::string DescriptionDef() const;

protected:
    void SetObjType(TDbObject t) { fObjType = t; }
    // Marks an object whose create or drop walk is under way, so that a cycle of
    // links (a view and a computed column reading each other's tables) ends
    // instead of walking round for ever.
    class TWalkGuard {
    public:
        explicit TWalkGuard(bool& flag) : fFlag(flag), fEntered(!flag) { fFlag = true; }
        ~TWalkGuard() {
            if (fEntered) fFlag = false;
        }
        bool Entered() const { return fEntered; }

    private:
        bool& fFlag;
        bool fEntered;
    };
    bool fCreating = false;
    bool fDropping = false;
    // Appends a statement to the script holder of the owning collection; does
    // nothing for an object outside a comparison.
    TStatement* AddStatement(const std::string& text, TStatType typ, const std::string& objName,
                             TDbObject objType, TDbOperation op, const std::string& ownName = "");
    void AddComment(const std::string& text);
    void AddReConnect();
    void AddDescription(TDbObj* obj);

    bool fObjCreated = true;

private:
    TDbObj* fRefObj = nullptr;
    TCustomObjs* fObjs;
    TDbObject fObjType = dboUnknown;
    TDependList fUseIn;
    TDependList fUseOf;
};

class TDependObj : public TDbObj {
public:
    explicit TDependObj(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboDepend); }
    std::string ClassName() const override { return "TDependObj"; }
    std::string GetCaption() const override;

    std::string ObjField;
    TDbObj* Obj = nullptr;  // not owned
    bool Active = true;
    bool Computed = false;
    TDbObj* tblObj = nullptr;
    TDbObj* viwObj = nullptr;
    int PosX = 0;
    int PosY = 0;
    // A link record carries the kind of the object it points to.
    void SetLinkType(TDbObject t) { SetObjType(t); }
};

}  // namespace dbc
