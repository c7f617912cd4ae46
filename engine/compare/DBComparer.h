#pragma once
// TCustomDBComparer / TDBComparer: pairs the objects of a master structure (the
// shape wanted) with those of a target structure (the live database), writes
// the script header, and runs the comparison passes of every kind in one fixed
// order, writing the update script into a script holder.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "engine/core/MsgManager.h"
#include "engine/core/Options.h"
#include "engine/core/Types.h"

namespace dbc {

class TCustomObjs;
class TCustomExtract;
class TCustomSQLExec;
class TDBStructure;
class TSQLExec;
class TStatement;

// A warning line of the script, with the statement it warns about (or none).
struct TWrnLine {
    std::string Text;
    TStatement* Statement = nullptr;
};

class TCustomDBComparer : public TComponent {
public:
    explicit TCustomDBComparer(TComponent* owner = nullptr);
    ~TCustomDBComparer() override;
    std::string ClassName() const override { return "TCustomDBComparer"; }

    TLogNextLineEvent OnLogNextLine;
    TProgressUpdateEvent OnProgressUpdate;
    TErrorMessageEvent OnErrorMessage;

    TDatabaseType DatabaseType = dbAbstract;
    TCmpObjSetType CompareObjects = AllCmpObjTypes();
    TdbcEncode Encode = encDefault;
    bool AllowExtractMaster = false;
    bool AllowExtractTarget = false;
    bool AllowCompare = false;
    std::vector<TWrnLine> WrnScript;
    TConnectionOptions ConnectionOptions;

    TIBComparerOptions& IBServerOptions() { return fIBServerOptions; }
    const TIBComparerOptions& IBServerOptions() const { return fIBServerOptions; }
    void SetIBServerOptions(const TIBServerOptions& o) { fIBServerOptions.Assign(o); }

    bool ShowFullLog() const { return fShowFullLog; }
    void SetShowFullLog(bool v);

    TDBStructure* DBStructureMaster() const { return fDBMaster.get(); }
    TDBStructure* DBStructureTarget() const { return fDBTarget.get(); }
    void SetDBStructureMaster(TDBStructure* s);
    void SetDBStructureTarget(TDBStructure* s);
    TCustomExtract* ExtractorMaster() const { return fExtractorMaster.get(); }
    TCustomExtract* ExtractorTarget() const { return fExtractorTarget.get(); }
    void SetExtractorMaster(TCustomExtract* e);
    void SetExtractorTarget(TCustomExtract* e);
    // The linked script holder, or the comparer's own when none is linked.
    TCustomSQLExec* SQLExec() const;
    void SetSQLExec(TCustomSQLExec* e);

    // The collections of the master and the target structure (null while unlinked).
    TCustomObjs* MObjs() const;
    TCustomObjs* TObjs() const;

    virtual bool ExtractDatabases() { return false; }
    virtual void CompareDatabases() {}
    virtual void ExtractAndCompareDatabases() {}

    std::string QuoteIdent(const std::string& ident) const;
    void DoLogNextLine(const std::string& text);
    void DoErrorMessage(const std::string& text);
    // Records a warning line for the statement it belongs to.
    void AddWarning(const std::string& text, TStatement* statement);

protected:
    void Notification(TComponent* aComponent, TOperation operation) override;
    void LinkStructures();
    // Pairs master and target objects and sets their existence marks.
    void PairObjects();
    // Structures that write into a script holder that goes away forget it.
    void ForgetScriptHolder(TCustomSQLExec* exec);
    TSQLExec* InternalSQLExec();

    int fProgressMaxValue = 0;
    int fProgressValue = 0;

private:
    void LinkStructure(TDBStructure* s, TCompareRoleType role);
    TCompRef<TCustomSQLExec> fSQLExec{this};
    // The linked holder as it was set, to know it again once it is gone.
    TCustomSQLExec* fLinkedExec = nullptr;
    TComponent* fLinkedExecComponent = nullptr;
    std::unique_ptr<TSQLExec> fInternalSQLExec;
    TCompRef<TDBStructure> fDBMaster{this};
    TCompRef<TDBStructure> fDBTarget{this};
    TCompRef<TCustomExtract> fExtractorMaster{this};
    TCompRef<TCustomExtract> fExtractorTarget{this};
    TIBComparerOptions fIBServerOptions;
    bool fShowFullLog = true;
};

class TDBComparer : public TCustomDBComparer {
public:
    explicit TDBComparer(TComponent* owner = nullptr);
    ~TDBComparer() override;
    std::string ClassName() const override { return "TDBComparer"; }

    TMsgManager* MsgManager() { return &fMsgMngr; }

    TNotifyEvent OnBeforeExtract, OnAfterExtract;
    TNotifyEvent OnBeforeExtractTarget, OnAfterExtractTarget;
    TNotifyEvent OnBeforeExtractMaster, OnAfterExtractMaster;
    TNotifyEvent OnBeforeCompare, OnAfterCompare;

    bool ExtractDatabases() override;
    void CompareDatabases() override;
    void ExtractAndCompareDatabases() override;
    virtual void AddScriptHeader();

private:
    bool ExtractSide(bool master);
    void CompareDatabaseCharSet();
    TMsgManager fMsgMngr;
};

}  // namespace dbc
