/*
 * Keeps a list of script statements, writes it out as script text and runs it against a database.
 * ExecuteScript walks the list and passes each enabled statement to ExecStatement, which picks a
 * handler by statement type; the handlers that send SQL meet in RunInTransaction, which commits
 * every statement on its own and decides about retries. The handlers share fQuery, which lasts for
 * one run, fStatement, to which an error is attached, and fStopped, which ends the run early. A
 * connection must be assigned before anything is run. The InterBase subclass adds loading a
 * script, reading CONNECT and writing descriptions.
 */
#include "engine/exec/SQLExec.h"

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "engine/access/DBCConnection.h"
#include "engine/kinds/TblData.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"
#include "engine/parse/SQLParser.h"
#include "engine/core/Settings.h"
#include "engine/core/TextHelpers.h"
#include "engine/core/IbReservedWords.h"
#include "engine/core/SystemTables.h"

namespace dbc {

// InUseSeconds is the total time TryAgain may wait for one statement's object in use. Without a
// usable number in the environment it is 30; a zero there turns the waiting off.
TSQLExec::TSQLExec(TComponent* owner)
    : TCustomSQLExec(owner), InUseSeconds(SettingInt("ATUALIZA_IN_USE_WAIT", 30)) {}

TSQLExec::~TSQLExec() = default;

// The methods below fetch the pointer again with get() and test it, because the connection can go
// away between two calls.
void TSQLExec::SetDBCConnection(TDBCCustomConnection* c) { fConnection = c; }

// A comment is never sent to the database, and GetScript lets it stand inside a SET TERM block
// without closing the block.
TStatement* TSQLExec::AddComment(const std::string& Comment) {
    return Add(Comment, stComment, "/*  */", dboUnknown, odbComment, "", "");
}

// The terminator is part of the text, because GetScript writes a commit as it stands. The
// statement matters only to the written script: ExecStatement does not send it, as each statement
// is committed when it runs.
void TSQLExec::Add_Commit() {
    if (DatabaseType == dbSybaseASA)
        Add("Commit Work\r\ngo", st_Commit, "Commit Work", dboUnknown, odbCommit, "", "");
    else
        Add("COMMIT WORK;", st_Commit, "COMMIT WORK", dboUnknown, odbCommit, "", "");
}

// Adds either a bare RECONNECT, which reopens with the options in force, or a full CONNECT, which
// ExecConnect parses into new options. When the options yield no CONNECT text, nothing is added.
void TSQLExec::AddReConnect() {
    if (DatabaseType != dbInterBase) return;
    if (fIBServerOptions.IBCompareOptions.UseRECONNECT) {
        Add("RECONNECT", stReconnect, "", dboUnknown, odbUnknown, "", "");
    } else {
        std::string con = fIBServerOptions.ConnectDatabaseDef(fConnectionOptions);
        if (!con.empty()) Add(con, stConnect, "", dboUnknown, odbUnknown, "", "");
    }
}

// Drops the connection and server options along with the statements, so both have to be set again
// before the next run.
void TSQLExec::Clear() {
    TCustomSQLExec::Clear();
    fConnectionOptions.Clear();
    fIBServerOptions.Clear();
}

std::string TSQLExec::QuoteObjName(const std::string& name) const {
    return IbQuoteIdent(name, 3, fIBServerOptions.SQLServerVersion);
}

// Appends the script to whatever sList already holds. With LineReNumber, each statement's Line
// becomes the zero-based index in sList at which its own text starts, after any SET TERM or
// warning lines written ahead of it.
void TSQLExec::GetScript(std::vector<std::string>& sList, bool LineReNumber) {
    if (DatabaseType != dbInterBase) return;
    auto append = [&sList](const std::string& piece) {
        // A piece is split at every CR LF; one that ends with CR LF adds an empty line.
        size_t start = 0;
        while (true) {
            size_t p = piece.find("\r\n", start);
            if (p == std::string::npos) {
                // The rest after the last break is added even when it is empty, so an empty piece
                // gives one empty line.
                sList.push_back(piece.substr(start));
                break;
            }
            sList.push_back(piece.substr(start, p - start));
            start = p + 2;
        }
    };
    const bool commits = fIBServerOptions.IBCompareOptions.GenerateCOMMIT;
    Line = static_cast<int>(sList.size());
    bool termBlock = false;
    for (auto& up : fStatSeq) {
        TStatement* st = up.get();
        // Set before the Disabled test, so a statement that is left out still points at the place
        // where it would have stood.
        if (LineReNumber) st->Line = static_cast<int>(sList.size());
        if (st->Disabled) continue;
        const bool body = st->Typ == stProcedure || st->Typ == stTrigger;
        // Procedure and trigger bodies contain semicolons, so they need another terminator. Bodies
        // that follow each other share one block.
        if (body && !termBlock) {
            append("SET TERM ^ ;\r\n");
            // The piece above ends with CR LF and so took two entries: a statement first numbered
            // 10 now starts at 12.
            if (LineReNumber) st->Line = static_cast<int>(sList.size());
            termBlock = true;
        }
        // Any statement that is neither a body nor a comment ends with a semicolon, so the normal
        // terminator has to be back before it. A procedure, a comment and a trigger in a row stay
        // in one block.
        if (!body && st->Typ != stComment && termBlock) {
            append("SET TERM ; ^\r\n");
            if (LineReNumber) st->Line = static_cast<int>(sList.size());
            termBlock = false;
        }
        for (const TValueLoss& loss : st->ValueLosses)
            sList.push_back("/* Warning: " + ReplaceAll(loss.Line(), "*/", "* /") + " */");
        if (LineReNumber && !st->ValueLosses.empty()) st->Line = static_cast<int>(sList.size());
        const std::string text = Trim(st->FullText());
        if (body || (st->Typ == stStatement && st->ObjType == dboPackage && st->Operation == odbCreate)) {
            std::string t;
            // Each line gets its own CR LF, which puts the ^ on a line by itself.
            for (const std::string& l : st->Text) t += l + CRLF;
            append(t + "^\r\n");
        } else if (st->Typ == stDescription) {
            append(text + ";\r\n");
        } else if (st->ObjType == dboView) {
            if (st->Text.size() == 1) {
                append(text + ";\r\n");
            } else {
                // The semicolon of a view of several lines goes on its own line, where a "--"
                // comment at the end of the last line cannot swallow it.
                append(text);
                append(";\r\n");
            }
        } else {
            switch (st->Typ) {
                case stConnect: case stCreateDb: case stSet: case stStatement: case stSetNames: case stCharSet:
                case stSqlDialect:
                    append(text + st->Term);
                    break;
                case stReconnect: case stSetBlobFile: case stInsert: case stUpdate: case stDelete:
                    append(text + ";\r\n");
                    break;
                default:
                    // No terminator is added here; a commit, for one, already carries its
                    // semicolon.
                    append(text);
                    break;
            }
        }
        // The commit line has to use the terminator in force at this point, which inside a block
        // is ^. Inserts, updates and deletes get no commit line.
        if (commits && (st->Typ == stStatement || body || st->Typ == stDescription))
            sList.push_back(termBlock ? "COMMIT WORK ^" : "COMMIT WORK;");
    }
    // A script that ends with a body still has to hand back the normal terminator to whatever is
    // read after it.
    if (termBlock) append("SET TERM ; ^\r\n");
}

// Keeps the text with the statement being run, then reports it as usual. Outside a statement
// fStatement is null and the error is only reported.
void TSQLExec::DoErrorMessage(const std::string& text) {
    if (fStatement) fStatement->ErrMsg = text;
    TCustomSQLExec::DoErrorMessage(text);
}

// Cleared first, so that with no handler, or one that sets nothing, no earlier value is sent.
void TSQLExec::DoGetParamValue(db::TParam* Param) {
    Param->Clear();
    if (OnGetParamValue) OnGetParamValue(this, Param);
}

std::unique_ptr<TCustomSQLParser> TSQLExec::CreateParser() { return nullptr; }

// Expects a connection to be assigned; the callers test for that. Changes to the options held here
// reach the connection only through this copy.
void TSQLExec::CopyOptionsToConnection() {
    fConnection->SetConnectionOptions(fConnectionOptions);
    fConnection->SetIBServerOptions(fIBServerOptions);
}

// The old connection is closed before the options are copied, so the new one is opened with them.
// The result is asked from the connection itself, because an open can fail without raising.
bool TSQLExec::ReopenConnection() {
    TDBCCustomConnection* conn = fConnection.get();
    if (conn->Connected()) conn->SetConnected(false);
    CopyOptionsToConnection();
    conn->SetConnected(true);
    return conn->Connected();
}

void TSQLExec::LogExecSQL(TStatement* st) {
    if (ShowFullLog()) {
        DoLogNextLine("< Exec SQL >:");
        DoLogNextLine(Trim(st->FullText()));
    } else {
        DoLogNextLine("< Exec SQL >: " + st->Caption());
    }
}

// Runs the enabled statements in order and returns true only when none failed and no error was
// counted; an empty list is a success. The connection is opened by the first statement that needs
// it, and it is closed again at the end if it was closed at the start.
bool TSQLExec::ExecuteScript() {
    Errors = 0;
    fStatement = nullptr;
    if (LoadErrors > 0) {
        // Half a script would leave the database in a state nobody wrote.
        DoErrorMessage("The script was read with " + IntToStr(LoadErrors) + " errors; nothing was executed.");
        return false;
    }
    if (fStatSeq.empty()) {
        DoLogNextLine("Update script is empty.");
        return true;
    }
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection property not assigned.");
        return false;
    }
    const bool wasConnected = conn->Connected();
    fQuery = conn->CreateQuery(this);
    // Each statement commits on its own; collecting the system rows each one
    // replaces, between statements, is work the engine can do once afterwards.
    // Let go however the run ends: a handler that raises must not leave the
    // connection holding back the collection for good.
    struct TSnapshotHold {
        TSQLExec& exec;
        // Asks for the connection again instead of using the pointer taken at the start, which may
        // no longer be valid by now.
        ~TSnapshotHold() {
            if (TDBCCustomConnection* c = exec.fConnection.get()) c->SetHoldSnapshot(false);
        }
    } hold{*this};
    conn->SetHoldSnapshot(true);
    DoLogNextLine("Updating target database...");
    // Progress is reported by index, so five statements run from 0 to 4.
    const int maxValue = StatementsCount() - 1;
    DoProgressUpdate(0, maxValue);
    bool result = true;
    fStopped = false;
    fStopReason.clear();
    ConnectionsLost = 0;
    for (int i = 0; i < StatementsCount(); ++i) {
        // Tested at the start of the next turn. Without BreakOnError the run goes on after a
        // failure, but result stays false to the end.
        if (!result && BreakOnError) {
            DoLogNextLine("< Break on Error! >");
            break;
        }
        TStatement* st = GetStatement(i);
        // The check is asked only about enabled statements whose text goes to the server. A
        // non-empty answer is the reason for refusing, and it stops the whole run, not just this
        // statement.
        if (!fStopped && !st->Disabled && OnCheckBeforeRun && SentToDatabase(st)) {
            const std::string why = OnCheckBeforeRun(st);
            if (!why.empty()) {
                // Set before the report, so that DoErrorMessage attaches the reason to the refused
                // statement.
                fStatement = st;
                DoErrorMessage(why);
                fStopReason = why;
                fStopped = true;
            }
        }
        // Reached by a refusal just above or by a stop set while the previous statement ran. The
        // count includes the current one: with 10 statements, a refusal at index 3 reports 7 not
        // run.
        if (fStopped) {
            DoLogNextLine("< Execution stopped: " + fStopReason + "; " + IntToStr(StatementsCount() - i) +
                          " statements not run >");
            break;
        }
        DoBeforeStatementExecute(i);
        if (!st->Disabled) {
            // Executed first and combined afterwards: "result && ExecStatement(st)" would skip
            // every statement after the first failure.
            bool ok = ExecStatement(st);
            result = result && ok;
        } else if (ShowFullLog()) {
            DoLogNextLine("< Skipping statement >:");
            for (const std::string& l : st->Text) DoLogNextLine("// " + l);
        } else {
            DoLogNextLine("< Skipping statement >: " + st->Caption());
        }
        DoProgressUpdate(i, maxValue);
        DoAfterStatementExecute(i);
        if (OnProcessMessages) OnProcessMessages();
    }
    // From here on an error belongs to no statement, and the blob file of this script must not
    // serve the next one.
    fStatement = nullptr;
    fBlobFile.reset();
    // The connection may have gone while the script ran.
    if ((conn = fConnection.get())) {
        // A transaction still open is committed before the connection may be closed.
        if (conn->InTransaction()) conn->Commit();
        if (!wasConnected) conn->SetConnected(false);
    }
    bool ret;
    // A counted error fails the run even when each statement returned true.
    if (Errors != 0) {
        DoLogNextLine("< Script executed: " + IntToStr(Errors) + " errors... >");
        ret = false;
    } else {
        DoLogNextLine("< Script executed succesfully! >");
        ret = result;
    }
    // CountRowsBeforeRun takes an existing query as a sign that a run is under way, so it must be
    // gone by the end.
    fQuery.reset();
    return ret;
}

