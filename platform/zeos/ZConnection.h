#pragma once
// Stand-in for the ZeosLib access components, written over the Firebird ISC C API
// (libfbclient). TZConnection opens a database file by path with user name and
// password and the UTF8 connection character set; TZQuery runs one statement.
//
// Transactions: with AutoCommit on, every ExecSQL runs in a transaction of its
// own that is committed at once (rolled back on failure), so a failed statement
// leaves nothing behind. SELECTs read in a read-committed transaction that ends
// when the last open query of the connection closes. ReadOnly never makes the
// transactions of ExecSQL read-only (the update runs through the live
// connection). A SELECT's rows are fetched ahead in runs, as a server sends
// them: a row changed by another transaction after its run was fetched reads
// as it was then.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/db/DataSet.h"

namespace zeos {

enum class TZTransactIsolationLevel { tiNone, tiReadCommitted, tiRepeatableRead, tiSerializable };

// Facts the connection reads from the database when it connects.
struct TZDatabaseInfo {
    std::string ServerVersion;         // e.g. "LI-V3.0.11.33637 Firebird 3.0"
    std::string ServerImplementation;  // implementation text, may be empty
    int ImplementationNo = 0, ImplementationClass = 0;
    int ODSMajor = 0, ODSMinor = 0;
    int PageSize = 0;
    int SQLDialect = 0;
    int ForcedWrites = 0;
    int SweepInterval = 0;
    int ReadOnly = 0;
    int NumBuffers = 0;
};

class TZQuery;

class TZConnection : public rtl::TComponent {
public:
    explicit TZConnection(rtl::TComponent* owner = nullptr);
    ~TZConnection() override;  // disconnects
    std::string ClassName() const override { return "TZConnection"; }

    std::string Protocol = "firebird-2.5";
    std::string HostName;
    int Port = 0;
    std::string Database;  // file path
    std::string User;
    std::string Password;
    // The character set the client speaks: texts sent and read are in it, and
    // so are the literals of every statement it sends.
    std::string ClientCodepage = "UTF8";
    bool ReadOnly = false;
    TZTransactIsolationLevel TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
    bool AutoCommit = true;
    // The pages of cache the embedded engine gives a database this connection
    // is the first to open; 0 leaves the engine's configured default. A
    // server's cache serves every program attached to it and is never set
    // from here.
    int CachePages = 0;
    // While on, the connection keeps one idle read-only snapshot transaction
    // open (started again on every connect). The server then leaves the record
    // versions each committed statement replaces for later, as isql's own
    // default transaction makes it do, instead of collecting them between the
    // statements of a long script: with forced writes that is a fifth fewer
    // synchronous page writes. It holds no locks and sees nothing.
    void SetHoldSnapshot(bool on);
    std::vector<std::string> Properties;  // "name=value" lines, e.g. controls_cp=CP_UTF16
    bool SQLHourGlass = false;

    // Raises db::EDatabaseError with the server's message when the database
    // cannot be opened (missing file, not a database, locked, wrong login).
    void Connect();
    void Disconnect();  // closes every query of the connection first
    bool Connected() const;
    const TZDatabaseInfo& DatabaseInfo() const;  // valid while connected
    // The pages the database has now, in all its files: it grows while the
    // store writes, so it is asked each time, not kept from the connect.
    std::uint64_t PagesAllocated() const;

    // With AutoCommit off, ExecSQL works in one pending transaction that these
    // end; Disconnect discards what was never committed.
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Creates an empty database (dialect 3) and leaves it closed.
    static void CreateDatabase(const std::string& path, const std::string& user, const std::string& password,
                               int pageSize = 16384, const std::string& charset = "UTF8");

    struct Impl;
    Impl* impl() const { return fImpl.get(); }

private:
    std::unique_ptr<Impl> fImpl;
};

class TZQuery : public rtl::TComponent {
public:
    explicit TZQuery(rtl::TComponent* owner = nullptr);
    ~TZQuery() override;
    std::string ClassName() const override { return "TZQuery"; }

    void SetConnection(TZConnection* c);
    TZConnection* Connection() const;

    // The statement text, one line per entry. Changing it closes the query and
    // drops the prepared statement; re-opening with the same text reuses it.
    std::vector<std::string>& SQL();
    void SetSQLText(const std::string& text);
    std::string SQLText() const;  // the lines joined with line breaks

    // With ParamCheck on, :NAME outside literals and comments becomes a
    // parameter (the same name may appear more than once); off, the text is
    // sent as it is.
    bool ParamCheck = true;
    db::TParams& Params();
    db::TParam* ParamByName(const std::string& name);

    void Prepare();  // optional; Open and ExecSQL prepare on demand
    void Open();     // runs a SELECT and reads the first row
    void Close();
    void ExecSQL();  // runs a statement that returns no rows
    bool Active() const;
    bool Eof() const;
    void First();    // re-executes when already past the first row
    void Last();
    void Next();
    db::TFields& Fields();
    db::TField* FieldByName(const std::string& name);
    int RowsAffected() const;

    struct Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

// Whether a SELECT on the connection gives a row. With a parameter, :VALUE in
// the text is bound to it; without, the text is sent as it is.
bool GivesRow(TZConnection& c, const std::string& select, const std::string* value = nullptr);
// Runs a statement that returns no rows on the connection, its text sent as
// it is.
void Execute(TZConnection& c, const std::string& sql);

}  // namespace zeos
