/*
 * Covers file checks, the command line, the clock and date formatting. Arguments are read from
 * /proc once and cached, and ParamCount and ParamStr both index that cache. Now splits the system
 * clock into local fields, which FormatDateTime turns into text by walking the pattern one run of
 * equal letters at a time.
 */
#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace rtl {

// POSIX rename swaps the target atomically but cannot cross file systems; that case raises
// EFCreateError, so `from` must lie on the same one as `to`.
void ReplaceFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw EFCreateError("Cannot replace file \"" + to + "\". " + std::strerror(errno));
}

TFormatSettings FormatSettings;

// With the error_code overload a failed lookup, such as a folder without access, gives false
// instead of throwing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

namespace {
// The arguments are read back from the kernel so that no caller has to hand
// them over from main.
const std::vector<std::string>& Args() {
    static const std::vector<std::string> args = [] {
        std::vector<std::string> r;
        std::ifstream f("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::string cur;
        for (char c : all) {
            // A NUL ends each argument, so an empty one still gets its entry: "prog\0\0x\0" gives
            // three.
            if (c == '\0') {
                r.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) r.push_back(cur);
        return r;
    }();
    return args;
}
}  // namespace

int ParamCount() { return Args().empty() ? 0 : static_cast<int>(Args().size()) - 1; }

std::string ParamStr(int index) {
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= Args().size()) return "";
    return Args()[static_cast<size_t>(index)];
}

TDateTime Now() {
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    TDateTime t;
    t.Year = tm.tm_year + 1900;
    t.Month = tm.tm_mon + 1;
    t.Day = tm.tm_mday;
    t.Hour = tm.tm_hour;
    t.Minute = tm.tm_min;
    t.Second = tm.tm_sec;
    t.MSec = static_cast<int>(ms);
    return t;
}

namespace {
// Pads but never cuts: width 2 turns 7 into "07" and leaves 123 whole.
void AppendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}
}  // namespace

std::string FormatDateTime(const std::string& format, const TDateTime& t, const TFormatSettings& settings) {
    std::string out;
    char lastToken = 0;  // the last field letter, for telling minutes from months
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        char token = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == '"' || c == '\'') {
            size_t close = format.find(c, i + 1);
            // An unclosed quote copies the rest of the pattern; `i` then passes the end and the
            // loop stops.
            if (close == std::string::npos) close = format.size();
            out.append(format, i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        if (c == '/') { out += settings.DateSeparator; ++i; continue; }
        if (c == ':') { out += settings.TimeSeparator; ++i; continue; }
        if (!std::isalpha(static_cast<unsigned char>(c))) { out += c; ++i; continue; }
        size_t run = 1;
        while (i + run < format.size() && std::toupper(static_cast<unsigned char>(format[i + run])) == token) ++run;
        // Separators and quoted text leave lastToken alone, so in "hh:mm" the M still follows H
        // and means minutes. It is then stored as N, so a further "mm" is the month again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
        int width = run >= 2 ? 2 : 1;
        switch (token) {
            case 'D': AppendNumber(out, t.Day, width); break;
            case 'M': AppendNumber(out, t.Month, width); break;
            case 'Y':
                if (run <= 2) AppendNumber(out, t.Year % 100, 2);
                else AppendNumber(out, t.Year, 4);
                break;
            case 'H': AppendNumber(out, t.Hour, width); break;
            case 'N': AppendNumber(out, t.Minute, width); break;
            case 'S': AppendNumber(out, t.Second, width); break;
            // 7 ms gives "007" for "zzz" but "7" for "z" or "zz".
            case 'Z': AppendNumber(out, t.MSec, run >= 3 ? 3 : 1); break;
            default: out.append(format, i, run); break;
        }
        i += run;
    }
    return out;
}

}  // namespace rtl
