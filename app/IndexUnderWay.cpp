#include "app/IndexUnderWay.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "engine/core/ServerGeneration.h"
#include "engine/kinds/TblData.h"
#include "platform/rtl/StringList.h"

namespace fs = std::filesystem;

namespace {

// Whether the engine of the connection's database frees what a cut left on
// its own, safely: then nothing needs noting or mending.
bool EngineFreesCuts(const zeos::TZConnection& conn) {
    const zeos::TZDatabaseInfo& info = conn.DatabaseInfo();
    return dbc::FreesCutIndexSlots(dbc::ServerVersionOfODS(info.ODSMajor, info.ODSMinor));
}

// A new name reaches the disk with the folder that holds it.
bool FlushFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

// The note is a log: "+TABLE" when a statement begins on the table, "-TABLE"
// when it ends, so that each statement costs one flushed append and the
// lines before it are never rewritten. A line without a sign names a table.
TIndexUnderWay::TIndexUnderWay(const fs::path& database) : fPath(database.string() + ".index-under-way") {
    std::ifstream in(fPath, std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& line : rtl::SplitLines(text)) {
        if (line.empty()) continue;
        if (line[0] == '-') fTables.erase(line.substr(1));
        else fTables.insert(line[0] == '+' ? line.substr(1) : line);
    }
}

bool TIndexUnderWay::Append(const std::string& line, bool flush) {
    std::error_code ec;
    const bool created = !fs::exists(fPath, ec);
    const int fd = ::open(fPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (flush) ok = ::fdatasync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && (!flush || !created || FlushFolder(fPath.parent_path()));
}

bool TIndexUnderWay::Rewrite() const {
    std::error_code ec;
    if (fTables.empty()) return fs::remove(fPath, ec) || !ec;
    std::string text;
    for (const std::string& t : fTables) text += "+" + t + "\n";
    // Written beside and put in its place whole: a cut in the middle never
    // leaves a note that lost the tables it named before.
    const fs::path part = fPath.string() + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    fs::rename(part, fPath, ec);
    if (!ok || ec) {
        fs::remove(part, ec);
        return false;
    }
    return FlushFolder(fPath.parent_path());
}

bool TIndexUnderWay::Begin(const std::string& table) {
    fTables.insert(table);
    return Append("+" + table, true);
}

void TIndexUnderWay::End(const std::string& table) {
    // A line that is lost costs the next run one rolled-back write: it is not
    // flushed.
    if (fTables.erase(table)) Append("-" + table, false);
}

void TIndexUnderWay::Forget(const std::set<std::string>& done) {
    for (const std::string& t : done) fTables.erase(t);
    Rewrite();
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
    exists = zeos::GivesRow(conn, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :VALUE", &table);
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
        if (!HoldsRows(conn, table, quote(table))) return TMend::Empty;
        // The engine frees the slot as a row's new version reaches the
        // table's indices; the rollback takes the version back, the freed
        // slot stays free. A row a trigger or a check refuses, or another
        // program holds, leaves the slot: the next rows are tried.
        const bool autoCommit = conn.AutoCommit;
        const auto isolation = conn.TransactIsolationLevel;
        conn.AutoCommit = false;
        conn.TransactIsolationLevel = zeos::TZTransactIsolationLevel::tiReadCommitted;
        bool freed = false;
        for (int row = 1; row <= 5 && !freed; ++row) {
            int written = 0;
            try {
                zeos::TZQuery u;
                u.SetConnection(&conn);
                u.ParamCheck = false;
                u.SetSQLText("UPDATE " + quote(table) + " SET " + quote(column) + " = " + quote(column) + " ROWS " +
                             std::to_string(row) + " TO " + std::to_string(row));
                u.ExecSQL();
                written = u.RowsAffected();
                freed = written > 0;
            } catch (const std::exception& e) {
                why = e.what();
                written = -1;
            }
            try {
                conn.Rollback();
            } catch (const std::exception& e) {
                if (why.empty()) why = e.what();
            }
            // No such row: the table has no more to try.
            if (written == 0) break;
        }
        conn.AutoCommit = autoCommit;
        conn.TransactIsolationLevel = isolation;
        if (freed) why.clear();
        return freed ? TMend::Freed : TMend::Failed;
    } catch (const std::exception& e) {
        why = e.what();
        return TMend::Failed;
    }
}

bool TIndexUnderWay::HoldsRows(zeos::TZConnection& conn, const std::string& table, const std::string& quotedTable) {
    try {
        if (!conn.Connected()) conn.Connect();
        if (zeos::GivesRow(conn, dbc::TTblData::LostPagesSQL(":VALUE"), &table)) return false;
        return zeos::GivesRow(conn, "SELECT FIRST 1 1 FROM " + quotedTable);
    } catch (const std::exception&) {
        return true;
    }
}

std::set<std::string> TIndexUnderWay::FreeWhatCutsLeft(zeos::TZConnection& conn, const TQuote& quote,
                                                       const TTold& told) {
    const std::set<std::string> tables = fTables;
    if (tables.empty()) {
        // A run cut between two statements leaves a note that names nothing.
        Rewrite();
        return {};
    }
    if (EngineFreesCuts(conn)) {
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
                               std::set<std::string> remade, TCannotWrite cannotWrite)
    : fNote(note),
      fExec(exec),
      fRemade(std::move(remade)),
      fBefore(exec.OnBeforeStatementExecute),
      fAfter(exec.OnAfterStatementExecute),
      fCheck(exec.OnCheckBeforeRun) {
    exec.OnBeforeStatementExecute = [this, cannotWrite, &conn](dbc::TObject* sender, int i) {
        const dbc::TStatement* st = fExec.GetStatement(i);
        fTable.clear();
        // An engine that frees what a cut left on its own has its note
        // forgotten by the next run: a flushed line for each index would be a
        // wait on the disk for nothing. Until the connection tells, the
        // statements are noted.
        if (!fFreesItself && conn.Connected()) fFreesItself = EngineFreesCuts(conn);
        // A table the note names already stays named: its slot is not freed
        // by a statement that builds another.
        if (!fFreesItself.value_or(false) && !st->Disabled && !st->WorkTable.empty() &&
            dbc::TSQLExec::SentToDatabase(st) && !fNote.Tables().count(st->WorkTable)) {
            fTable = st->WorkTable;
            fLost = fExec.ConnectionsLost;
            if (!fNote.Begin(fTable)) cannotWrite(fNote.Path());
        }
        if (fBefore) fBefore(sender, i);
    };
    exec.OnAfterStatementExecute = [this](dbc::TObject* sender, int i) {
        const dbc::TStatement* st = fExec.GetStatement(i);
        // A statement sent again after a lost connection is not clean: the
        // server that went down left the first try's slot behind.
        if (!fTable.empty() && fExec.ConnectionsLost == fLost) fNote.End(fTable);
        fTable.clear();
        // Dropped, the table takes its slots with it.
        if (IsDropOfRemade(*st) && st->ErrMsg.empty()) {
            fNote.Forget({st->ObjName});
            fRemade.erase(st->ObjName);
        }
        if (fAfter) fAfter(sender, i);
    };
    // A table seen empty may have taken rows since, through a server. Before
    // anything runs the script is refused whole; at the drop itself (the
    // table's triggers and keys already gone) the script stops short of it.
    exec.OnCheckBeforeRun = [this, &conn](dbc::TStatement* st) -> std::string {
        std::vector<std::string> asked;
        if (!fStarted) asked.assign(fRemade.begin(), fRemade.end());
        else if (IsDropOfRemade(*st)) asked.push_back(st->ObjName);
        fStarted = true;
        for (const std::string& table : asked)
            if (HoldsRows(conn, table, fExec.QuoteObjName(table)))
                return "table " + table + " took rows after it was seen empty; it is not dropped";
        return fCheck ? fCheck(st) : std::string();
    };
}

bool TIndexUnderWay::TWatch::IsDropOfRemade(const dbc::TStatement& st) const {
    return st.ObjType == dbc::dboTable && st.Operation == dbc::odbDrop && fRemade.count(st.ObjName);
}

TIndexUnderWay::TWatch::~TWatch() {
    // The log of the script's statements gives way to what is left of it.
    fNote.Rewrite();
    fExec.OnBeforeStatementExecute = fBefore;
    fExec.OnAfterStatementExecute = fAfter;
    fExec.OnCheckBeforeRun = fCheck;
}
