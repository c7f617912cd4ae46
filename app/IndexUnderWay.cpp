#include "app/IndexUnderWay.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "platform/rtl/StringList.h"

namespace fs = std::filesystem;

TIndexUnderWay::TIndexUnderWay(const fs::path& database) : fPath(database.string() + ".index-under-way") {}

std::set<std::string> TIndexUnderWay::Tables() const {
    std::set<std::string> tables;
    std::ifstream in(fPath, std::ios::binary);
    if (!in) return tables;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& line : rtl::SplitLines(text))
        if (!line.empty()) tables.insert(line);
    return tables;
}

bool TIndexUnderWay::Write(const std::set<std::string>& tables) const {
    std::error_code ec;
    if (tables.empty()) return fs::remove(fPath, ec) || !ec;
    std::string text;
    for (const std::string& t : tables) text += t + "\n";
    const int fd = ::open(fPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

bool TIndexUnderWay::Begin(const std::string& table) {
    std::set<std::string> tables = Tables();
    tables.insert(table);
    return Write(tables);
}

void TIndexUnderWay::End(const std::string& table) {
    std::set<std::string> tables = Tables();
    // A note that stays for a table already dealt with costs the next run one
    // rolled-back write: nothing is flushed for it.
    if (tables.erase(table)) Write(tables);
}

void TIndexUnderWay::Forget(const std::set<std::string>& done) {
    std::set<std::string> tables = Tables();
    size_t before = tables.size();
    for (const std::string& t : done) tables.erase(t);
    if (tables.size() != before) Write(tables);
}

namespace {

// The first column of the table that a row can be written back through: not
// computed (it has no value of its own) and not an array (which SET cannot
// copy as a whole). Empty when there is none.
std::string WritableColumn(zeos::TZConnection& conn, const std::string& table, bool& exists) {
    zeos::TZQuery q;
    q.SetConnection(&conn);
    q.SetSQLText(
        "SELECT TRIM(TRAILING FROM RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :TABELA AND F.RDB$COMPUTED_BLR IS NULL AND F.RDB$DIMENSIONS IS NULL "
        "ORDER BY RF.RDB$FIELD_POSITION");
    q.ParamByName("TABELA")->SetAsString(table);
    q.Open();
    const std::string column = q.Eof() ? std::string() : q.Fields().Items(0)->AsString();
    q.Close();
    if (!column.empty()) {
        exists = true;
        return column;
    }
    q.SetSQLText("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :TABELA");
    q.ParamByName("TABELA")->SetAsString(table);
    q.Open();
    exists = !q.Eof();
    q.Close();
    return {};
}

}  // namespace

TIndexUnderWay::TMend TIndexUnderWay::Mend(zeos::TZConnection& conn, const std::string& table, const TQuote& quote,
                                           std::string& why) {
    why.clear();
    try {
        bool exists = false;
        const std::string column = WritableColumn(conn, table, exists);
        if (!exists) return TMend::Missing;
        if (column.empty()) {
            why = "no column can be written";
            return TMend::Failed;
        }
        if (!HoldsRows(conn, quote(table))) return TMend::Empty;
        // The engine frees the slot as the row's new version reaches the
        // table's indices; the rollback takes the version back, the freed slot
        // stays free. The connection's own transactions are read-committed;
        // a pending one is asked for, to be rolled back.
        const bool autoCommit = conn.AutoCommit;
        const auto isolation = conn.TransactIsolationLevel;
        conn.AutoCommit = false;
        conn.TransactIsolationLevel = zeos::TZTransactIsolationLevel::tiReadCommitted;
        try {
            zeos::TZQuery u;
            u.SetConnection(&conn);
            u.ParamCheck = false;
            u.SetSQLText("UPDATE " + quote(table) + " SET " + quote(column) + " = " + quote(column) + " ROWS 1");
            u.ExecSQL();
        } catch (const std::exception& e) {
            why = e.what();
        }
        try {
            conn.Rollback();
        } catch (const std::exception& e) {
            if (why.empty()) why = e.what();
        }
        conn.AutoCommit = autoCommit;
        conn.TransactIsolationLevel = isolation;
        return why.empty() ? TMend::Freed : TMend::Failed;
    } catch (const std::exception& e) {
        why = e.what();
        return TMend::Failed;
    }
}

bool TIndexUnderWay::HoldsRows(zeos::TZConnection& conn, const std::string& quotedTable) {
    try {
        if (!conn.Connected()) conn.Connect();
        zeos::TZQuery q;
        q.SetConnection(&conn);
        q.ParamCheck = false;
        q.SetSQLText("SELECT FIRST 1 1 FROM " + quotedTable);
        q.Open();
        const bool rows = !q.Eof();
        q.Close();
        return rows;
    } catch (const std::exception&) {
        return true;
    }
}

std::set<std::string> TIndexUnderWay::FreeWhatCutsLeft(zeos::TZConnection& conn, const TQuote& quote,
                                                       const TTold& told) {
    const std::set<std::string> tables = Tables();
    if (tables.empty()) return {};
    // The on-disk structures of Firebird 4 and later: their engines free
    // what a cut left on their own, safely.
    if (conn.DatabaseInfo().ODSMajor >= 13) {
        Forget(tables);
        return {};
    }
    std::set<std::string> freed, empty;
    for (const std::string& table : tables) {
        std::string why;
        const TMend mend = Mend(conn, table, quote, why);
        if (mend == TMend::Freed || mend == TMend::Missing) freed.insert(table);
        if (mend == TMend::Empty) empty.insert(table);
        told(table, mend, why);
    }
    Forget(freed);
    return empty;
}

TIndexUnderWay::TWatch::TWatch(TIndexUnderWay& note, dbc::TSQLExec& exec, zeos::TZConnection& conn,
                               std::set<std::string> remade, TLog log)
    : fNote(note),
      fExec(exec),
      fRemade(std::move(remade)),
      fBefore(exec.OnBeforeStatementExecute),
      fAfter(exec.OnAfterStatementExecute),
      fCheck(exec.OnCheckBeforeRun) {
    exec.OnBeforeStatementExecute = [this, log](dbc::TObject* sender, int i) {
        const dbc::TStatement* st = fExec.GetStatement(i);
        fTable.clear();
        if (!st->Disabled && !st->WorkTable.empty() && dbc::TSQLExec::SentToDatabase(st)) {
            fTable = st->WorkTable;
            fLost = fExec.ConnectionsLost;
            if (!fNote.Begin(fTable)) log("cannot write " + fNote.Path().string());
        }
        if (fBefore) fBefore(sender, i);
    };
    // A statement sent again after a lost connection is not clean: the
    // server that went down left the first try's slot behind.
    exec.OnAfterStatementExecute = [this](dbc::TObject* sender, int i) {
        if (!fTable.empty() && fExec.ConnectionsLost == fLost) fNote.End(fTable);
        fTable.clear();
        if (fAfter) fAfter(sender, i);
    };
    exec.OnCheckBeforeRun = [this, &conn](dbc::TStatement* st) -> std::string {
        if (st->ObjType == dbc::dboTable && st->Operation == dbc::odbDrop && fRemade.count(st->ObjName) &&
            HoldsRows(conn, fExec.QuoteObjName(st->ObjName)))
            return "table " + st->ObjName + " took rows after it was seen empty; it is not dropped";
        return fCheck ? fCheck(st) : std::string();
    };
}

TIndexUnderWay::TWatch::~TWatch() {
    fExec.OnBeforeStatementExecute = fBefore;
    fExec.OnAfterStatementExecute = fAfter;
    fExec.OnCheckBeforeRun = fCheck;
}