// Tells the types whose text goes to the server as SQL. CONNECT, RECONNECT and CREATE DATABASE are
// not among them: they handle the connection themselves and must not cause one to be opened first.
bool TSQLExec::SentToDatabase(const TStatement* st) {
    switch (st->Typ) {
        case stStatement: case stProcedure: case stTrigger: case stDescription: case stInsert: case stUpdate:
        case stDelete: case stExecuteBlock:
            return true;
        default:
            return false;
    }
}

bool TSQLExec::ExecStatement(TStatement* st) {
    fStatement = st;
    TDBCCustomConnection* conn = fConnection.get();
    // Opening is left until a statement needs it, so a CONNECT or CREATE DATABASE at the head of a
    // script can act before any connection is made.
    if (SentToDatabase(st) && conn && !conn->Connected()) conn->SetConnected(true);
    switch (st->Typ) {
        case stConnect: return ExecConnect(st);
        case stReconnect: return ExecReconnect(st);
        case stCreateDb: return ExecCreateDatabase(st);
        case stSetBlobFile: return ExecSetBlobFile(st);
        case stStatement: case stProcedure: case stTrigger: return ExecSQLStatement(st);
        // A block of a loaded script is work the script asks for, like any statement.
        case stExecuteBlock: return ExecSQLStatement(st);
        case stDescription: return ExecDescriptionStatement(st);
        case stInsert: case stUpdate: case stDelete: return ExecDML(st);
        default: return true;  // client settings, comments and commits are not sent
    }
}

