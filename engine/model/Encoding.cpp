/*
 * Maps TdbcEncode values to shared encoding objects and turns strings into bytes through them.
 */
#include "engine/model/Encoding.h"

namespace dbc {

const rtl::TEncoding* TdbcEncoding::dbcGetEncoding(TdbcEncode aEncode) {
    // Built on the first call and kept until the program exits, so returned pointers stay valid.
    static const rtl::TEncoding ansi(rtl::TEncoding::ANSI), utf16(rtl::TEncoding::UTF16LE),
        utf8(rtl::TEncoding::UTF8), utf7(rtl::TEncoding::UTF7);
    switch (aEncode) {
        case encUnicode: return &utf16;
        case encUTF8: return &utf8;
        case encUTF7: return &utf7;
        // Unlisted values fall back to ANSI.
        default: return &ansi;
    }
}

std::string TdbcEncoding::dbcGetBytes(const std::string& aValue, TdbcEncode aEncode) {
    return dbcGetEncoding(aEncode)->GetBytes(aValue);
}

// The encodings are static objects; nothing is left to release.
void TdbcEncoding::FreeEncodings() {}

}  // namespace dbc
