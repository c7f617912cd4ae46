#pragma once
// Stand-in for the run-time library's text encodings. Strings are UTF-8 in
// memory; an encoding turns them into the bytes of its own form. On this system
// the "ANSI" code page is UTF-8.

#include <string>
#include <string_view>

namespace rtl {

class TEncoding {
public:
    enum Kind { ANSI, UTF16LE, UTF16BE, UTF8, UTF7 };
    explicit TEncoding(Kind k) : fKind(k) {}
    Kind kind() const { return fKind; }
    // The bytes of a UTF-8 string in this encoding, without a byte-order mark.
    std::string GetBytes(const std::string& utf8) const;
    // The UTF-8 string of bytes in this encoding (no byte-order mark expected).
    std::string GetString(const std::string& bytes) const;
    // The byte-order mark this encoding writes before a file's text.
    std::string Preamble() const;

private:
    Kind fKind;
};

// UTF-8 <-> code points; invalid bytes become U+FFFD.
std::u32string Utf8ToCodePoints(const std::string& s);
std::string CodePointsToUtf8(const std::u32string& s);
// Whether the bytes are UTF-8 as the server takes it: no stray or missing
// continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view s);

}  // namespace rtl