bool TSQLExec::ExecSQLStatement(TStatement* st) {
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn || !conn->Connected() || !fQuery) {
        DoErrorMessage("Disconnected from database...");
        return false;
    }
    LogExecSQL(st);
    // Both warnings have to come before the statement runs, since they count rows that it is about
    // to drop or change.
    if (st->ObjType == dboTable && st->Operation == odbDrop) WarnRowsDropped(st);
    WarnValueLosses(st);
    // Parameters are off, because a colon in a procedure or trigger body marks a variable and not
    // a value to bind.
    return RunText(st, false);
}

// Returns the first column of the first row, 0 for an empty result, or -1 with the reason in why
// when the query fails. It borrows the run's fQuery, so it can only be called while no other text
// is waiting in it.
long long TSQLExec::CountRows(const std::string& query, std::string& why) {
    long long rows = -1;
    try {
        fQuery->Close();
        fQuery->SetParamCheck(false);
        fQuery->SetSQLText(query);
        fQuery->Open();
        rows = fQuery->Eof() ? 0 : fQuery->Fields().Items(0)->AsInt64();
    } catch (const std::exception& e) {
        why = e.what();
    }
    fQuery->Close();
    // Leaves the query empty and with parameters on, the state in which RunInTransaction leaves it
    // too.
    fQuery->SQL().clear();
    fQuery->SetParamCheck(true);
    return rows;
}

