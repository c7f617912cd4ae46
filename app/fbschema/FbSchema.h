#pragma once
// One fbschema command over a pair of databases, with the engine wired as
// the unattended updater wires it.

#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>

#include "app/EngineWiring.h"
#include "app/IndexUnderWay.h"
#include "app/TerminalProgress.h"
#include "app/fbschema/CommandLine.h"
#include "app/fbschema/Interrupt.h"

namespace fbschema {

class TPlan;

class TFbSchema {
public:
    // `out` takes the script of diff without -o and the summaries; `err` the
    // errors; the progress bar goes to descriptor 2 when it is a terminal.
    TFbSchema(TCommandLine commandLine, std::ostream& out, std::ostream& err);
    ~TFbSchema();

    // The exit status of the command.
    int Run();

private:
    int Diff();
    int Apply();
    int Export();
    int Load();
    // Opens the one database of export and load and sets the server version
    // from it; false (the error told) when it cannot be opened.
    bool OpenTheDatabase();
    // Runs the script on the database named, statement by statement; a
    // signal stops it between two statements. The exit status.
    int Execute(const std::string& name);
    // What the script does, with the rows at stake counted on the live
    // database, which must be open.
    std::unique_ptr<TPlan> Plan();
    // The exit status that refuses a plan that drops most live tables or
    // loses data without the options that allow it (the losses listed), or
    // exOk.
    int Refusal(const TPlan& plan);
    // apply --backup: the live database copied before the first statement,
    // as the updater's safety copy; false (the error told) without a copy.
    bool Backup();
    // A statement that has the server write a file at a path it names: a
    // shadow, a secondary file, the file of backup mode's changes.
    static bool WritesFiles(const dbc::TStatement& st);
    // Gives the script's reconnects a text isql runs, and commits after each
    // statement where isql would not commit by itself; for a script that is
    // written, never one that is executed.
    void WriteForIsql();
    // Prints how many statements ran and which failed; the exit status.
    int Summary(bool executed);
    // Opens both databases, reads both structures and compares them; false
    // (the error already told) when a database cannot be opened or read.
    // apply also frees first what a cut index statement of an earlier run
    // left (app/IndexUnderWay.h), before anything is read.
    bool ReadAndCompare(bool freeWhatCutsLeft = false);
    void FreeWhatCutsLeft();
    // The empty tables a cut left are marked for the comparison to make
    // again, where it compares them.
    void MarkRemade();
    bool Open(zeos::TZConnection& c, const std::string& name);
    bool Read(const std::function<bool()>& extract, const std::string& name);
    void Error(const std::string& text);
    std::string Hide(std::string text) const;

    TCommandLine fCL;
    std::ostream& fOut;
    std::ostream& fErr;
    TTerminalProgress fProgress;
    TInterruptGuard fInterrupt;
    // The statement a signal kept from running: it did not fail.
    const dbc::TStatement* fStoppedAt = nullptr;
    // The database the current step works on, named in engine errors.
    const std::string* fAt = nullptr;
    int fRun = 0;
    // While set, errors are kept (the last in fLastError) instead of printed.
    bool fQuietErrors = false;
    std::string fLastError;
    // A password the loaded script gave, hidden like the command line's.
    std::string fScriptPassword;

    // The note of index statements beside a live database file of this
    // machine, and the empty tables a cut leaves to be made again.
    std::unique_ptr<TIndexUnderWay> fNote;
    std::set<std::string> fRemade;

    std::unique_ptr<zeos::TZConnection> fLive, fReference;
    std::unique_ptr<dbc::TDBCConnectionZEOS> fLiveAdapter, fReferenceAdapter;
    std::unique_ptr<dbc::TDBStructure> fLiveStructure, fReferenceStructure;
    std::unique_ptr<dbc::TIBDBExtract> fLiveExtract, fReferenceExtract;
    std::unique_ptr<dbc::TDBComparer> fComparer;
    std::unique_ptr<dbc::TIBSQLExec> fExec;
};

// The whole program: arguments after the program name in, exit status out.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fbschema
