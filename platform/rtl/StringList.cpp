#include "platform/rtl/StringList.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/TextHelpers.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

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
        if (StartsWith(bytes, bom)) {
            kind = k;
            bytes.erase(0, bom.size());
            break;
        }
    }
    std::string text = TEncoding(kind).GetString(bytes);

    fLines = dbc::SplitLines(text);
    fEncoding = kind;
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : fLines) {
        text += line;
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
    f.flush();
    if (!f) throw EFCreateError("Cannot write file \"" + path + "\". " + std::strerror(errno));
}

}  // namespace rtl