// Counts outside a run, with a query made for this one count. A connection it had to open stays
// open.
long long TSQLExec::CountRowsBeforeRun(const std::string& query, std::string& why) {
    TDBCCustomConnection* conn = fConnection.get();
    // During a run fQuery is taken, and replacing it would pull the query away from the statement
    // being executed.
    if (!conn || fQuery) {
        why = "no connection";
        return -1;
    }
    if (!conn->Connected()) conn->SetConnected(true);
    fQuery = conn->CreateQuery(this);
    const long long rows = CountRows(query, why);
    fQuery.reset();
    return rows;
}

void TSQLExec::WarnRowsDropped(TStatement* st) {
    // The rows of a table the reference no longer has go with it: the log says
    // how many, so that a wrong reference can be told from an intended drop.
    // A table that cannot be counted cannot have rows to lose.
    std::string why;
    // The query built there comes back through CountRows of this class and runs on the current
    // fQuery. A count of zero, or one that failed, writes no warning.
    const long long rows = TTblData::CountRows(
        st->ObjName, QuoteObjName(st->ObjName),
        [this](const std::string& query, std::string& failure) { return CountRows(query, failure); }, why);
    if (rows > 0) DoMsgWrn("table " + QuoteObjName(st->ObjName) + " is dropped with its " + IntToStr(rows) + " rows", nullptr);
}

void TSQLExec::WarnValueLosses(TStatement* st) {
    // A count that fails (a value too large for the new type, which the
    // statement will meet as well) is said, and the statement still runs: the
    // count only informs, it never fails the run.
    for (TValueLoss& loss : st->ValueLosses) {
        std::string why;
        // The loop holds a reference, so the count, or -1 for a failed one, stays with the
        // statement.
        loss.Rows = CountRows(loss.CountQuery, why);
        DoMsgWrn(loss.Rows >= 0 ? loss.Line() : loss.Line() + "; the rows could not be counted: " + why, nullptr);
    }
}

// Runs a statement with parameters on, so that its :NAME marks are filled by BindParams. Its text
// is not written to the log.
bool TSQLExec::ExecDML(TStatement* st) {
    if (!fConnection.get() || !fQuery) {
        DoErrorMessage("Disconnected from database...");
        return false;
    }
    return RunText(st, true);
}

bool TSQLExec::RunText(TStatement* st, bool withParams) {
    // The preparation is passed as a function because every try repeats it: RunInTransaction
    // empties the query after each one, and parameters have to be bound anew.
    return RunInTransaction([this, st, withParams] {
        fQuery->SetParamCheck(withParams);
        fQuery->Params().Clear();
        fQuery->SetSQLText(st->FullText());
        // False, from a value that could not be bound, keeps the statement from being executed.
        return !withParams || fQuery->Params().Count() == 0 || BindParams();
    });
}

// Made anew for every statement, so the limits in TryAgain count for one statement and not for the
// whole script.
struct TSQLExec::TTries {
    int reconnects = 0;
    int waited = 0;  // seconds
    int nextWait = 1;
};

