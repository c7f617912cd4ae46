#pragma once
// TDbObj: the base of every database object the engine models, with its
// identity, texts, dependency links and the create and drop walks that put
// statements into the update script in a dependency-safe order.
// TDependObj: one dependency link record.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/NamedList.h"
#include "engine/core/Options.h"
#include "engine/core/SharedText.h"
#include "engine/core/SparseText.h"
#include "engine/core/Types.h"
#include "platform/rtl/Classes.h"

namespace dbc {

class TCustomObjs;
class TDependObj;
class TScriptHolder;
class TStatement;

using TDependList = TNamedList<TDependObj>;  // insertion order, owns the links

class TDbObj : public TObject {
public:
    explicit TDbObj(TCustomObjs* aObjs);
    ~TDbObj() override;
    TDbObj(const TDbObj&) = delete;
    TDbObj& operator=(const TDbObj&) = delete;
    std::string ClassName() const override { return "TDbObj"; }

    // Identity and texts. Names are stored unquoted, as the system tables give them.
    TSharedText ObjName;
    TSparseText Schema;  // always empty for InterBase/Firebird
    TSparseText Description;
    TSparseText Body;
    // Whose rights a routine, package, trigger or table runs with (Firebird
    // 4): "DEFINER", "INVOKER", or empty for the database's default.
    TSparseText SqlSecurity;
    TSparseText SourceDefinition;
    TSparseText CurrentDefinition;
    std::string SysName;
    TSparseText Text;
    TSparseText OwnUser;
    TSparseText SchemaPath;
    // Rule lists of other components. Nothing in the updater fills them, and
    // every object of a structure would carry two empty vectors: a list is
    // made when a rule is first added.
    using TRuleList = std::vector<std::unique_ptr<TObject>>;
    std::unique_ptr<TRuleList> CompRules;
    std::unique_ptr<TRuleList> PumpRules;
    // The narrow members last, with the flags below and the kind: gaps between
    // mixed sizes cost every object of a structure.
    int ObjID = 0;
    int Line = 0;
    int ImageIndex = -1;
    bool MsQuotedIdent = false;
    bool MsAnsiNulls = false;
    // Excluded objects take no part in the comparison. Nothing in the updater sets it.
    bool CompExclude = false;

    // " SQL SECURITY ..." of a declaration, or empty.
    std::string SqlSecurityClause() const { return SqlSecurity.empty() ? "" : " SQL SECURITY " + SqlSecurity; }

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
    TScriptHolder* SQLExec() const;
    std::string db_prefix() const;
    TUpdateDescriptionType UpdateDescriptionMode() const;

    std::string ShortObjName() const;
    std::string RefObjName() const;
    std::string ObjFullName() const { return QuoteIdent(ObjName); }
    // Def with no identifier quoted (as in dialect 1): the key of objects paired
    // by definition.
    std::string UnquotedDef() const;
    std::string Caption() const { return GetCaption(); }

    bool UseInActive() const;  // some created dependant is still present
    bool UseOfActive() const;  // something this object needs is missing

    // A column, or a parameter of a procedure or function.
    bool IsField() const { return fObjType == dboField || fObjType == dboParam; }

    // What the shared walks and the collection ask of each kind. The kinds
    // override them; the shared code never needs to know which kind it holds.

