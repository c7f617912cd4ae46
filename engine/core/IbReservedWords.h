#pragma once
// The InterBase/Firebird reserved words with their symbol codes, which words
// each server version treats as reserved, and the identifier quoting rule built
// on them.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Options.h"

namespace dbc {

// The base symbols of the scanner take codes 0 to 29; words start here.
constexpr int kFirstWordSymbol = 30;

struct TIbResWord {
    const char* Word;
    int Symbol;
};

// The 196 table entries in their order (four words appear twice, synonyms
// share a code).
const std::vector<TIbResWord>& IbReservedWords();
// The symbol code of an upper-case word, or 0 when it is not in the table.
int IbWordSymbol(std::string_view upperWord);
// Whether a symbol code counts as reserved for the server version.
bool IbSymbolReserved(int symbol, TIBSQLServerVersionType version);
// Whether a symbol code names a data type word (INTEGER, VARCHAR, ...).
bool IbSymbolIsDataType(int symbol);
// A word of the table that the version treats as reserved.
bool IsIbReservedWord(std::string_view upperWord, TIBSQLServerVersionType version);
// A word of the version's further keywords list.
bool IsIbAdditionalKeyword(std::string_view upperWord, TIBSQLServerVersionType version);
// Whether the identifier must be written in double quotes (dialect 3).
bool IbIdentNeedsQuote(std::string_view ident, TIBSQLServerVersionType version);
// The identifier as written in SQL: in dialect 3, enclosed in double quotes when
// it needs them (inner double quotes doubled); otherwise unchanged.
std::string IbQuoteIdent(std::string_view ident, int sqlDialect, TIBSQLServerVersionType version);

}  // namespace dbc
