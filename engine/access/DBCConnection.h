#pragma once
// The engine's own connection and query interface. The engine never talks to a
// database access library directly: an adapter derives from these classes and
// maps them onto the library in use. The defaults here are what an adapter
// inherits unless it overrides them.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "engine/core/Options.h"
#include "engine/core/Types.h"
#include "platform/db/DataSet.h"

namespace dbc {

class TDBCQuery;
class TDBCDatabase;

class TDBCCustomConnection : public TComponent {
public:
    explicit TDBCCustomConnection(TComponent* owner = nullptr);
    ~TDBCCustomConnection() override;
    std::string ClassName() const override { return "TDBCCustomConnection"; }

    // Copies ConnectionType, DatabaseType and the option objects.
    virtual void Assign(const TDBCCustomConnection& source);
    virtual void AssignTo(TDBCCustomConnection& dest) const;

    TDatabaseType DatabaseType() const { return fDatabaseType; }
    virtual void SetDatabaseType(TDatabaseType value);
    TconnectionType ConnectionType() const { return fConnectionType; }
    virtual void SetConnectionType(TconnectionType value);
    TDatabaseSetType SupportedDatabases() const { return GetSupportedDatabases(); }
    TConnectionSetType SupportedConnections() const { return GetSupportedConnections(); }

    TConnectionOptions& ConnectionOptions() { return *fConnectionOptions; }
    const TConnectionOptions& ConnectionOptions() const { return *fConnectionOptions; }
    void SetConnectionOptions(const TConnectionOptions& value) { fConnectionOptions->Assign(value); }
    TIBEngineOptions& IBServerOptions() { return *fIBServerOptions; }
    const TIBEngineOptions& IBServerOptions() const { return *fIBServerOptions; }
    void SetIBServerOptions(const TIBServerOptions& value) { fIBServerOptions->Assign(value); }

    bool Connected() const { return GetConnected(); }
    virtual bool GetConnected() const;
    virtual void SetConnected(bool value);

    // The database name, or for InterBase/Firebird with a host name the
    // server-qualified form the client library expects.
    std::string DBConnectionString() const;

    virtual std::unique_ptr<TDBCQuery> CreateQuery(TComponent* owner = nullptr);
    virtual void StartTransaction();
    virtual void Commit();
    virtual void Rollback();
    virtual bool InTransaction();
    // A long script asks the connection to keep the server from collecting the
    // versions its statements replace until it ends; only a saving of work, so
    // a connection that cannot does nothing.
    virtual void SetHoldSnapshot(bool) {}
    virtual bool CreateDatabase();
    virtual void ReConnect(const std::string& aCharSet = "");
    // Connects so that the connection works with its current server options:
    // closed and opened again, unless a component knows its connection takes
    // nothing from them.
    virtual void ConnectAfresh();
    virtual void DoErrorMessage(const std::string& aText);
    // A few lines about the connected database, empty when not connected.
    virtual std::string TestConnectInfo();
    void DoLogNextLine(const std::string& aTxt);

    TNotifyEvent OnBeforeConnect;
    TNotifyEvent OnAfterConnect;
    TNotifyEvent OnBeforeDisconnect;
    TNotifyEvent OnAfterDisconnect;
    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnLogNextLine;

protected:
    virtual TDatabaseSetType GetSupportedDatabases() const { return fSupportedDatabases; }
    virtual TConnectionSetType GetSupportedConnections() const { return fSupportedConnections; }
    virtual void DoBeforeConnect();
    virtual void DoBeforeDisconnect();
    virtual void DoAfterConnect();
    virtual void DoAfterDisconnect();

    TDatabaseSetType fSupportedDatabases;
    TConnectionSetType fSupportedConnections;

private:
    TDatabaseType fDatabaseType = dbAbstract;
    TconnectionType fConnectionType = cnAbstract;
    std::unique_ptr<TConnectionOptions> fConnectionOptions;
    std::unique_ptr<TIBEngineOptions> fIBServerOptions;
};

class TDBCQuery : public TComponent {
public:
    explicit TDBCQuery(TComponent* owner = nullptr);
    ~TDBCQuery() override;
    std::string ClassName() const override { return "TDBCQuery"; }

    TDBCCustomConnection* Connection() const { return fConnection.get(); }
    void SetConnection(TDBCCustomConnection* value) { fConnection = value; }
    TDBCDatabase* Database() const { return fDatabase.get(); }
    virtual void SetDatabase(TDBCDatabase* value);

    std::vector<std::string>& SQL() { return GetSQL(); }
    // Replaces the statement text (split into lines).
    void SetSQLText(const std::string& text);
    bool ParamCheck() const { return GetParamCheck(); }
    db::TParams& Params() { return GetParams(); }
    db::TFields& Fields() { return GetFields(); }
    bool Eof() const { return GetEof(); }
    bool Active() const { return GetActive(); }

    virtual std::vector<std::string>& GetSQL();
    virtual bool GetEof() const;
    virtual void SetParamCheck(bool value);
    virtual bool GetParamCheck() const;
    virtual db::TParams& GetParams();
    virtual bool GetActive() const;
    virtual db::TFields& GetFields();
    virtual void First();
    virtual void Last();
    virtual void Next();
    virtual db::TField* FieldByName(const std::string& name);
    virtual void Open();
    virtual void Close();
    virtual void ExecSQL();
    virtual db::TParam* ParamByName(const std::string& name);
    virtual void Prepare();

private:
    TCompRef<TDBCCustomConnection> fConnection{this};
    TCompRef<TDBCDatabase> fDatabase{this};
    std::vector<std::string> fSQL;
    db::TParams fParams;
    db::TFields fFields;
};

class TDBCDatabase : public TComponent {
public:
    explicit TDBCDatabase(TComponent* owner = nullptr) : TComponent(owner) {}
    std::string ClassName() const override { return "TDBCDatabase"; }

    TDBCCustomConnection* Connection() const { return fConnection.get(); }
    void SetConnection(TDBCCustomConnection* value) { fConnection = value; }

    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
    virtual bool InTransaction() { return false; }
    virtual void ReConnect() {}
    virtual bool Connected() const { return false; }

private:
    TCompRef<TDBCCustomConnection> fConnection{this};
};

}  // namespace dbc
