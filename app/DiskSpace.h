#pragma once
// The disk that holds a live database while it is updated. A disk that fills
// in the middle of a script stops the store's own writes as well as the
// update, so the update is sized before it starts, and the room left is
// looked at again before each statement: the run stops, logged, while the
// store still has room of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/exec/CustomSQLExec.h"

class TDiskSpace {
public:
    // Free bytes on the disk that holds a path.
    using TFreeSpace = std::function<std::uintmax_t(const std::filesystem::path&)>;
    // The rows a live table holds (none for a table the script creates).
    using TRowCount = std::function<std::uintmax_t(const std::string& table)>;

    // margin: what the store keeps free for its own writes.
    TDiskSpace(std::filesystem::path database, std::uintmax_t margin, TFreeSpace freeSpace = {});

    // Whether the database's disk is this machine's (a server elsewhere
    // reaches files this machine cannot measure).
    bool Measurable() const;
    std::uintmax_t Margin() const { return fMargin; }

    // At most the rows all the tables of a database of so many pages hold
    // together: each row takes a slot on a data page, its entry in the page's
    // index and its header, more than 16 bytes.
    static std::uintmax_t RowsBound(std::uint64_t pages, unsigned pageSize);
    static constexpr std::uintmax_t kUnbounded = UINTMAX_MAX;

    // What the script's statements write by the rows of their tables (an
    // index's keys). Counting a table reads the whole of it, so the script is
    // sized first as if its heaviest table held rowsBound rows: when even that
    // leaves the disk room for `besides` (what it takes first, a safety copy)
    // and the margin, no table is read. Otherwise each table's rows are
    // counted once, and those counts size the script and its statements.
    std::uintmax_t ScriptNeeds(const dbc::TCustomSQLExec& script, TRowCount rows, std::uintmax_t rowsBound = kUnbounded,
                               std::uintmax_t besides = 0);
    // What one statement writes, by the rows counted for ScriptNeeds or, for
    // a table not counted, by the bound.
    std::uintmax_t StatementNeeds(const dbc::TStatement& st) const;

    // Empty when the disk has room for `needed` and the margin after it, else
    // why not, in the log's words.
    std::string Refusal(std::uintmax_t needed, const std::string& forWhat) const;
    // The check before a statement runs. A table that only the bound would
    // stop is counted then, and its rows decide.
    std::string BeforeStatement(const dbc::TStatement& st);

    // The margin the settings give (ATUALIZA_DISK_MARGIN_MB).
    static std::uintmax_t MarginSetting();

private:
    std::filesystem::path fDatabase;
    std::uintmax_t fMargin;
    TFreeSpace fFreeSpace;
    std::map<std::string, std::uintmax_t> fRows;  // counted, or made by the script
    TRowCount fCount;
    std::uintmax_t fRowsBound = 0;  // of a table not in fRows
};