// Runs prepare, executes the query and commits, again and again for as long as TryAgain allows. It
// returns false without a message of its own when prepare does, as prepare has then reported the
// reason; a database failure is reported here, once, after the last try.
bool TSQLExec::RunInTransaction(const std::function<bool()>& prepare) {
    TTries tries;
    while (true) {
        TDBCCustomConnection* conn = fConnection.get();
        // Keeps the exception beyond its catch block, so that the rollback, the waiting and the
        // reconnecting happen outside the handler.
        std::optional<db::EDatabaseError> failure;
        bool ok = true;
        try {
            if (!conn->InTransaction()) conn->StartTransaction();
            ok = prepare();
            if (ok) {
                fQuery->ExecSQL();
                // Inside the try because Firebird does much of the work of a DDL statement at
                // commit: an object in use may be reported only here, and it must lead to a new
                // try as well.
                if (conn->InTransaction()) conn->Commit();
            }
        } catch (const db::EDatabaseError& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = db::EDatabaseError(e.what());
        }
        // A preparation that said no is rolled back too, since the transaction was already
        // started.
        if (failure || !ok) {
            // A connection that is gone has nothing left to roll back.
            try {
                if (conn->InTransaction()) conn->Rollback();
            } catch (const std::exception&) {
            }
        }
        fQuery->SQL().clear();
        fQuery->SetParamCheck(true);
        if (!failure) return ok;
        std::string why;
        if (TryAgain(*failure, tries, why)) continue;
        DoErrorMessage(why.empty() ? std::string(failure->what()) : std::string(failure->what()) + " (" + why + ")");
        return false;
    }
}

// Decides whether the failed statement is run again, and does the reconnecting or waiting before
// it says yes. When it says no, why may hold a remark to add to the error.
bool TSQLExec::TryAgain(const db::EDatabaseError& e, TTries& tries, std::string& why) {
    // A statement the server takes down with it each time is not tried forever.
    const int kReconnects = 3;
    switch (e.Cause) {
        case db::TErrorCause::ConnectionLost:
            ++ConnectionsLost;
            // The old value is compared, so losses one to three each lead to a reconnect and the
            // fourth gives up on this statement. ConnectionsLost counts the fourth as well.
            if (tries.reconnects++ >= kReconnects) return false;
            DoLogNextLine(std::string("Connection lost: ") + e.what());
            DoLogNextLine("ReConnect...");
            if (Reconnect()) return true;
            why = "the database could not be reopened";
            // With no database to reach, the whole run ends and not just this statement.
            fStopped = true;
            fStopReason = why;
            return false;
        case db::TErrorCause::ObjectInUse: {
            // Waits double, none longer than ten seconds, and all within the
            // time allowed.
            const int wait = std::min({tries.nextWait, 10, InUseSeconds - tries.waited});
            if (wait <= 0) {
                if (tries.waited > 0) why = "still in use after " + IntToStr(tries.waited) + " s";
                return false;
            }
            DoLogNextLine("Object in use, trying again in " + IntToStr(wait) + " s: " + e.what());
            std::this_thread::sleep_for(std::chrono::seconds(wait));
            tries.waited += wait;
            tries.nextWait *= 2;
            return true;
        }
        default:
            return false;
    }
}

// A blob slice parameter is named H<offset:8 hex>_<length:8 hex>.
static bool ParseBlobSlice(const std::string& name, unsigned long long& offset, unsigned long long& length) {
    // 18 is H, eight digits, an underscore and eight digits. H00000010_0000000A asks for 10 bytes
    // from offset 16.
    if (name.size() != 18 || (name[0] != 'H' && name[0] != 'h') || name[9] != '_') return false;
    auto hex = [](const std::string& s, unsigned long long& v) {
        if (s.empty()) return false;
        v = 0;
        for (char c : s) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        return true;
    };
    return hex(name.substr(1, 8), offset) && hex(name.substr(10, 8), length);
}

// Fills each parameter either with a slice of the open blob file or through the OnGetParamValue
// event. False means a slice could not be read, and the error has been reported.
bool TSQLExec::BindParams() {
    db::TParams& params = fQuery->Params();
    for (int i = 0; i < params.Count(); ++i) {
        db::TParam* p = params.Items(i);
        unsigned long long offset = 0, length = 0;
        // Without an open blob file even a name in the slice form goes to the event.
        if (!fBlobFile || !ParseBlobSlice(p->Name(), offset, length)) {
            DoGetParamValue(p);
            continue;
        }
        std::string bytes(length, '\0');
        // A read that failed earlier leaves the stream in a failed state, in which every later
        // seek would fail too.
        fBlobFile->clear();
        fBlobFile->seekg(static_cast<std::streamoff>(offset));
        fBlobFile->read(bytes.data(), static_cast<std::streamsize>(length));
        // Also true for a slice reaching past the end of the file: a short read counts as a
        // failure, so no cut value is stored.
        if (!*fBlobFile) {
            DoErrorMessage("Cann't read BlobFile: " + BlobFileName);
            return false;
        }
        p->SetAsBlob(bytes);
    }
    return true;
}

