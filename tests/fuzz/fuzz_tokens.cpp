// The statement tokenizer on any bytes: the first byte picks the server
// version, the dialect and the terminator, the rest is the text. Scanning must
// end, stay inside the text and never throw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/parse/IbParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    dbc::TIbParser parser(nullptr);
    parser.OnErrorMessage = [](dbc::TObject*, const std::string&) {};
    parser.IBServerOptions().SQLServerVersion = static_cast<dbc::TIBSQLServerVersionType>(mode % 12);
    parser.IBServerOptions().SQLDialect = (mode & 0x10) ? 3 : 1;
    static const char* const kTerms[] = {";", "^", "!!", "SET"};
    parser.SetTerm(kTerms[(mode >> 5) & 3]);
    parser.LoadText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    // Every symbol consumes text, so the symbols are never more than the bytes.
    size_t symbols = 0;
    do {
        parser.NextSymbol();
        if (++symbols > size + 1) __builtin_trap();
    } while (parser.Sy != dbc::syEOF);
    return 0;
}