    // The kind list of a collection the object is kept in; dboUnknown for
    // objects that live inside another one (fields, parameters, links).
    virtual TDbObject CollectionKind() const { return dboUnknown; }
    // The name and kind the extractor's name masks test for the object.
    virtual std::pair<std::string, TDbObject> AcceptKey() const { return {ObjName, ObjType()}; }
    // The object this one belongs to: a column's table or view, a parameter's
    // procedure or function, a trigger's table or view.
    virtual TDbObj* OwnerObj() const { return nullptr; }
    virtual std::string OwnerName() const { return {}; }
    // The owner name a description statement of the object carries.
    virtual std::string DescriptionOwnName() const { return {}; }
    // A column computed from an expression.
    virtual bool IsComputed() const { return false; }
    // The columns of a table or view (an entry of a view may be null).
    virtual int FieldCount() const { return 0; }
    virtual TDbObj* FieldAt(int) const { return nullptr; }
    virtual TDbObj* FindField(const std::string&) const { return nullptr; }
    // Merges `other` into this object when the two say the same thing in two
    // parts (grants of one object to one grantee); true when it did.
    virtual bool MergeFrom(const TDbObj&) { return false; }
    // An unnamed object whose key another object of its list already holds:
    // true when it took the key of one more copy (constraints count copies).
    virtual bool NextKeyOccurrence() { return false; }
    // The margins the database keeps around the object's source, for kinds
    // whose source a statement sends as it is (views, routines, triggers).
    virtual struct TSourceMargins* SourceMargins() { return nullptr; }
    // What creating it writes for each row of a table (an index's keys), so
    // that an update can be sized before it fills a disk; nothing by default.
    struct TRowWork {
        std::string Table;
        unsigned BytesPerRow = 0;
    };
    virtual TRowWork CreateWork() const { return {}; }
    // The create text with a body that uses nothing (procedures, triggers), so
    // that the object can exist before what its real body reads; empty for
    // kinds without a body.
    virtual std::string EmptyDef() const { return {}; }
    // Whether that empty declaration names a table's column (TYPE OF COLUMN),
    // so that it cannot be written before the tables.
    virtual bool EmptyDefReadsTables() const { return false; }
    // The parts that carry descriptions of their own, in order: the columns, or
    // a procedure's inputs and then its outputs.
    virtual std::vector<const TDbObj*> DescribedParts() const {
        std::vector<const TDbObj*> parts;
        for (int i = 0; i < FieldCount(); ++i)
            if (const TDbObj* f = FieldAt(i)) parts.push_back(f);
        return parts;
    }

    // One step of the create walk of `user`, which needs this object through
    // the link L (its UseOf entry); L is active and this object not created.
    virtual void ProvideFor(TDbObj& /*user*/, TDependObj& /*L*/) {}
    // One step of the drop walk of `used`, which this object depends on
    // through the link L (an entry of used's UseIn); L is active.
    virtual void ReleaseFor(TDbObj& /*used*/, TDependObj& /*L*/) {}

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
    // The text a metadata script gives the object, which a script reader
    // reads back as the same object.
    virtual std::string ScriptDef() const { return Def(); }
    // A statement a metadata script writes right after the create text, for
    // what that text cannot say; empty when there is none.
    virtual std::string ScriptFollowUpDef() const { return {}; }
    virtual std::string GenComment(const std::string& text) const { return "/* " + text + " */"; }
    virtual std::string QuoteIdent(const std::string& ident) const;
    virtual std::string DescriptionDef() const;

protected:
    void SetObjType(TDbObject t) { fObjType = t; }
    // Step 2 of the create walk: appends the create statement and what must
    // follow it at once (descriptions of its parts).
    virtual void AddCreateStatement();
    // The dependants' part of DoBeforeDrop: every link of UseIn in turn.
    void DropDependants();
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
    TDbObject fObjType = dboUnknown;
    TDbObj* fRefObj = nullptr;
    TCustomObjs* fObjs;
    TDependList fUseIn;
    TDependList fUseOf;
};

// A link stands for the object at its other end and carries that object's
// name and kind, and nothing else of an object: a large schema holds hundreds
// of thousands of links (two per dependency), and a whole object per link made
// up most of an update run's memory.
class TDependObj {
public:
    explicit TDependObj(TCustomObjs* aObjs) : fObjs(aObjs) {}
    std::string ClassName() const { return "TDependObj"; }
    std::string GetCaption() const;
    std::string Caption() const { return GetCaption(); }
    TDbObject ObjType() const { return fObjType; }
    TCustomObjs* Objs() const { return fObjs; }

    TSharedText ObjName;
    TSparseText ObjField;
    TDbObj* Obj = nullptr;  // not owned
    int PosX = 0;
    int PosY = 0;
    bool Active = true;
    bool Computed = false;
    // A link record carries the kind of the object it points to.
    void SetLinkType(TDbObject t) { fObjType = t; }

private:
    TCustomObjs* fObjs;
    TDbObject fObjType = dboDepend;
};

}  // namespace dbc
