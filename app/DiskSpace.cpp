#include "app/DiskSpace.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Settings.h"

namespace fs = std::filesystem;

namespace {

// Sizes that saturate: a bound times a key's bytes can pass what 64 bits hold.
std::uintmax_t Times(std::uintmax_t a, std::uintmax_t b) { return b != 0 && a > UINTMAX_MAX / b ? UINTMAX_MAX : a * b; }
std::uintmax_t Plus(std::uintmax_t a, std::uintmax_t b) { return a > UINTMAX_MAX - b ? UINTMAX_MAX : a + b; }

// Whether the statement writes by the rows of a table (an index's keys).
bool WritesByRows(const dbc::TStatement& st) { return !st.WorkTable.empty() && st.WorkBytesPerRow != 0; }

std::string MiB(std::uintmax_t bytes) {
    return std::to_string((bytes >> 20) + ((bytes & ((1u << 20) - 1)) != 0)) + " MiB";
}

}  // namespace

TDiskSpace::TDiskSpace(fs::path database, std::uintmax_t margin, TFreeSpace freeSpace)
    : fDatabase(std::move(database)), fMargin(margin), fFreeSpace(std::move(freeSpace)) {
    if (!fFreeSpace) fFreeSpace = [](const fs::path& p) { return fs::space(p).available; };
}

std::uintmax_t TDiskSpace::MarginSetting() {
    // A negative setting counts as no margin. The cast comes before the shift so that 4096 MB and
    // more don't overflow an int.
    return static_cast<std::uintmax_t>(std::max(dbc::SettingInt("ATUALIZA_DISK_MARGIN_MB", 64), 0)) << 20;
}

bool TDiskSpace::Measurable() const {
    std::error_code ec;
    return fs::is_regular_file(fDatabase, ec);
}

std::uintmax_t TDiskSpace::RowsBound(std::uint64_t pages, unsigned pageSize) {
    // A database has pages, of 1 KiB at the least: a reply without them
    // bounds nothing.
    if (pages == 0 || pageSize < 1024) return kUnbounded;
    return Times(pages, pageSize / 16);
}

std::uintmax_t TDiskSpace::ScriptNeeds(const dbc::TCustomSQLExec& script, TRowCount rows, std::uintmax_t rowsBound,
                                       std::uintmax_t besides) {
    fRows.clear();
    fCount = std::move(rows);
    fRowsBound = 0;
    // A table the script creates (or drops and creates again) holds no rows
    // when its keys are built, and is not counted: the live one may be a
    // table whose drop was cut short, which no read may touch.
    for (int i = 0; i < script.StatementsCount(); ++i) {
        const dbc::TStatement& st = *script.GetStatement(i);
        if (!st.Disabled && st.ObjType == dbc::dboTable && st.Operation == dbc::odbCreate) fRows[st.ObjName] = 0;
    }
    // The rows of all the tables together are within the bound, so the most
    // the script can write is the bound on the table that takes the most a row.
    std::map<std::string, std::uintmax_t> perRow;
    for (int i = 0; i < script.StatementsCount(); ++i) {
        const dbc::TStatement& st = *script.GetStatement(i);
        if (!st.Disabled && WritesByRows(st) && !fRows.count(st.WorkTable)) perRow[st.WorkTable] += st.WorkBytesPerRow;
    }
    std::uintmax_t heaviest = 0;
    for (const auto& [table, bytes] : perRow) heaviest = std::max(heaviest, bytes);
    const std::uintmax_t bounded = Times(rowsBound, heaviest);
    if (rowsBound != kUnbounded && Refusal(Plus(bounded, besides), "the update").empty()) {
        fRowsBound = rowsBound;
        return bounded;
    }
    std::uintmax_t total = 0;
    for (int i = 0; i < script.StatementsCount(); ++i) {
        const dbc::TStatement& st = *script.GetStatement(i);
        if (st.Disabled || !WritesByRows(st)) continue;
        if (!fRows.count(st.WorkTable)) fRows[st.WorkTable] = fCount(st.WorkTable);
        total = Plus(total, StatementNeeds(st));
    }
    return total;
}

std::uintmax_t TDiskSpace::StatementNeeds(const dbc::TStatement& st) const {
    auto it = fRows.find(st.WorkTable);
    return Times(it == fRows.end() ? fRowsBound : it->second, st.WorkBytesPerRow);
}

std::string TDiskSpace::Refusal(std::uintmax_t needed, const std::string& forWhat) const {
    std::uintmax_t available = 0;
    try {
        available = fFreeSpace(fDatabase.parent_path());
    } catch (const std::exception&) {
        // Unmeasured is not full: the statement's own error will tell.
        return {};
    }
    if (available >= Plus(needed, fMargin)) return {};
    // The room there is, rounded down: rounded up it could read as enough.
    return "not enough disk space for " + forWhat + ": " + MiB(needed) + " needed and " + MiB(fMargin) +
           " kept free for the store, " + std::to_string(available >> 20) + " MiB free";
}

std::string TDiskSpace::BeforeStatement(const dbc::TStatement& st) {
    std::string why = Refusal(StatementNeeds(st), st.Caption());
    if (why.empty() || !WritesByRows(st) || fRows.count(st.WorkTable) || !fCount) return why;
    fRows[st.WorkTable] = fCount(st.WorkTable);
    return Refusal(StatementNeeds(st), st.Caption());
}
