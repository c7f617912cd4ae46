/*
 * Declares the owner of a statement list together with the hooks through which a host follows its
 * loading and execution. Storage, counting, messages and text loading work at this level, while
 * connecting, parsing, running and rendering are empty virtual methods for descendants to
 * override. Used by itself, the class therefore collects statements, and its ExecuteScript reports
 * success without running any of them.
 */
#pragma once
// TCustomSQLExec: the script holder. Statements are appended while comparing
// and run by an executor; the list renders as a script text.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/MsgManager.h"
#include "engine/core/Types.h"
#include "engine/exec/Statement.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

class TCustomSQLExec : public TScriptHolder {
public:
    explicit TCustomSQLExec(TComponent* owner = nullptr);
    ~TCustomSQLExec() override;
    std::string ClassName() const override { return "TCustomSQLExec"; }

    int StatementsCount() const { return static_cast<int>(fStatSeq.size()); }
    // Borrowed: the list still owns the statement. ix must lie between 0 and StatementsCount() -
    // 1.
    TStatement* GetStatement(int ix) const { return fStatSeq[static_cast<size_t>(ix)].get(); }
    // Replaces the entry at ix; the old statement is handed back, not freed.
    std::unique_ptr<TStatement> SetStatement(int ix, std::unique_ptr<TStatement> st);
    int IndexOf(const TStatement* st) const;
    void SelectAll(bool aSelect);

    // Running line position: Add moves it on, and GetScript sets it to the number of lines already
    // in its output list.
    int Line = 0;
    // Add sets it for kinds such as inserts, procedures and descriptions; Clear takes it back.
    bool IsUpdateScript = false;
    bool BreakOnError = false;
    bool AutoDDL = true;
    // Also counts errors reported while loading, until the next ExecuteScript starts again from
    // zero.
    int Errors = 0;
    // Selects the default terminator in Add; several TSQLExec methods do nothing unless it is
    // dbInterBase.
    TDatabaseType DatabaseType = dbAbstract;
    bool ShowFullLog() const { return GetShowFullLog(); }
    TMsgManager* MsgManager() { return &fMsgMngr; }
    // Empty when the requested file was not found. A blob file named without a folder is looked
    // for beside this file.
    std::string ScriptFileName;
    TdbcEncode Encode = encDefault;
    // Errors of the last script load (a file that is not text, the reader's
    // errors): a script read with errors is not executed.
    int LoadErrors = 0;

    TProcessMessagesEvent OnProcessMessages;
    TProgressUpdateEvent OnProgressUpdate;
    TErrorMessageEvent OnErrorMessage;
    TStatementExecuteEvent OnBeforeStatementExecute;
    TStatementExecuteEvent OnAfterStatementExecute;
    TStatementCreateEvent OnStatementCreate;
    TStatementAddEvent OnStatementAdd;
    TLoadScriptEvent OnLoadScript;

    void DoMsgErr(const std::string& aText, TObject* aObj);
    void DoMsgWrn(const std::string& aText, TObject* aObj);

    // Virtual operations, in the engine's slot order.
    virtual void DoLogNextLine(const std::string& text);
    virtual void DoProgressUpdate(int value, int maxValue);
    virtual void DoErrorMessage(const std::string& text);
    virtual bool GetShowFullLog() const { return fShowFullLog; }
    virtual void DoStatementAdd(TStatement* st, bool& accept);
    virtual void DoBeforeStatementExecute(int index);
    virtual void DoAfterStatementExecute(int index);
    virtual std::unique_ptr<TStatement> NewStatement();
    void SetCurrentSchema(const std::string& v) override { fCurrentSchema = v; }
    // st must point to a statement; both values are written straight into it.
    void SetRowWork(TStatement* st, const std::string& table, unsigned bytesPerRow) override {
        st->WorkTable = table;
        st->WorkBytesPerRow = bytesPerRow;
    }
    virtual void ConnectToDatabase() {}
    virtual void DisconnectFromDatabase() {}
    virtual void ExecuteIxStatement(int) {}
    virtual void ExecuteStatement(TStatement*) {}
    virtual void LoadFromFile(const std::string& aFileName);
    virtual void LoadFromStream(std::istream* aStream);
    virtual void LoadScript(const std::vector<std::string>&) {}
    TStatement* Add(const std::string& aText, TStatType aTyp, const std::string& aObjName, TDbObject aObjType,
                    TDbOperation aOperation, const std::string& aOwnName, const std::string& aTerm) override;
    // No comment is kept at this level, so callers must be ready for null.
    TStatement* AddComment(const std::string&) override { return nullptr; }
    // Null is accepted because Add returns null for an empty or refused text, and that result can
    // be passed on here unchecked.
    void AddValueLoss(TStatement* st, const TValueLoss& loss) override {
        if (st) st->ValueLosses.push_back(loss);
    }
    void AddReConnect() override {}
    virtual void ParseConnect(const std::string&) {}
    virtual void Clear();
    virtual void Delete(int index);
    virtual void Add_Commit() {}
    TStatement* AddDescription(TDbObj* dbObj) override;
    virtual void GetScript(std::vector<std::string>&, bool) {}
    virtual bool ExecuteScript() {
        Errors = 0;
        return true;
    }

    const std::string& CurrentSchema() const { return fCurrentSchema; }

protected:
    // The order is the order of execution and of the rendered script.
    std::vector<std::unique_ptr<TStatement>> fStatSeq;
    bool fShowFullLog = false;
    std::string fCurrentSchema;
    TStatement* fStatement = nullptr;  // the statement being executed, not owned

private:
    TMsgManager fMsgMngr;
};

}  // namespace dbc
