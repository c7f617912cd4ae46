/*
 * Loads text files into lines and writes them back in the encoding they were read in. Loading
 * picks the encoding from the leading bytes, decodes the rest and splits it; saving joins the
 * lines, encodes them and puts the preamble in front.
 */
#include "platform/rtl/StringList.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace rtl {

std::vector<std::string> SplitLines(std::string_view s, bool keepFinalBreak) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            lines.emplace_back(s.substr(start, i - start));
            // Steps over the second half of a CR LF pair, so it counts as one break and yields no
            // extra empty line.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // "a\n" gives one line, or "a" and an empty line with keepFinalBreak; empty input gives none
    // either way.
    if (start < s.size() || (keepFinalBreak && !s.empty() && (s.back() == '\n' || s.back() == '\r')))
        lines.emplace_back(s.substr(start));
    return lines;
}

int TStringList::Add(const std::string& s) {
    fLines.push_back(s);
    return Count() - 1;
}

namespace {
bool StartsWith(const std::string& bytes, const std::string& prefix) {
    return bytes.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

void TStringList::LoadFromFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw EFOpenError("Cannot read file \"" + path + "\". " + std::strerror(errno));
    LoadFromBytes(bytes);
}

void TStringList::LoadFromBytes(std::string bytes) {
    TEncoding::Kind kind = TEncoding::ANSI;
    for (TEncoding::Kind k : {TEncoding::UTF8, TEncoding::UTF16LE, TEncoding::UTF16BE}) {
        std::string bom = TEncoding(k).Preamble();
        // The matching preamble is removed before decoding so it doesn't end up in the first line;
        // bytes that match none are read as ANSI.
        if (StartsWith(bytes, bom)) {
            kind = k;
            bytes.erase(0, bom.size());
            break;
        }
    }
    std::string text = TEncoding(kind).GetString(bytes);

    fLines = SplitLines(text);
    fEncoding = kind;
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : fLines) {
        text += line;
        // Each line gets a break, the last included, so saving turns lone CR or LF breaks into CR
        // LF.
        text += "\r\n";
    }
    return text;
}

void TStringList::SaveToFile(const std::string& path) const {
    TEncoding enc(fEncoding);
    std::string bytes = enc.Preamble() + enc.GetBytes(Text());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out now, so a failed write shows in the stream's state before the
    // check below.
    f.flush();
    if (!f) throw EFCreateError("Cannot write file \"" + path + "\". " + std::strerror(errno));
}

}  // namespace rtl
