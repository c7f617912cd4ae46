#pragma once
// Small text helpers shared by the whole engine. Texts are UTF-8; every line
// break inside a generated statement is CR LF.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Types.h"

namespace dbc {

inline constexpr const char* CRLF = "\r\n";

// The text written after a statement when no terminator was given.
std::string DefaultStatementTerm(TDatabaseType db);
// A string literal for SQL text: single quotes, inner single quotes doubled.
std::string QuoteLiteral(std::string_view s, TDatabaseType db = dbInterBase);
// schema + "." + name when the schema is not empty, otherwise the name alone.
std::string QualifiedName(std::string_view schema, std::string_view name);
// The whole text as a 32-bit integer (optional sign, decimal digits, or $hex).
bool TryParseInt(std::string_view s, int& value);

std::string Trim(std::string_view s);       // blanks and control characters
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);  // ASCII letters
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ASCII case folded
bool StartsText(std::string_view prefix, std::string_view s);
bool StartsStr(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);
// Every line break form (CR LF, LF, CR) becomes CR LF.
std::string NormalizeLineBreaks(std::string_view s);
std::string JoinLines(const std::vector<std::string>& lines, std::string_view sep = CRLF);
std::string IntToStr(long long v);
std::string IntToHex(unsigned long long v, int digits);

}  // namespace dbc