// Opens the file that later slice parameters read from. If it fails, the file set before stays in
// use.
bool TSQLExec::ExecSetBlobFile(TStatement* st) {
    namespace fs = std::filesystem;
    fs::path name = st->ObjName;
    if (!name.has_parent_path()) {
        if (ScriptFileName.empty()) {
            DoErrorMessage("ScriptFileName not specified (for BlobFile).");
            return false;
        }
        // A bare name is looked for beside the script: for /data/update.sql, update.lob becomes
        // /data/update.lob. A name with a directory is taken as written.
        name = fs::path(ScriptFileName).parent_path() / name;
    }
    std::error_code ec;
    if (!fs::is_regular_file(name, ec)) {
        DoErrorMessage("BlobFile not found: " + name.string());
        return false;
    }
    BlobFileName = name.string();
    // Binary, because the offsets in the slice names count bytes and no line break may be
    // translated.
    fBlobFile = std::make_unique<std::ifstream>(name, std::ios::binary);
    return true;
}

// Turns an exception into a reported error and false. A false from the step itself is passed on
// without a message, which is left to the step or its caller.
bool TSQLExec::Reported(const std::function<bool()>& step) {
    try {
        return step();
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        return false;
    }
}

bool TSQLExec::ExecConnect(TStatement* st) {
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) return false;
    return Reported([&] {
        // Closed before ParseConnect overwrites the options. What it parses stays in
        // fConnectionOptions, so a later RECONNECT goes to the same database.
        if (conn->Connected()) conn->SetConnected(false);
        ParseConnect(st->FullText());
        const bool connected = ReopenConnection();
        DoLogNextLine("Connect: \"" + fConnectionOptions.DatabaseName + "\"");
        std::string line = "Dialect: " + IntToStr(fIBServerOptions.SQLDialect) + ".";
        if (!fIBServerOptions.DBCharSet().empty()) line += " DBCharSet: " + fIBServerOptions.DBCharSet() + ".";
        DoLogNextLine(line);
        // The adapter reports its own failure and does not raise; the
        // statement still failed.
        if (!connected) DoErrorMessage("Connect failed: \"" + fConnectionOptions.DatabaseName + "\"");
        return connected;
    });
}

bool TSQLExec::Reconnect() {
    return Reported([&] {
        // Waits grow from one second up to fifteen, within the time allowed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ReconnectSeconds);
        // The waits are 1, 2, 4, 8 and then 15 seconds. The first try comes before any look at the
        // clock, so there is one even when no time is allowed.
        for (int wait = 1;; wait = std::min(wait * 2, 15)) {
            if (ReopenConnection()) return true;
            // Whole seconds only: less than one second left counts as none and ends the tries.
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            DoLogNextLine("ReConnect failed, trying again...");
            // The last wait is cut to the time left, so that one more try falls close to the
            // deadline.
            std::this_thread::sleep_for(std::chrono::seconds(std::min<long long>(wait, left.count())));
        }
    });
}

bool TSQLExec::ExecReconnect(TStatement*) {
    if (!fConnection.get()) return false;
    DoLogNextLine("ReConnect...");
    if (Reconnect()) return true;
    DoErrorMessage("ReConnect failed.");
    // Every statement after it would fail against a database it cannot reach.
    fStopped = true;
    fStopReason = "the database could not be reopened";
    return false;
}

// The statement itself is not read: name and settings come from the options, which must be in
// place before it runs. The new database is opened right away for the statements that follow.
bool TSQLExec::ExecCreateDatabase(TStatement*) {
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) return false;
    return Reported([&] {
        conn->SetConnected(false);
        CopyOptionsToConnection();
        if (conn->CreateDatabase()) {
            conn->SetConnected(true);
            return true;
        }
        DoErrorMessage("Cann't create database.");
        return false;
    });
}

bool TSQLExec::ExecDescriptionStatement(TStatement* st) {
    if (ShowFullLog()) {
        DoLogNextLine("< Update Description >:");
        DoLogNextLine(st->FullText());
    } else {
        DoLogNextLine("<Update Description>");
    }
    return ExecDescription(st);
}

// Sends the statement's own text; TIBSQLExec overrides this to write the description as a
// parameter.
bool TSQLExec::ExecDescription(TStatement* st) { return ExecSQLStatement(st); }

// Runs one statement outside a script and leaves the connection open or closed as it found it.
// There is no result: a failure shows in the statement's ErrMsg and in the error event.
void TSQLExec::ExecuteStatement(TStatement* st) {
    if (!st) return;
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection property not assigned.");
        return;
    }
    const bool wasConnected = conn->Connected();
    if (!wasConnected) conn->SetConnected(true);
    if (!fQuery) fQuery = conn->CreateQuery(this);
    ExecStatement(st);
    fStatement = nullptr;
    if (!wasConnected) conn->SetConnected(false);
    fQuery.reset();
}

