#pragma once
// TSQLExec: a script holder that can run its statements through an engine
// connection. TIBSQLExec adds the InterBase/Firebird specifics.

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Options.h"
#include "engine/exec/CustomSQLExec.h"
#include "platform/db/DataSet.h"

namespace dbc {

class TDBCCustomConnection;
class TDBCQuery;
class TCustomSQLParser;

class TSQLExec : public TCustomSQLExec {
public:
    explicit TSQLExec(TComponent* owner = nullptr);
    ~TSQLExec() override;
    std::string ClassName() const override { return "TSQLExec"; }

    TConnectionOptions& ConnectionOptions() { return fConnectionOptions; }
    void SetConnectionOptions(const TConnectionOptions& o) { fConnectionOptions.Assign(o); }
    TIBSQLExecOptions& IBServerOptions() { return fIBServerOptions; }
    void SetIBServerOptions(const TIBServerOptions& o) { fIBServerOptions.Assign(o); }
    TDBCCustomConnection* DBCConnection() const { return fConnection.get(); }
    virtual void SetDBCConnection(TDBCCustomConnection* c);
    std::string BlobFileName;
    TGetParamValueEvent OnGetParamValue;
    // How long a reconnect in the middle of a script keeps trying: another
    // program may take the database in the moment it is let go.
    int ReconnectSeconds = 60;
    // How long a statement refused because another attachment holds what it
    // changes (a table in use, a locked row) is tried again before it counts
    // as failed: the store's programs let go within moments.
    int InUseSeconds;
    // Times a statement of the last script met a lost connection (whether or
    // not it could be sent again): the server that went down may have left
    // the first try half made.
    int ConnectionsLost = 0;
    // Asked before each statement that is sent to the database: a non-empty
    // answer (why) stops the script there, as a failure, and the statements
    // left are not run. The caller knows what the executor cannot (the free
    // space of the disk that holds the database).
    std::function<std::string(TStatement* st)> OnCheckBeforeRun;
    // The number a SELECT COUNT(*) gives on the connection outside a script
    // run, for a caller that tells what a script would cost before it runs;
    // why (and -1) when it cannot run.
    long long CountRowsBeforeRun(const std::string& query, std::string& why);
    // Statements whose text goes to the database, as opposed to client
    // settings, comments and commits: those OnCheckBeforeRun is asked about.
    static bool SentToDatabase(const TStatement* st);

    TStatement* AddComment(const std::string& Comment) override;
    void Add_Commit() override;
    void AddReConnect() override;
    void Clear() override;
    void GetScript(std::vector<std::string>& sList, bool LineReNumber) override;
    bool ExecuteScript() override;
    void ExecuteStatement(TStatement* st) override;
    void DoErrorMessage(const std::string& text) override;

    // Operations added by the executor, in the engine's slot order.
    virtual std::string QuoteObjName(const std::string& name) const;
    virtual bool ExecDescription(TStatement* st);
    virtual bool BindParams();
    virtual bool ExecConnect(TStatement* st);
    virtual bool ExecReconnect(TStatement* st);
    virtual bool ExecCreateDatabase(TStatement* st);
    virtual bool ExecDescriptionStatement(TStatement* st);
    virtual bool ExecSetBlobFile(TStatement* st);
    virtual bool ExecDML(TStatement* st);
    virtual bool ExecSQLStatement(TStatement* st);
    virtual std::unique_ptr<TCustomSQLParser> CreateParser();
    virtual void DoGetParamValue(db::TParam* Param);
    virtual bool ExecStatement(TStatement* st);

protected:
    void LogExecSQL(TStatement* st);
    // Set when the rest of the script cannot run (the database could not be
    // reopened): the statements left are not tried.
    bool fStopped = false;
    std::string fStopReason;
    // Runs what prepare puts into the query in a transaction of its own:
    // committed, or rolled back with the error reported. A lost connection is
    // opened again and the statement tried again on it; a statement refused
    // because another attachment holds what it changes is tried again after
    // growing waits, within InUseSeconds. prepare answers false when it
    // failed itself (and said why).
    bool RunInTransaction(const std::function<bool()>& prepare);
    // The statement's own text, its parameters bound on request.
    bool RunText(TStatement* st, bool withParams);
    // Whether a failure is worth another try, after what that needs (a new
    // connection, a wait); why says what stood in its way when it is not.
    struct TTries;
    bool TryAgain(const db::EDatabaseError& e, TTries& tries, std::string& why);
    // Opens the connection again, trying within ReconnectSeconds; logs each
    // failed try.
    bool Reconnect();
    // Logs how many rows a table about to be dropped holds.
    void WarnRowsDropped(TStatement* st);
    // Logs, before a statement that changes columns' values, how many rows
    // hold a value that changes.
    void WarnValueLosses(TStatement* st);
    // The number a SELECT COUNT(*) gives; why (and -1) when it cannot run.
    long long CountRows(const std::string& query, std::string& why);
    void CopyOptionsToConnection();
    // Closes the connection when open, gives it the executor's options, opens
    // it; true when it is open afterwards (the adapter reports a failure itself).
    bool ReopenConnection();
    // Runs one step of a statement; an exception it raises is reported as the
    // statement's error and makes it fail.
    bool Reported(const std::function<bool()>& step);
    TConnectionOptions fConnectionOptions;
    TIBSQLExecOptions fIBServerOptions;
    TCompRef<TDBCCustomConnection> fConnection{this};
    std::unique_ptr<TDBCQuery> fQuery;
    std::unique_ptr<std::ifstream> fBlobFile;
};

class TIBSQLExec : public TSQLExec {
public:
    explicit TIBSQLExec(TComponent* owner = nullptr);
    ~TIBSQLExec() override;
    std::string ClassName() const override { return "TIBSQLExec"; }

    void ConnectToDatabase() override;
    void DisconnectFromDatabase() override;
    void ExecuteStatement(TStatement* st) override;
    void ParseConnect(const std::string& text) override;
    bool ExecDescription(TStatement* st) override;
    bool ExecStatement(TStatement* st) override;
    // Replaces the script by the statements the Firebird script reader finds
    // in the lines; the reader's errors, with their positions, go to the
    // message record and keep the script from being executed.
    void LoadScript(const std::vector<std::string>& aScript) override;
};

}  // namespace dbc
