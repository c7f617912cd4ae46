#include "app/fbschema/FbSchema.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>

#include "app/OrphanPages.h"
#include "app/RunOptions.h"
#include "app/SafetyCopy.h"
#include "app/ScriptFile.h"
#include "app/fbschema/ExportFiles.h"
#include "app/fbschema/Plan.h"
#include "engine/core/TextHelpers.h"
#include "engine/extract/BackgroundExtraction.h"
#include "engine/kinds/TblData.h"
#include "engine/model/Objs.h"

namespace fbschema {

TFbSchema::TFbSchema(TCommandLine commandLine, std::ostream& out, std::ostream& err)
    : fCL(std::move(commandLine)),
      fOut(out),
      fErr(err),
      fProgress(2, !fCL.Quiet),
      fLive(std::make_unique<zeos::TZConnection>()),
      fReference(std::make_unique<zeos::TZConnection>()),
      fLiveAdapter(std::make_unique<dbc::TDBCConnectionZEOS>()),
      fReferenceAdapter(std::make_unique<dbc::TDBCConnectionZEOS>()),
      fLiveStructure(std::make_unique<dbc::TDBStructure>()),
      fReferenceStructure(std::make_unique<dbc::TDBStructure>()),
      fLiveExtract(std::make_unique<dbc::TIBDBExtract>()),
      fReferenceExtract(std::make_unique<dbc::TIBDBExtract>()),
      fComparer(std::make_unique<dbc::TDBComparer>()),
      fExec(std::make_unique<dbc::TIBSQLExec>()) {
    ConfigureConnection(*fLive, true);
    ConfigureConnection(*fReference, false);
    // A command line names whole connection strings; the updater's host
    // setting prefixes only its own fixed paths.
    for (zeos::TZConnection* c : {fLive.get(), fReference.get()}) {
        c->HostName.clear();
        if (fCL.User) c->User = *fCL.User;
        if (fCL.Password) c->Password = *fCL.Password;
    }
    fLive->Database = fCL.Live;
    fReference->Database = fCL.Reference;

    TEngineEvents events;
    events.Log = [this](dbc::TObject*, const std::string& t) { fProgress.Caption(Hide(t)); };
    events.Error = [this](dbc::TObject*, const std::string& t) {
        if (fAt) Error(*fAt + ": " + t);
        else Error(t);
    };
    events.Progress = [this](dbc::TObject*, int v, int m) { fProgress.Update(v, m); };
    const TEngineParts parts{*fLive,          *fReference,          *fLiveAdapter,    *fReferenceAdapter,
                             *fLiveStructure, *fReferenceStructure, *fLiveExtract,    *fReferenceExtract,
                             *fComparer,      *fExec};
    WireEngine(parts, events);
    // Counted as the interruption and the plan count them: what reaches the
    // database, not the client settings and comments around it.
    fExec->OnAfterStatementExecute = [this](dbc::TObject*, int i) {
        if (const dbc::TStatement* st = fExec->GetStatement(i); !st->Disabled && dbc::TSQLExec::SentToDatabase(st))
            ++fRun;
    };

    fComparer->CompareObjects = fCL.Kinds;
    for (dbc::TIBDBExtract* e : {fLiveExtract.get(), fReferenceExtract.get()}) {
        e->ExtractObjects = fCL.Kinds;
        e->SetIncludeObjsNames(fCL.Include);
        e->SetExcludeObjsNames(fCL.Exclude);
    }
}

TFbSchema::~TFbSchema() = default;

std::string TFbSchema::Hide(std::string text) const {
    // A server message may repeat what it was given, the login among it.
    const std::initializer_list<const std::string*> passwords{&fLive->Password, &fReference->Password,
                                                               &fScriptPassword};
    for (const std::string* pw : passwords)
        for (size_t at; !pw->empty() && (at = text.find(*pw)) != std::string::npos;) text.replace(at, pw->size(), "***");
    return text;
}

void TFbSchema::Error(const std::string& text) {
    fLastError = text;
    if (fQuietErrors) return;
    fProgress.Clear();
    fErr << "fbschema: " << Hide(text) << std::endl;
}

int TFbSchema::Run() {
    if (fCL.Command == "diff") return Diff();
    if (fCL.Command == "export") return Export();
    if (fCL.Command == "load") return Load();
    return Apply();
}

bool TFbSchema::Open(zeos::TZConnection& c, const std::string& name) {
    fProgress.Caption("Opening " + name + "...");
    try {
        c.Connect();
        return true;
    } catch (const std::exception& e) {
        std::string hint;
        // The embedded engine of another process, or a server, has the file:
        // only through that server can two programs share it.
        if (std::string(e.what()).find("already opened with engine instance") != std::string::npos &&
            name.find(':') == std::string::npos) {
            std::error_code ec;
            hint = "\n  The file is open in a Firebird server or another program; through the server, name it as "
                   "localhost:" + std::filesystem::absolute(name, ec).string();
        }
        Error(name + ": cannot open the database: " + e.what() + hint);
        return false;
    }
}

bool TFbSchema::Read(const std::function<bool()>& extract, const std::string& name) {
    fAt = &name;
    bool ok = false;
    try {
        ok = extract();
    } catch (const std::exception& e) {
        Error(name + ": " + e.what());
    }
    fAt = nullptr;
    // A structure read only in part would make what it lacks look obsolete.
    if (!ok) Error(name + ": the structure could not be read completely");
    return ok;
}

namespace {

const char* const kCutShort = ": an index statement of an earlier run was cut short";

// Whether a database name reaches the file through this machine: a path, or
// a path after the name of this machine's server.
bool OnThisMachine(const std::string& database) {
    const std::string path = WithoutHost(database);
    if (path == database) return true;
    std::string host = database.substr(0, database.size() - path.size() - 1);
    host = host.substr(0, host.find('/'));
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

}  // namespace

void TFbSchema::FreeWhatCutsLeft() {
    std::string why;
    const int freed = TOrphanPages::Free(*fLive, why);
    if (freed < 0) {
        fProgress.Clear();
        fErr << "fbschema: the pages a cut table creation left could not be freed: " << Hide(why) << std::endl;
    } else if (freed > 0 && !fCL.Quiet) {
        fProgress.Clear();
        fOut << "a table creation of an earlier run was cut short; the pages it left were freed." << std::endl;
    }
    // The note lies beside the file: only a file of this machine has one.
    const std::string path = WithoutHost(fCL.Live);
    std::error_code ec;
    if (!OnThisMachine(fCL.Live) || !std::filesystem::is_regular_file(path, ec)) return;
    fNote = std::make_unique<TIndexUnderWay>(path);
    using TMend = TIndexUnderWay::TMend;
    const auto told = [this](const std::string& table, TMend mend, const std::string& why) {
        if (mend == TMend::Failed) {
            fProgress.Clear();
            fErr << "fbschema: table " << table << kCutShort << ", and what it left could not be freed ("
                 << Hide(why) << "); a backup and restore (gbak) removes it" << std::endl;
        }
        if (mend != TMend::Freed || fCL.Quiet) return;
        fProgress.Clear();
        fOut << "table " << table << kCutShort << "; what it left was freed." << std::endl;
    };
    fRemade = fNote->FreeWhatCutsLeft(*fLive, [this](const std::string& n) { return fExec->QuoteObjName(n); },
                                      told);
}

void TFbSchema::MarkRemade() {
    for (auto it = fRemade.begin(); it != fRemade.end();) {
        dbc::TTblData* t = fCL.Kinds.Contains(dbc::coTable) ? fLiveStructure->Objs()->GetTable(*it) : nullptr;
        if (!fCL.Quiet) {
            fProgress.Clear();
            fOut << "table " << *it << kCutShort << " and it holds no rows: "
                 << (t ? "it is dropped and created again." : "an apply that compares it makes it again.")
                 << std::endl;
        }
        if (t) t->Damaged = true;
        it = t ? std::next(it) : fRemade.erase(it);
    }
}

bool TFbSchema::ReadAndCompare(bool freeWhatCutsLeft) {
    if (!Open(*fLive, fCL.Live) || !Open(*fReference, fCL.Reference)) return false;
    // Read from the live database, which the script is written for.
    const zeos::TZDatabaseInfo& info = fLive->DatabaseInfo();
    const TEngineParts parts{*fLive,          *fReference,          *fLiveAdapter,    *fReferenceAdapter,
                             *fLiveStructure, *fReferenceStructure, *fLiveExtract,    *fReferenceExtract,
                             *fComparer,      *fExec};
    SetServerVersion(parts, fCL.ServerVersion.value_or(dbc::ServerVersionOfODS(info.ODSMajor, info.ODSMinor)));
    if (freeWhatCutsLeft) FreeWhatCutsLeft();
    // Both are read at once; what the reference's reading says comes after
    // the live one's, and nothing of it when the live one fails.
    dbc::TBackgroundExtraction reference(*fReferenceExtract);
    if (!Read([this] { return fLiveExtract->ExtractDatabase(); }, fCL.Live)) return false;
    if (!Read([&reference] { return reference.Finish(); }, fCL.Reference)) return false;
    fLiveStructure->Objs()->CompareObjects = fCL.Kinds;
    fReferenceStructure->Objs()->CompareObjects = fCL.Kinds;
    MarkRemade();
    fAt = &fCL.Live;
    fComparer->CompareDatabases();
    fAt = nullptr;
    return true;
}

std::unique_ptr<TPlan> TFbSchema::Plan() {
    fProgress.Caption("Counting the rows at stake...");
    return std::make_unique<TPlan>(*fExec, *fLiveStructure->Metadata(), [this](const std::string& q, std::string& why) {
        return fExec->CountRowsBeforeRun(q, why);
    });
}

int TFbSchema::Diff() {
    if (!ReadAndCompare()) return exDatabase;
    const std::unique_ptr<TPlan> plan = Plan();
    fLive->Disconnect();
    fReference->Disconnect();
    std::string text;
    if (fCL.Format == "json") {
        text = plan->Json(fCL.Reference, fCL.Live, [this](const std::string& t) { return Hide(t); });
    } else {
        text = "/* fbschema diff: " + plan->Summary() + ".\n   Brings " + Hide(fCL.Live) + " to the structure of " +
               Hide(fCL.Reference) + "; runs as it is under isql -b -i. */\n";
        if (!plan->Empty()) {
            WriteForIsql();
            plan->Explain(*fExec, *fLiveStructure->Metadata());
            plan->MarkLosses();
            text += ScriptText(*fExec, [this](const std::string& l) { return Hide(l); });
        }
    }
    fProgress.Clear();
    if (fCL.Output.empty()) {
        fOut << text << std::flush;
    } else if (!WriteScriptFile(fCL.Output, text)) {
        Error(fCL.Output + ": cannot write the script");
        return exDatabase;
    }
    if (!fCL.Quiet) {
        std::ostream& s = fCL.Output.empty() ? fErr : fOut;
        if (!plan->Empty())
            s << "The script has " << plan->Statements().size() << " statements that bring " << fCL.Live
              << " to the structure of " << fCL.Reference << ": " << plan->Summary() << "." << std::endl;
        else
            s << fCL.Live << " already has the structure of " << fCL.Reference << "." << std::endl;
    }
    return fCL.ExitCode && !plan->Empty() ? exDifferent : exOk;
}

void TFbSchema::WriteForIsql() {
    // isql commits only DDL by itself: an update of a system table (the
    // forms Firebird 2.5 is given) would stay open in its transaction, and
    // the next DDL on the same object would meet it as a concurrent update.
    // apply commits each statement; the script then does too.
    static const std::regex ddl(R"(^\s*(/\*[\s\S]*?\*/\s*)*(CREATE|ALTER|DROP|RECREATE|COMMENT|GRANT|REVOKE|DECLARE)\b)",
                                std::regex::icase);
    for (int i = 0; i < fExec->StatementsCount(); ++i)
        if (const dbc::TStatement* st = fExec->GetStatement(i);
            !st->Disabled && dbc::TSQLExec::SentToDatabase(st) && !std::regex_search(st->FullText(), ddl))
            fExec->IBServerOptions().IBCompareOptions.GenerateCOMMIT = true;
    // A view's terminator on a line of its own puts that line break into
    // the source a Firebird 2.5 server keeps, which apply never sends; on the
    // view's last line it does not (unless that line ends in a comment).
    for (int i = 0; i < fExec->StatementsCount(); ++i)
        if (dbc::TStatement* st = fExec->GetStatement(i);
            st->ObjType == dbc::dboView && st->Typ == dbc::stStatement && st->Text.size() > 1 &&
            st->Text.back().find("--") == std::string::npos)
            st->Text = {st->FullText()};
    // isql has no RECONNECT: under -b it stops there and leaves the rest of
    // the script unapplied. Only the text changes; apply still reconnects.
    for (int i = 0; i < fExec->StatementsCount(); ++i)
        if (dbc::TStatement* st = fExec->GetStatement(i); st->Typ == dbc::stReconnect)
            st->Text = {"/* fbschema apply reconnects here, so that the server lets go of what the connection used;",
                        "   isql cannot, and commits. */",
                        "COMMIT"};
}

int TFbSchema::Apply() {
    if (!ReadAndCompare(true)) return exDatabase;
    // A reference without tables is an update package never filled: against
    // it every live table, rows and all, would be dropped.
    if (fCL.Kinds.Contains(dbc::coTable) && fReferenceStructure->Objs()->Tbl.Empty() &&
        !fLiveStructure->Objs()->Tbl.Empty()) {
        Error(fCL.Reference + ": the reference holds no table; nothing was changed");
        return exDatabase;
    }
    fReference->Disconnect();
    const std::unique_ptr<TPlan> plan = Plan();
    if (const int refused = Refusal(*plan)) return refused;
    if (!fCL.Backup.empty() && !plan->Empty() && !Backup()) return exDatabase;
    return Execute(fCL.Live);
}

bool TFbSchema::Backup() {
    // The copy is of the file, so the file must be on this machine: a path,
    // or the path after a server's name (host:/path, host/port:/path).
    const std::string path = WithoutHost(fCL.Live);
    const bool server = path != fCL.Live;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Error(fCL.Live + ": --backup copies the database file, which is not a file of this machine; nothing was changed");
        return false;
    }
    fProgress.Caption("Copying " + path + " to " + fCL.Backup + "...");
    // As the updater does: a server keeps the file open and changing, so it
    // holds it still in backup mode while the file is copied; the embedded
    // engine lets the file go.
    auto run = [this](const char* sql) { zeos::Execute(*fLive, sql); };
    TSafetyCopy::TServerHold hold{[&] {
                                      if (!fLive->Connected()) fLive->Connect();
                                      run("ALTER DATABASE BEGIN BACKUP");
                                  },
                                  [&] { run("ALTER DATABASE END BACKUP"); }};
    if (!server) fLive->Disconnect();
    try {
        TSafetyCopy(path).CopyTo(fCL.Backup, server ? &hold : nullptr);
    } catch (const std::exception& e) {
        Error(fCL.Backup + ": no copy of " + fCL.Live + ": " + e.what() + "; nothing was changed");
        return false;
    }
    fProgress.Clear();
    if (!fCL.Quiet) fOut << "Copied " << fCL.Live << " to " << fCL.Backup << "." << std::endl;
    return true;
}

int TFbSchema::Refusal(const TPlan& plan) {
    // Diffing the wrong pair plans the drop of every table the other one
    // lacks: a mistake no statement count would show.
    const int tables = fLiveStructure->Objs()->Tbl.Count(), dropped = plan.TablesDropped();
    if (dropped >= 2 && dropped * 2 > tables && !fCL.Force) {
        Error(fCL.Live + ": the update would drop " + std::to_string(dropped) + " of its " + std::to_string(tables) +
              " tables; are these the right databases? Nothing was changed (--force runs it)");
        return exRefused;
    }
    const std::vector<std::string> losses = plan.LossLines();
    if (losses.empty()) return exOk;
    fProgress.Clear();
    const bool refused = !fCL.AllowDataLoss;
    std::ostream& s = refused ? fErr : fOut;
    if (refused || !fCL.Quiet) {
        s << "The update loses data:" << std::endl;
        for (const std::string& l : losses) s << "  " << Hide(l) << std::endl;
    }
    if (!refused) return exOk;
    Error(fCL.Live + ": the update loses data; nothing was changed (--allow-data-loss runs it)");
    return exRefused;
}

int TFbSchema::Execute(const std::string& name) {
    int total = 0, started = 0;
    for (int i = 0; i < fExec->StatementsCount(); ++i)
        if (const dbc::TStatement* st = fExec->GetStatement(i); !st->Disabled && dbc::TSQLExec::SentToDatabase(st))
            ++total;
    // Asked only before statements that go to the database, so the count is
    // of the same statements as the total.
    fExec->OnCheckBeforeRun = [&](dbc::TStatement* st) -> std::string {
        if (!TInterruptGuard::Interrupted()) {
            ++started;
            return "";
        }
        fStoppedAt = st;
        return "interrupted after " + std::to_string(started) + " of " + std::to_string(total) + " statements";
    };
    fInterrupt.StatementsRun();
    fAt = &name;
    std::optional<TIndexUnderWay::TWatch> watch;
    if (fNote) watch.emplace(*fNote, *fExec, *fLive, fRemade, [this](const std::filesystem::path& note) {
        Error("cannot write " + note.string());
    });
    const bool executed = fExec->ExecuteScript();
    watch.reset();
    fAt = nullptr;
    fExec->OnCheckBeforeRun = nullptr;
    fLive->Disconnect();
    fProgress.Clear();
    const int status = Summary(executed);
    return fStoppedAt ? exInterrupted : status;
}

int TFbSchema::Summary(bool executed) {
    std::vector<const dbc::TStatement*> failed;
    for (int i = 0; i < fExec->StatementsCount(); ++i)
        if (const dbc::TStatement* st = fExec->GetStatement(i); !st->ErrMsg.empty() && st != fStoppedAt)
            failed.push_back(st);
    // The stop itself counts as an error of the run, not as a failure.
    const bool ok = (executed || fStoppedAt) && failed.empty() && fExec->Errors == (fStoppedAt ? 1 : 0);
    if (!fCL.Quiet || !ok) {
        std::ostream& s = fOut;
        s << "Statements run: " << fRun << ", failed: " << std::max<size_t>(failed.size(), ok ? 0 : 1) << std::endl;
        for (const dbc::TStatement* st : failed)
            s << "  failed: " << Hide(st->Caption()) << ": " << Hide(st->ErrMsg) << std::endl;
        if (!executed && failed.empty() && !fStoppedAt) s << "  the script stopped before its end" << std::endl;
    }
    return ok ? exOk : exStatementsFailed;
}

bool TFbSchema::OpenTheDatabase() {
    const std::string& name = fCL.Database;
    fLive->Database = name;
    if (!Open(*fLive, name)) return false;
    const TEngineParts parts{*fLive,          *fReference,          *fLiveAdapter,    *fReferenceAdapter,
                             *fLiveStructure, *fReferenceStructure, *fLiveExtract,    *fReferenceExtract,
                             *fComparer,      *fExec};
    const zeos::TZDatabaseInfo& info = fLive->DatabaseInfo();
    SetServerVersion(parts, fCL.ServerVersion.value_or(dbc::ServerVersionOfODS(info.ODSMajor, info.ODSMinor)));
    return true;
}

int TFbSchema::Export() {
    const std::string& name = fCL.Database;
    if (!OpenTheDatabase()) return exDatabase;
    if (!Read([this] { return fLiveExtract->ExtractDatabase(); }, name)) return exDatabase;
    fLive->Disconnect();

    dbc::TObjs& objs = *fLiveStructure->Metadata();
    objs.CompareObjects = fCL.Kinds;
    objs.ScriptOptions().Connect = fCL.Connect;
    // The script creates a database of its own: by default the file the
    // command line named, without the server that held it, since whoever runs
    // the script chooses where. The password stays with them.
    objs.ConnectionOptions().DatabaseName = fCL.DatabaseName.value_or(WithoutHost(name));
    objs.ConnectionOptions().UserName = fLive->User;
    if (!fCL.Directory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(fCL.Directory, ec);
        if (ec) {
            Error(fCL.Directory + ": cannot create the folder: " + ec.message());
            return exDatabase;
        }
        objs.MetadataSaveDir = fCL.Directory;
        // A constraint by its name, not by its text; the server's name for
        // one the script did not name.
        objs.MetadataFileBase = [names = std::make_shared<TExportFileNames>()](const dbc::TDbObj& obj,
                                                                               const std::string& kind) {
            return names->Base(kind, !obj.ObjName.empty() ? obj.ObjName.str()
                                     : !obj.SysName.empty() ? obj.SysName
                                                            : obj.ObjKeyDef());
        };
    }
    fProgress.Caption("Writing the script...");
    std::vector<std::string> lines;
    objs.ExtractMetadata(lines);
    fProgress.Clear();
    if (objs.MetadataSaveErrors > 0) {
        for (const std::string& failure : objs.MetadataSaveFailures) Error("cannot write " + failure);
        Error(fCL.Directory + ": " + std::to_string(objs.MetadataSaveErrors) + " files could not be written");
        return exDatabase;
    }
    std::string script;
    for (const std::string& l : lines) script += l + "\r\n";
    if (!fCL.Output.empty()) {
        if (!WriteScriptFile(fCL.Output, script)) {
            Error(fCL.Output + ": cannot write the script");
            return exDatabase;
        }
    } else if (fCL.Directory.empty()) {
        fOut << script << std::flush;
    }
    if (!fCL.Quiet) {
        int count = 0;
        for (dbc::TObjList* l : objs.KindLists()) count += l->Count();
        std::ostream& s = fCL.Output.empty() && fCL.Directory.empty() ? fErr : fOut;
        s << "Exported " << count << " objects of " << name;
        if (!fCL.Output.empty()) s << " to " << fCL.Output;
        if (!fCL.Directory.empty()) s << (fCL.Output.empty() ? " to " : " and ") << "one file each in " << fCL.Directory;
        s << "." << std::endl;
    }
    return exOk;
}

bool TFbSchema::WritesFiles(const dbc::TStatement& st) {
    static const std::regex files(
        R"(^\s*(/\*[\s\S]*?\*/\s*)*(CREATE\s+SHADOW\b|ALTER\s+DATABASE\b[\s\S]*\bADD\s+(DIFFERENCE\s+)?FILE\b))",
        std::regex::icase);
    return std::regex_search(st.FullText(), files);
}

int TFbSchema::Load() {
    const std::string& name = fCL.Database;
    // The server the script is read for decides which words it reserves.
    if (!OpenTheDatabase()) return exDatabase;

    // The reader's errors are listed below with their places, not as they come.
    fQuietErrors = true;
    fExec->LoadFromFile(fCL.Script);
    fQuietErrors = false;
    fScriptPassword = fExec->ConnectionOptions().Password;
    if (fExec->LoadErrors > 0) {
        fLive->Disconnect();
        fProgress.Clear();
        int listed = 0;
        for (const auto& m : fExec->MsgManager()->Messages()) {
            if (m->MsgType != dbc::mt_Err) continue;
            ++listed;
            fErr << "fbschema: " << fCL.Script << ":" << m->PosY << ":" << m->PosX << ": " << Hide(m->Msg) << std::endl;
        }
        if (listed == 0) Error(fLastError);  // a file that is no script at all
        Error(fCL.Script + ": the script has errors; nothing was run on " + name);
        return exUsage;
    }
    // isql runs a script without SET NAMES in the character set NONE, and
    // what the script stores takes the set it was sent in (a computed
    // column's literals make its type): such a script is sent as NONE too.
    // Any other SET NAMES is sent as UTF8, since the reader holds the text
    // in UTF-8 whatever the script names.
    std::string names = "NONE";
    for (int i = 0; i < fExec->StatementsCount(); ++i)
        if (dbc::TStatement* st = fExec->GetStatement(i); st->Typ == dbc::stSetNames)
            names = dbc::UpperCase(st->ObjName) == "NONE" ? "NONE" : "UTF8";
    if (names != fLive->ClientCodepage) {
        fLive->Disconnect();
        fLive->ClientCodepage = names;
        if (!Open(*fLive, name)) return exDatabase;
    }
    // The script runs on the database the command line names: a CONNECT or
    // CREATE DATABASE in it must not take it elsewhere, and a shadow or a
    // secondary file must not be written at a path of the script's choosing
    // unless asked for.
    for (int i = 0; i < fExec->StatementsCount(); ++i) {
        dbc::TStatement* st = fExec->GetStatement(i);
        std::string why;
        if (st->Typ == dbc::stConnect || st->Typ == dbc::stCreateDb || st->Typ == dbc::stReconnect)
            why = "the script runs on " + name;
        else if (!fCL.AllowFiles && WritesFiles(*st))
            why = "it writes files beside the database (--allow-files runs it)";
        else
            continue;
        st->Disabled = true;
        if (!fCL.Quiet) fErr << "fbschema: skipped, " << why << ": " << Hide(st->Caption()) << std::endl;
    }
    return Execute(name);
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TCommandLine cl;
    try {
        cl = ParseCommandLine(args);
    } catch (const EUsage& e) {
        err << "fbschema: " << e.what() << "\n"
            << "Try 'fbschema --help'." << std::endl;
        return exUsage;
    }
    if (cl.Help) {
        out << HelpText(cl.Command);
        return exOk;
    }
    if (cl.Version) {
        out << "fbschema " << ProgramVersion() << "\nFirebird client library: " << ClientLibraryVersion() << std::endl;
        return exOk;
    }
    try {
        if (!cl.PasswordFile.empty()) cl.Password = FetchPassword(cl.PasswordFile, std::cin);
    } catch (const EUsage& e) {
        err << "fbschema: " << e.what() << std::endl;
        return exUsage;
    }
    try {
        return TFbSchema(cl, out, err).Run();
    } catch (const std::exception& e) {
        err << "fbschema: " << e.what() << std::endl;
        return exDatabase;
    }
}

}  // namespace fbschema
