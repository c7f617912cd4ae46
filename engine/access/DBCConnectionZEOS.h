#pragma once
// The connection adapter over the access components: a thin layer that
// forwards connect, disconnect, statement text, parameters, fields and
// execution, turns connection failures into error messages, and leaves
// transactions to the access connection's own auto-commit.

#include <memory>
#include <string>

#include "engine/access/DBCConnection.h"
#include "platform/zeos/ZConnection.h"

namespace dbc {

class TDBCConnectionZEOS : public TDBCCustomConnection {
public:
    explicit TDBCConnectionZEOS(TComponent* owner = nullptr);
    ~TDBCConnectionZEOS() override;
    std::string ClassName() const override { return "TDBCConnectionZEOS"; }

    // Referenced, not owned; freeing it clears the reference.
    zeos::TZConnection* Connection() const { return fConnection.get(); }
    void SetConnection(zeos::TZConnection* value) { fConnection = value; }

    bool GetConnected() const override;
    // Connecting reports a failure through DoErrorMessage instead of raising.
    void SetConnected(bool value) override;
    std::unique_ptr<TDBCQuery> CreateQuery(TComponent* owner = nullptr) override;
    void StartTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    bool InTransaction() override { return false; }
    void SetHoldSnapshot(bool on) override {
        if (fConnection) fConnection->SetHoldSnapshot(on);
    }
    // Closes the access connection; the database itself must already exist.
    bool CreateDatabase() override;
    // Closes and opens the access connection; failures raise.
    void ReConnect(const std::string& aCharSet = "") override;
    void ConnectAfresh() override;

private:
    // The extractor takes the database facts from the connection's options.
    void TakeDatabaseInfo();
    TCompRef<zeos::TZConnection> fConnection{this};
};

class TDBCZEOSQuery : public TDBCQuery {
public:
    explicit TDBCZEOSQuery(TComponent* owner = nullptr);
    ~TDBCZEOSQuery() override;
    std::string ClassName() const override { return "TDBCZEOSQuery"; }

    zeos::TZQuery& Query() { return *fQuery; }

    std::vector<std::string>& GetSQL() override { return fQuery->SQL(); }
    bool GetEof() const override { return fQuery->Eof(); }
    void SetParamCheck(bool value) override { fQuery->ParamCheck = value; }
    bool GetParamCheck() const override { return fQuery->ParamCheck; }
    db::TParams& GetParams() override { return fQuery->Params(); }
    bool GetActive() const override { return fQuery->Active(); }
    db::TFields& GetFields() override { return fQuery->Fields(); }
    void First() override { fQuery->First(); }
    void Last() override { fQuery->Last(); }
    void Next() override { fQuery->Next(); }
    db::TField* FieldByName(const std::string& name) override { return fQuery->FieldByName(name); }
    void Open() override { fQuery->Open(); }
    void Close() override { fQuery->Close(); }
    void ExecSQL() override { fQuery->ExecSQL(); }
    db::TParam* ParamByName(const std::string& name) override { return fQuery->ParamByName(name); }
    void Prepare() override {}

private:
    std::unique_ptr<zeos::TZQuery> fQuery;
};

}  // namespace dbc
