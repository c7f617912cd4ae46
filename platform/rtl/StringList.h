#pragma once
// Stand-in for the run-time library's text string list: lines of UTF-8 text that
// are loaded from and saved to a file in the encoding the file was read in.

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/TextEncoding.h"

namespace rtl {

// The lines of a text; lines end at CR LF, LF or CR, and a break at the very
// end starts no further line.
// With keepFinalBreak a text that ends with a line break gets an empty last
// line, so that joining the lines gives the break back.
std::vector<std::string> SplitLines(std::string_view s, bool keepFinalBreak = false);

class TStringList {
public:
    int Count() const { return static_cast<int>(fLines.size()); }
    const std::string& Strings(int i) const { return fLines[static_cast<size_t>(i)]; }
    const std::string& operator[](int i) const { return Strings(i); }
    int Add(const std::string& s);
    // Empties the list; the encoding stays, so a cleared list is written back as
    // it was read.
    void Clear() { fLines.clear(); }

    // The encoding the next save uses: the one recognised by the last load, ANSI
    // (no byte-order mark) for a list that never loaded a file.
    TEncoding::Kind Encoding() const { return fEncoding; }
    void SetEncoding(TEncoding::Kind e) { fEncoding = e; }

    // Replaces the lines with the file's. A UTF-8, UTF-16 LE or UTF-16 BE
    // byte-order mark selects that encoding, otherwise the ANSI code page is
    // used. Lines end at CR LF, LF or CR; a break at the very end starts no
    // further line. Raises EFOpenError when the file cannot be read.
    void LoadFromFile(const std::string& path);
    // The same for the bytes of a file already read.
    void LoadFromBytes(std::string bytes);
    const std::vector<std::string>& Lines() const { return fLines; }
    // Writes every line followed by CR LF, the byte-order mark of the encoding
    // first. A line holding line breaks of its own is written with them. Raises
    // EFCreateError when the file cannot be written.
    void SaveToFile(const std::string& path) const;

    // The lines each followed by CR LF.
    std::string Text() const;

private:
    std::vector<std::string> fLines;
    TEncoding::Kind fEncoding = TEncoding::ANSI;
};

}  // namespace rtl
