#include "app/SafetyCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kMark = ".before-update-";
const char* const kPartial = ".part";

// The room an update itself needs beside its copy: the database grows while
// tables and indices are rebuilt, and a full disk in the middle of a script
// would be worse than no update.
std::uintmax_t Reserve(std::uintmax_t size) { return std::max<std::uintmax_t>(size / 10, 16u << 20); }

// A copy that only the system's cache holds is lost with the power.
void Flush(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) throw ESafetyCopy("cannot reopen \"" + p.string() + "\" to flush it");
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw ESafetyCopy("cannot flush \"" + p.string() + "\" to disk");
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

TSafetyCopy::TSafetyCopy(fs::path database, int keep, TFreeSpace freeSpace)
    : fDatabase(std::move(database)), fKeep(std::max(keep, 1)), fFreeSpace(std::move(freeSpace)) {
    if (!fFreeSpace) fFreeSpace = [](const fs::path& p) { return fs::space(p).available; };
}

fs::path TSafetyCopy::CopyPath(std::time_t now) const {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return fDatabase.parent_path() / (fDatabase.stem().string() + kMark + stamp + fDatabase.extension().string());
}

bool TSafetyCopy::IsCopy(const fs::path& p) const {
    const std::string name = p.filename().string();
    return StartsWith(name, fDatabase.stem().string() + kMark) && EndsWith(name, fDatabase.extension().string()) &&
           !IsLeftover(p);
}

bool TSafetyCopy::IsLeftover(const fs::path& p) const {
    const std::string name = p.filename().string();
    return StartsWith(name, fDatabase.stem().string() + kMark) && EndsWith(name, kPartial);
}

fs::path TSafetyCopy::Make(std::time_t now, const TServerHold* hold) const {
    std::error_code ec;
    // A copy a kill cut short takes room the new copy needs.
    RemoveLeftovers();
    fs::path target = CopyPath(now);
    // Two runs within one second: the newer copy must not replace the older.
    for (int n = 2; fs::exists(target, ec); ++n)
        target = CopyPath(now).replace_extension("").string() + "_" + std::to_string(n) + fDatabase.extension().string();
    CopyTo(target, hold);
    if (KeptCopy().empty()) Keep(target);
    RemoveOldCopies(target);
    return target;
}

void TSafetyCopy::CopyTo(const fs::path& target, const TServerHold* hold) const {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(fDatabase, ec);
    if (ec) throw ESafetyCopy("cannot read the size of \"" + fDatabase.string() + "\": " + ec.message());
    std::uintmax_t available = 0;
    try {
        available = fFreeSpace(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    } catch (const std::exception& e) {
        throw ESafetyCopy(std::string("cannot read the free disk space: ") + e.what());
    }
    const std::uintmax_t needed = size + std::max(Reserve(size), fUpdateNeeds);
    if (available < needed)
        throw ESafetyCopy("not enough disk space for a safety copy: " + std::to_string(needed >> 20) +
                          " MiB needed, " + std::to_string(available >> 20) + " MiB free");

    // Copied under a name no one takes for a copy, and renamed only when
    // whole: a kill in the middle leaves a leftover, never a broken copy.
    const fs::path partial = target.string() + kPartial;
    try {
        if (hold) {
            hold->Begin();
            try {
                fs::copy_file(fDatabase, partial, fs::copy_options::overwrite_existing);
            } catch (...) {
                hold->End();
                throw;
            }
            hold->End();
            FixUpHeldCopy(partial);
        } else {
            fs::copy_file(fDatabase, partial, fs::copy_options::overwrite_existing);
        }
        Flush(partial);
        fs::rename(partial, target);
    } catch (const ESafetyCopy&) {
        fs::remove(partial, ec);
        throw;
    } catch (const std::exception& e) {
        fs::remove(partial, ec);
        throw ESafetyCopy(std::string("the safety copy failed: ") + e.what());
    }
}

void TSafetyCopy::FixUpHeldCopy(const fs::path& copy) {
    // The header page's flags word (the same place in on-disk structures 11
    // and 12) and its two backup-state bits.
    constexpr std::streamoff kFlagsAt = 42;
    constexpr unsigned kBackupMask = 0x0C00, kStalled = 0x0400;
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[2] = {0, 0};
    if (!f.seekg(kFlagsAt) || !f.read(reinterpret_cast<char*>(b), 2))
        throw ESafetyCopy("cannot read the header of \"" + copy.string() + "\"");
    const unsigned flags = b[0] | (b[1] << 8u);
    if ((flags & kBackupMask) != kStalled)
        throw ESafetyCopy("\"" + copy.string() + "\" was not copied in backup mode (header flags " +
                          std::to_string(flags) + ")");
    const unsigned normal = flags & ~kBackupMask;
    b[0] = static_cast<unsigned char>(normal & 0xFF);
    b[1] = static_cast<unsigned char>(normal >> 8u);
    if (!f.seekp(kFlagsAt) || !f.write(reinterpret_cast<const char*>(b), 2) || !f.flush())
        throw ESafetyCopy("cannot write the header of \"" + copy.string() + "\"");
}

fs::path TSafetyCopy::KeptMark() const { return fDatabase.string() + ".kept-copy"; }

fs::path TSafetyCopy::KeptCopy() const {
    std::ifstream in(KeptMark());
    std::string name;
    if (!in || !std::getline(in, name) || name.empty()) return {};
    // Only a copy of this database, by its bare name, beside it.
    const fs::path copy = fDatabase.parent_path() / fs::path(name).filename();
    std::error_code ec;
    return IsCopy(copy) && fs::is_regular_file(copy, ec) ? copy : fs::path();
}

void TSafetyCopy::Keep(const fs::path& copy) const {
    // Written whole beside its place, so a kill never leaves half a name. A
    // mark that cannot be written costs only the longer keeping: the copy
    // itself is whole, and the update may go on.
    const fs::path mark = KeptMark(), part = mark.string() + kPartial;
    std::error_code ec;
    bool written;
    {
        std::ofstream out(part, std::ios::trunc);
        out << copy.filename().string() << '\n';
        written = static_cast<bool>(out.flush());
    }
    if (written) fs::rename(part, mark, ec);
    if (!written || ec) fs::remove(part, ec);
}

void TSafetyCopy::UpdateSucceeded() const {
    std::error_code ec;
    fs::remove(KeptMark(), ec);
}

void TSafetyCopy::RemoveLeftovers() const {
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(fDatabase.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (IsLeftover(it->path())) leftovers.push_back(it->path());
    for (const fs::path& p : leftovers) fs::remove(p, ec);
}

void TSafetyCopy::RemoveOldCopies(const fs::path& kept) const {
    std::error_code ec;
    std::vector<fs::path> copies;
    const fs::path release = KeptCopy();
    for (fs::directory_iterator it(fDatabase.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (IsCopy(p) && p != kept && p != release) copies.push_back(p);
    }
    // The time stamp in the name sorts the copies by age.
    std::sort(copies.begin(), copies.end());
    const size_t older = static_cast<size_t>(fKeep - 1);
    for (size_t i = 0; i + older < copies.size(); ++i) fs::remove(copies[i], ec);
}
