/*
 * Supplies the byte-wise key order and the matching key folding that TNamedList sorts, searches
 * and detects duplicates with.
 */
#include "engine/core/NamedList.h"

namespace dbc {

int CompareKeys(std::string_view a, std::string_view b, bool caseSensitive) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned bytes make values above 127 sort after ASCII, whether or not plain char is
        // signed.
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (!caseSensitive) {
            if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
            if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With a shared prefix the shorter key comes first: "AB" before "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace dbc

namespace dbc {

// Must fold exactly as CompareKeys does, or a sorted list's pending key set would miss duplicates.
std::string FoldKey(std::string_view key) {
    std::string r(key);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

}  // namespace dbc
