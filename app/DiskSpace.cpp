#include "app/DiskSpace.h"

#include <algorithm>

#include "engine/core/Settings.h"

namespace fs = std::filesystem;

namespace {

std::string MiB(std::uintmax_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

TDiskSpace::TDiskSpace(fs::path database, std::uintmax_t margin, TFreeSpace freeSpace)
    : fDatabase(std::move(database)), fMargin(margin), fFreeSpace(std::move(freeSpace)) {
    if (!fFreeSpace) fFreeSpace = [](const fs::path& p) { return fs::space(p).available; };
}

std::uintmax_t TDiskSpace::MarginSetting() {
    return static_cast<std::uintmax_t>(std::max(dbc::SettingInt("ATUALIZA_DISK_MARGIN_MB", 64), 0)) << 20;
}

bool TDiskSpace::Measurable() const {
    std::error_code ec;
    return fs::is_regular_file(fDatabase, ec);
}

std::uintmax_t TDiskSpace::ScriptNeeds(const dbc::TCustomSQLExec& script, const TRowCount& rows) {
    // A table the script creates (or drops and creates again) holds no rows
    // when its keys are built, and is not counted: the live one may be a
    // table whose drop was cut short, which no read may touch.
    for (int i = 0; i < script.StatementsCount(); ++i) {
        const dbc::TStatement& st = *script.GetStatement(i);
        if (!st.Disabled && st.ObjType == dbc::dboTable && st.Operation == dbc::odbCreate) fRows[st.ObjName] = 0;
    }
    std::uintmax_t total = 0;
    for (int i = 0; i < script.StatementsCount(); ++i) {
        const dbc::TStatement& st = *script.GetStatement(i);
        if (st.Disabled || st.WorkTable.empty() || st.WorkBytesPerRow == 0) continue;
        if (!fRows.count(st.WorkTable)) fRows[st.WorkTable] = rows(st.WorkTable);
        total += StatementNeeds(st);
    }
    return total;
}

std::uintmax_t TDiskSpace::StatementNeeds(const dbc::TStatement& st) const {
    auto it = fRows.find(st.WorkTable);
    return it == fRows.end() ? 0 : it->second * st.WorkBytesPerRow;
}

std::string TDiskSpace::Refusal(std::uintmax_t needed, const std::string& forWhat) const {
    std::uintmax_t available = 0;
    try {
        available = fFreeSpace(fDatabase.parent_path());
    } catch (const std::exception&) {
        // Unmeasured is not full: the statement's own error will tell.
        return {};
    }
    if (available >= needed + fMargin) return {};
    return "not enough disk space for " + forWhat + ": " + MiB(needed) + " needed and " + MiB(fMargin) +
           " kept free for the store, " + MiB(available) + " free";
}

std::string TDiskSpace::BeforeStatement(const dbc::TStatement& st) const {
    return Refusal(StatementNeeds(st), st.Caption());
}
