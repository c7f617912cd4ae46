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

    // What the script's statements write by the rows of their tables (an
    // index's keys), each table's rows counted once.
    std::uintmax_t ScriptNeeds(const dbc::TCustomSQLExec& script, const TRowCount& rows);
    // What one statement writes, by the rows counted for ScriptNeeds.
    std::uintmax_t StatementNeeds(const dbc::TStatement& st) const;

    // Empty when the disk has room for `needed` and the margin after it, else
    // why not, in the log's words.
    std::string Refusal(std::uintmax_t needed, const std::string& forWhat) const;
    // The check before a statement runs.
    std::string BeforeStatement(const dbc::TStatement& st) const;

    // The margin the settings give (ATUALIZA_DISK_MARGIN_MB).
    static std::uintmax_t MarginSetting();

private:
    std::filesystem::path fDatabase;
    std::uintmax_t fMargin;
    TFreeSpace fFreeSpace;
    std::map<std::string, std::uintmax_t> fRows;
};