// GetScript and AddReConnect do nothing for any other database type.
TIBSQLExec::TIBSQLExec(TComponent* owner) : TSQLExec(owner) { DatabaseType = dbInterBase; }

TIBSQLExec::~TIBSQLExec() = default;

bool TIBSQLExec::ExecStatement(TStatement* st) {
    if (st->Typ == stSetNames) {
        fStatement = st;
        // Only the option changes. A connection already open keeps its character set until the
        // options are copied for the next opening.
        fIBServerOptions.SetDBCharSet(st->ObjName);
        return true;
    }
    return TSQLExec::ExecStatement(st);
}

// Writes a description either by sending the COMMENT ON text or by updating the system table row
// of the object. Both go through RunInTransaction and so share its commit and its retries.
bool TIBSQLExec::ExecDescription(TStatement* st) {
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn || !fQuery) {
        DoErrorMessage("Disconnected from database...");
        return false;
    }
    return RunInTransaction([this, st] {
        fQuery->SetParamCheck(true);
        fQuery->Params().Clear();
        if (fIBServerOptions.IBCompareOptions.UpdateDescriptionMode == udComment) {
            // A colon in the description text must not be taken for a parameter.
            fQuery->SetParamCheck(false);
            fQuery->SetSQLText(st->FullText());
            return true;
        }
        // The description goes in as a parameter, whatever it holds.
        std::vector<std::string> lines;
        if (const TSystemTable* t = SystemTableOf(st->ObjType)) {
            lines.push_back(std::string("UPDATE ") + t->Table);
            lines.push_back("SET RDB$DESCRIPTION = :DESCRIPTION");
            // A kind with an owner column gets both conditions, one without it only the name. The
            // database itself has no name column, so its update has no WHERE at all.
            if (t->OwnerColumn) lines.push_back(std::string("WHERE ") + t->OwnerColumn + " = :OWNNAME AND");
            else if (t->NameColumn) lines.push_back("WHERE");
            if (t->NameColumn) lines.push_back(std::string(t->NameColumn) + " = :OBJNAME");
        }
        fQuery->SetSQLText(JoinLines(lines, "\n"));
        // A parameter the text does not contain is passed over, as OWNNAME is for a table.
        auto set = [this](const char* name, const std::string& v) {
            if (db::TParam* p = fQuery->Params().FindParam(name)) p->SetAsString(v);
        };
        set("DESCRIPTION", st->Description);
        // No description is NULL, as COMMENT ON ... IS '' leaves it: an
        // empty text would read as a description of its own.
        if (st->Description.empty())
            if (db::TParam* p = fQuery->Params().FindParam("DESCRIPTION")) p->Clear();
        set("OWNNAME", st->OwnName);
        set("OBJNAME", st->ObjName);
        return true;
    });
}

// Sends one statement as it stands, without the retries of RunInTransaction and without opening
// the connection. Types not listed in the switch are ignored.
void TIBSQLExec::ExecuteStatement(TStatement* st) {
    if (!st) return;
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection property not assigned.");
        return;
    }
    if (!fQuery) fQuery = conn->CreateQuery(this);
    switch (st->Typ) {
        case stStatement: case stProcedure: case stTrigger: case stDescription:
        case stInsert: case stUpdate: case stDelete: {
            fStatement = st;
            try {
                fQuery->Close();
                fQuery->SQL().clear();
                fQuery->SetParamCheck(false);
                fQuery->SetSQLText(st->FullText());
                LogExecSQL(st);
                fQuery->ExecSQL();
                fQuery->SetParamCheck(true);
                fQuery->Close();
                fQuery->SQL().clear();
                // A statement that has been run by hand is skipped by a later ExecuteScript.
                st->Disabled = true;
                conn->Commit();
            } catch (const std::exception& e) {
                st->ErrMsg = e.what();
                DoErrorMessage(e.what());
                fQuery->Close();
                fQuery->SQL().clear();
                ++Errors;
                conn->Rollback();
            }
            // After the commit or the rollback a new transaction is opened, so the connection is
            // left with one active.
            conn->StartTransaction();
            fStatement = nullptr;
            break;
        }
        default:
            break;
    }
    fQuery.reset();
}

