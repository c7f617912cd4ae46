#include "app/fbschema/ExportFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace fbschema {

namespace {

// Characters no file name of Windows or Linux may hold, and control codes.
bool Forbidden(unsigned char c) { return c < 0x20 || std::string("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string::npos; }

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The same name gives the same suffix on every export, so that files of two
// exports can be compared.
std::string Suffix(const std::string& name, int attempt) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "~%08x", h + static_cast<std::uint32_t>(attempt));
    return text;
}

}  // namespace

std::string TExportFileNames::Base(const std::string& kind, const std::string& name) {
    std::string plain = name;
    for (char& c : plain)
        if (Forbidden(static_cast<unsigned char>(c))) c = '_';
    std::string part = plain;
    if (plain != name || fTaken.count(Lower(plain)))
        for (int attempt = 0; part == plain || fTaken.count(Lower(part)); ++attempt) part = plain + Suffix(name, attempt);
    fTaken.insert(Lower(part));
    return kind + "_" + part + "_";
}

}  // namespace fbschema
