/*
 * Builds and takes apart the pieces of SQL scripts: literals, names, terminators, numbers and line
 * breaks. Trimming, case folding and comparison work byte by byte and treat only ASCII specially,
 * so the bytes of a multi-byte UTF-8 character pass through unchanged and the locale has no
 * influence. No function keeps state between calls.
 */
#include "engine/core/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>

namespace dbc {

std::string DefaultStatementTerm(TDatabaseType db) {
    switch (db) {
        case dbSybaseASA:
        case dbSybaseASE:
            // The separator has to stand on a line of its own, hence a break before it as well as
            // after.
            return "\r\ngo\r\n";
        case dbMSSQL:
            return "\r\nGO\r\n";
        default:
            return ";\r\n";
    }
}

// For example, a\b'c becomes 'a\\b''c' for MySQL and PostgreSQL, and 'a\b''c' for the others.
std::string QuoteLiteral(std::string_view s, TDatabaseType db) {
    std::string r = "'";
    if (db == dbMySQL || db == dbPostgreSQL) {
        // Those dialects also escape the backslash.
        for (char c : s) {
            if (c == '\\') r += "\\\\";
            else if (c == '\'') r += "''";
            else r += c;
        }
    } else {
        for (char c : s) {
            if (c == '\'') r += "''";
            else r += c;
        }
    }
    r += '\'';
    return r;
}

std::string QualifiedName(std::string_view schema, std::string_view name) {
    if (schema.empty()) return std::string(name);
    return std::string(schema) + "." + std::string(name);
}

// The caller's value is written only on success, so a failed parse leaves it as it was.
bool TryParseInt(std::string_view s, int& value) {
    std::string_view t = s;
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    long long v = 0;
    int base = 10;
    // The prefix is cut off because from_chars does not accept one, even in base 16. A lone $
    // leaves nothing and fails the next test; a lone 0x stays decimal and fails at the x.
    if (t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return false;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // The digits must reach the end of the text, so 12a is refused, as is a number too large for
    // long long.
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
    if (neg) v = -v;
    // Hex digits that fill 32 bits are taken as a bit pattern: $FFFFFFFF gives -1, while decimal
    // 4294967295 fails the range test below.
    if (base == 16 && v > INT_MAX && v <= 0xFFFFFFFFLL) v = static_cast<int>(static_cast<unsigned>(v));
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// The parameter is unsigned because UTF-8 bytes from 0x80 up would be negative in a signed char
// and pass as blanks.
static bool IsTrimmed(unsigned char c) { return c <= ' '; }

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsTrimmed(static_cast<unsigned char>(s[b]))) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsTrimmed(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsTrimmed(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsTrimmed(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool StartsStr(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool EndsText(std::string_view suffix, std::string_view s) {
    // The length test must come first: with a longer suffix the subtraction would wrap around and
    // substr would throw.
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    // An empty search text is found at every position, so the loop would never end.
    if (from.empty()) return s;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Steps over the inserted text, so a replacement that contains the search text is not
        // replaced again: a to aa turns aa into aaaa.
        pos += to.size();
    }
    return s;
}

std::string NormalizeLineBreaks(std::string_view s) {
    std::string r;
    r.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            r += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise add a second break.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            r += "\r\n";
        } else {
            r += c;
        }
    }
    return r;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view sep) {
    std::string r;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) r += sep;
        r += lines[i];
    }
    return r;
}

std::string IntToStr(long long v) { return std::to_string(v); }

std::string IntToHex(unsigned long long v, int digits) {
    char buf[32];
    // The width is a minimum: 255 gives 00FF with 4 digits and FF with 1. Widths up to 31 fit the
    // buffer.
    std::snprintf(buf, sizeof buf, "%0*llX", digits, v);
    return buf;
}

}  // namespace dbc