// Takes the options from the quoted values by position, whatever words stand between them. CONNECT
// 'a.fdb' USER 'u' PASSWORD 'p' gives the database a.fdb, the user u and the password p, and
// leaves the role empty.
void TIBSQLExec::ParseConnect(const std::string& text) {
    // A loaded script's CONNECT holds no password: it stays with the options.
    const std::string password = fConnectionOptions.Password;
    fConnectionOptions.DatabaseName.clear();
    fConnectionOptions.UserName.clear();
    fConnectionOptions.Password.clear();
    fConnectionOptions.RoleName.clear();
    std::string rest = text;
    std::string upper = UpperCase(rest);
    size_t p = upper.find("CONNECT '");
    // Nine characters are CONNECT, the blank and the opening quote. The position found in the
    // upper-case copy fits the original, since changing ASCII letters keeps the length.
    if (p != std::string::npos) rest.erase(p, 9);
    size_t q = rest.find('\'');
    fConnectionOptions.DatabaseName = rest.substr(0, q);
    // The following quoted values are taken by position: user, password, role.
    std::vector<std::string> values;
    while (q != std::string::npos && values.size() < 3) {
        // q is the closing quote of the value before, so the next quote opens a new value.
        size_t open = rest.find('\'', q + 1);
        if (open == std::string::npos) break;
        size_t close = rest.find('\'', open + 1);
        if (close == std::string::npos) break;
        values.push_back(rest.substr(open + 1, close - open - 1));
        q = close;
    }
    if (values.size() > 0) fConnectionOptions.UserName = values[0];
    if (values.size() > 1) fConnectionOptions.Password = values[1];
    if (values.size() > 2) fConnectionOptions.RoleName = values[2];
    // The placeholder brings the kept password back; a CONNECT with no password leaves it empty.
    if (fConnectionOptions.Password == kHiddenPassword) fConnectionOptions.Password = password;
}

// Parses the script and fills the statement list through OnAddStatement, then takes over the
// settings the script made. The objects built while parsing serve only the parser and go at the
// end of the call.
void TIBSQLExec::LoadScript(const std::vector<std::string>& aScript) {
    // Only the statements go: the connection and the server version the
    // caller gave are what the script is read for and runs on.
    TCustomSQLExec::Clear();
    MsgManager()->Clear();
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    TIbExParser parser(nullptr);
    parser.IBServerOptions().SQLServerVersion = fIBServerOptions.SQLServerVersion;
    // A script that names no dialect is read as isql reads it: in dialect 3.
    parser.InitialSQLDialect = 3;
    parser.ScriptFileName = ScriptFileName;
    parser.OnErrorMessage = [this](TObject* sender, const std::string& t) {
        if (OnErrorMessage) OnErrorMessage(sender, t);
    };
    parser.OnLogNextLine = [this](TObject* sender, const std::string& t) {
        if (OnLogNextLine) OnLogNextLine(sender, t);
    };
    parser.OnProgressUpdate = [this](TObject* sender, int v, int m) {
        if (OnProgressUpdate) OnProgressUpdate(sender, v, m);
    };
    // Each statement the parser finds is added here and handed back to it through st. Holding the
    // parser by reference is sound because the callback lives no longer than the parser.
    parser.OnAddStatement = [this, &parser](TObject*, const std::string& aText, TStatType aTyp,
                                            const std::string& aObjName, TDbObject aObjType, TDbOperation aOperation,
                                            const std::string& aOwnName, TStatement*& st) {
        st = Add(aText, aTyp, aObjName, aObjType, aOperation, aOwnName, "");
        if (st && !parser.StatementDescription.empty()) st->Description = parser.StatementDescription;
    };
    DoLogNextLine("Loading script...");
    parser.ParseScript(aScript, &objs);
    // A CONNECT, SET NAMES or SET SQL DIALECT of the script sets what it runs with.
    if (!parser.ConnectionOptions().DatabaseName.empty()) fConnectionOptions.Assign(parser.ConnectionOptions());
    const TIBServerOptions& read = parser.IBServerOptions();
    // The dialect is always taken over, as the parser starts from 3; the other settings replace
    // the caller's only where the script gave one.
    fIBServerOptions.SQLDialect = read.SQLDialect;
    if (!read.DBCharSet().empty()) fIBServerOptions.SetDBCharSet(read.DBCharSet());
    if (read.IBDatabaseOptions.PageSize != 0) fIBServerOptions.IBDatabaseOptions.PageSize = read.IBDatabaseOptions.PageSize;
    MsgManager()->CopyFrom(parser.MsgManager());
    // Any error counted here makes ExecuteScript refuse to run the list.
    LoadErrors = parser.MsgManager()->ErrCount();
    DoLogNextLine("Script loaded.");
}

// Closes whatever is open and opens again with the current options. An exception is reported and
// does not reach the caller.
void TIBSQLExec::ConnectToDatabase() {
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) return;
    try {
        ReopenConnection();
        DoLogNextLine("Connect: \"" + fConnectionOptions.DatabaseName + "\"");
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
    }
}

void TIBSQLExec::DisconnectFromDatabase() {
    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) return;
    try {
        if (conn->Connected()) {
            // The name comes from the connection's own options, because LoadScript may have
            // changed fConnectionOptions since it was opened.
            DoLogNextLine("Disconnect: \"" + conn->ConnectionOptions().DatabaseName + "\"");
            conn->SetConnected(false);
        }
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
    }
}

}  // namespace dbc
