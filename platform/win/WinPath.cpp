/*
 * Maps a Windows path with a drive letter to a path below a root folder. The drive letter is
 * dropped and the rest is split at either slash, then each part is matched against the disk
 * without regard to ASCII case. With root "/srv" and an existing folder "dados",
 * "C:\Dados\new.ini" becomes "/srv/dados/new.ini" when no such file exists.
 */
#include "platform/win/WinPath.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace win {

namespace {

// A separator must follow the colon, so "C:file" does not count and is returned unchanged by
// MapWindowsPath.
bool HasDrive(const std::string& p) {
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           (p[2] == '\\' || p[2] == '/');
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The spelling under which `name` exists in `dir`, or "" when nothing matches.
std::string ExistingSpelling(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    // An exact match wins without a search; symlink_status also accepts a link whose target is
    // gone.
    if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec) return name;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (SameNameIgnoringCase(entry, name)) matches.push_back(entry);
    }
    if (matches.empty()) return "";
    // Directory order is not fixed, so the smallest name in byte order keeps the choice stable.
    return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

std::string MapWindowsPath(const std::string& path, const std::string& root) {
    if (!HasDrive(path)) return path;
    std::vector<std::string> parts;
    std::string cur;
    // Runs one step past the end to store the last part; empty parts from doubled slashes are
    // dropped.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += path[i];
        }
    }
    fs::path result = root.empty() ? fs::path("/") : fs::path(root);
    bool resolving = true;
    for (const std::string& part : parts) {
        if (resolving && part != "." && part != "..") {
            std::string found = ExistingSpelling(result, part);
            if (found.empty()) {
                // Nothing can exist below a missing folder, so later parts keep their given
                // spelling.
                resolving = false;
                result /= part;
            } else {
                result /= found;
            }
        } else {
            result /= part;
        }
    }
    return result.string();
}

std::string MapWindowsPath(const std::string& path) {
    const char* root = std::getenv("ATUALIZA_ROOT");
    return MapWindowsPath(path, (root && *root) ? std::string(root) : std::string("/"));
}

}  // namespace win
