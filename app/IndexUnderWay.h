#pragma once
// A kill or a power cut in the middle of a statement that builds an index (a
// new index, a key, an index made active) leaves the slot the engine took for
// it on the table's index root page, marked as being built by a transaction
// that is now dead. Nothing in the system tables shows it. Firebird 2.5 and
// 3.0 free such a slot at the next write to the table; but once a sweep has
// moved the oldest interesting transaction far past the dead one, that write
// crashes the engine when it comes from a snapshot transaction: the store's
// next sale would take its server down, or the program that holds the file.
// A write from a read-committed transaction frees the slot safely whatever
// the sweep did (the engine then notes the dead transaction's state in its
// shared table, not in the snapshot's own copy that the sweep left behind).
// Firebird 4 and later free it safely from any transaction.
//
// So for the length of each such statement the programs note, beside the
// database (DATPDV.fdb.index-under-way), the table it builds on, and the next
// run frees what the note names before anything else. On the databases of
// Firebird 4 and later nothing is noted.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "engine/exec/SQLExec.h"
#include "platform/zeos/ZConnection.h"

class TIndexUnderWay {
public:
    explicit TIndexUnderWay(const std::filesystem::path& database);

    // The tables the note names: those whose index statement began and never
    // ended cleanly. Read once, when the object is made: one program at a time
    // keeps the note of a database (its lock).
    const std::set<std::string>& Tables() const { return fTables; }

    // The statement is about to build an index on the table. The note reaches
    // the disk before the statement does, or a power cut could leave the slot
    // and lose the note. False when it cannot be written: the update goes on.
    bool Begin(const std::string& table);
    // The statement ended, applied or refused by the server: nothing of it is
    // left to free.
    void End(const std::string& table);
    // What is left of the note once these tables are dealt with.
    void Forget(const std::set<std::string>& tables);

    const std::filesystem::path& Path() const { return fPath; }

    // What freeing a table's slot found.
    enum class TMend {
        Freed,    // a row was written and rolled back: any slot left is free
        Empty,    // no row to write: only making the table again frees it
        Missing,  // the table is not there (its creation was what the cut undid)
        Failed,   // the write was refused; why says it
    };
    using TQuote = std::function<std::string(const std::string&)>;
    using TTold = std::function<void(const std::string& table, TMend mend, const std::string& why)>;

    // Frees on the live database what the cuts the note names left, where
    // its engine needs it, and tells each table's outcome. The tables that
    // only making again frees (the empty ones) and those that failed stay
    // in the note; the empty ones are returned, for the comparison to drop
    // and create again (their structure's tables are marked damaged). quote
    // writes a name as SQL for the live database's server.
    std::set<std::string> FreeWhatCutsLeft(zeos::TZConnection& conn, const TQuote& quote, const TTold& told);

    // Writes one row of the table back unchanged in a read-committed
    // transaction and rolls it back. The write fires the table's update
    // triggers: what they change is rolled back with it, but a generator
    // they step or an autonomous transaction they run is not.
    static TMend Mend(zeos::TZConnection& conn, const std::string& table, const TQuote& quote, std::string& why);
    // Whether the table holds a row; one that cannot be read counts as
    // holding rows, so that nothing is given up on a guess. One that lost
    // its pages to a drop cut short holds none, and is not read: that would
    // stop the engine.
    static bool HoldsRows(zeos::TZConnection& conn, const std::string& table, const std::string& quotedTable);

    // For the length of a script run: the note kept for each statement that
    // builds an index (where the engine does not free a cut's slot itself);
    // a table to be made again leaves the note once it is dropped, and is not
    // dropped once it holds rows (through a server the store may have written
    // to it since it was seen empty). The executor's own hooks are kept.
    class TWatch {
    public:
        // Told the note's file when it cannot be written, for the caller's log
        // in the caller's words.
        using TCannotWrite = std::function<void(const std::filesystem::path&)>;
        // conn is the executor's own connection, which the check asks.
        TWatch(TIndexUnderWay& note, dbc::TSQLExec& exec, zeos::TZConnection& conn, std::set<std::string> remade,
               TCannotWrite cannotWrite);
        ~TWatch();
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;

    private:
        bool IsDropOfRemade(const dbc::TStatement& st) const;

        TIndexUnderWay& fNote;
        dbc::TSQLExec& fExec;
        std::set<std::string> fRemade;
        dbc::TStatementExecuteEvent fBefore, fAfter;
        std::function<std::string(dbc::TStatement*)> fCheck;
        std::optional<bool> fFreesItself;  // the live database's engine frees a cut's slot
        std::string fTable;                // of the statement under way
        int fLost = 0;       // the executor's lost connections before it
        bool fStarted = false;
    };

private:
    bool Append(const std::string& line, bool flush);
    // The note as its tables, whole, or no note when it names none.
    bool Rewrite() const;

    std::filesystem::path fPath;
    std::set<std::string> fTables;
};
