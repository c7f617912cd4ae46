/*
 * Converts text between UTF-8, the form strings have in memory, and the bytes of the other
 * encodings. Code points are the common middle: the UTF-16 and UTF-7 writers first decode UTF-8
 * with Utf8ToCodePoints, and the UTF-16 reader gathers code points and has CodePointsToUtf8 write
 * them out. TEncoding picks the path from its kind and hands ANSI and UTF-8 text through
 * unchanged. IsUtf8 stands apart as a strict yes-or-no check that converts nothing. No state is
 * kept between calls, so they may come in any order.
 */
#include "platform/rtl/TextEncoding.h"

namespace rtl {

std::u32string Utf8ToCodePoints(const std::string& s) {
    std::u32string r;
    r.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { r += U'\uFFFD'; ++i; continue; }
        // A sequence cut off by the end of the text costs one byte per U+FFFD, not the whole rest:
        // a final E2 82 gives two, since 82 cannot lead a sequence either.
        if (i + static_cast<size_t>(extra) >= s.size() && extra) { r += U'\uFFFD'; ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Skipping just the lead byte lets the byte that broke the sequence be read afresh, so in
        // C3 41 the "A" survives after one U+FFFD.
        if (!ok) { r += U'\uFFFD'; ++i; continue; }
        r += cp;
        i += static_cast<size_t>(extra) + 1;
    }
    return r;
}

bool IsUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t least;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            least = 0x10000;
        } else {
            return false;
        }
        // Subtracting is sound because i is below n here; it ensures that the continuation bytes
        // read below exist.
        if (n - i <= static_cast<size_t>(extra)) return false;
        // The shift leaves the payload bits of the lead byte: masks 1F, 0F and 07 for one, two and
        // three continuation bytes.
        char32_t cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below 0x800, ED A0 80
        // to the surrogate D800, and F4 90 80 80 to 0x110000.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

static void AppendUtf8(std::string& r, char32_t cp) {
    if (cp < 0x80) r += static_cast<char>(cp);
    else if (cp < 0x800) {
        r += static_cast<char>(0xC0 | (cp >> 6));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        r += static_cast<char>(0xE0 | (cp >> 12));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        r += static_cast<char>(0xF0 | (cp >> 18));
        r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string CodePointsToUtf8(const std::u32string& s) {
    std::string r;
    for (char32_t cp : s) AppendUtf8(r, cp);
    return r;
}

static void AppendUnit(std::string& r, unsigned u, bool le) {
    if (le) { r += static_cast<char>(u & 0xFF); r += static_cast<char>(u >> 8); }
    else { r += static_cast<char>(u >> 8); r += static_cast<char>(u & 0xFF); }
}

static std::string ToUtf16(const std::string& utf8, bool le) {
    std::string r;
    for (char32_t cp : Utf8ToCodePoints(utf8)) {
        // Code points past 16 bits are split into a surrogate pair: U+1F600 less 0x10000 is F600,
        // whose upper bits 3D and lower ten bits 200 give D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUnit(r, 0xD800 + (cp >> 10), le);
            AppendUnit(r, 0xDC00 + (cp & 0x3FF), le);
        } else {
            AppendUnit(r, static_cast<unsigned>(cp), le);
        }
    }
    return r;
}

static std::string FromUtf16(const std::string& b, bool le) {
    std::u32string cps;
    // Comparing i + 1 keeps an odd last byte out and copes with empty input, where size() - 1
    // would wrap around.
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        unsigned lo = static_cast<unsigned char>(b[i]), hi = static_cast<unsigned char>(b[i + 1]);
        unsigned u = le ? (lo | (hi << 8)) : ((lo << 8) | hi);
        // A high surrogate needs two more bytes and a low surrogate in them; otherwise the unit is
        // kept below as a code point of its own.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
            unsigned lo2 = static_cast<unsigned char>(b[i + 2]), hi2 = static_cast<unsigned char>(b[i + 3]);
            unsigned u2 = le ? (lo2 | (hi2 << 8)) : ((lo2 << 8) | hi2);
            if (u2 >= 0xDC00 && u2 < 0xE000) {
                cps += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
                // Steps over the low surrogate; the loop's own step passes the high one.
                i += 2;
                continue;
            }
        }
        cps += static_cast<char32_t>(u);
    }
    return CodePointsToUtf8(cps);
}

static std::string ToUtf7(const std::string& utf8) {
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    std::u32string cps = Utf8ToCodePoints(utf8);
    size_t i = 0;
    auto direct = [](char32_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
               c == '\t' || c == '\r' || c == '\n' || (c < 0x80 && std::string("'(),-./:?").find(static_cast<char>(c)) != std::string::npos);
    };
    while (i < cps.size()) {
        if (direct(cps[i])) { r += static_cast<char>(cps[i++]); continue; }
        if (cps[i] == '+') { r += "+-"; ++i; continue; }
        std::string units;
        // One run takes in all neighbouring characters that need encoding, so their bits are
        // packed without a gap. A plus sign ends the run, as it has its own short form "+-".
        while (i < cps.size() && !direct(cps[i]) && cps[i] != '+') {
            std::string one;
            one += CodePointsToUtf8(std::u32string(1, cps[i]));
            // UTF-7 packs its UTF-16 units high byte first, whatever the machine's byte order.
            units += ToUtf16(one, false);
            ++i;
        }
        r += '+';
        unsigned buf = 0;
        int bits = 0;
        for (unsigned char c : units) {
            buf = (buf << 8) | c;
            bits += 8;
            // At most five bits wait between bytes, so older bits shifted out of buf have already
            // been written.
            while (bits >= 6) { bits -= 6; r += b64[(buf >> bits) & 0x3F]; }
        }
        if (bits > 0) r += b64[(buf << (6 - bits)) & 0x3F];
        r += '-';
    }
    return r;
}

std::string TEncoding::GetBytes(const std::string& utf8) const {
    switch (fKind) {
        case UTF16LE: return ToUtf16(utf8, true);
        case UTF16BE: return ToUtf16(utf8, false);
        case UTF7: return ToUtf7(utf8);
        default: return utf8;
    }
}

std::string TEncoding::GetString(const std::string& bytes) const {
    switch (fKind) {
        case UTF16LE: return FromUtf16(bytes, true);
        case UTF16BE: return FromUtf16(bytes, false);
        default: return bytes;
    }
}

std::string TEncoding::Preamble() const {
    switch (fKind) {
        case UTF16LE: return "\xFF\xFE";
        case UTF16BE: return "\xFE\xFF";
        case UTF8: return "\xEF\xBB\xBF";
        default: return "";
    }
}

}  // namespace rtl
