#include "engine/core/IbReservedWords.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <set>

namespace dbc {

namespace {

const char* const kTable[] = {
    "AT", "NATIONAL", "NCHAR", "PAGE_SIZE", "CHECK_POINT_LENGTH", "COLUMN", "CONDITIONAL", "CACHE",
    "CURSOR", "VARYING", "RELEASE", "FILTER", "AUTO", "DATABASE", "PAGE_SIZE", "USER", "PASSWORD",
    "CREATE", "ALTER", "PRIMARY", "FOREIGN", "KEY", "TABLE", "NOT", "NULL", "DEFAULT", "INTEGER",
    "INT", "FLOAT", "DOUBLE", "PRECISION", "SMALLINT", "CHAR", "CHARACTER", "CSTRING", "VARCHAR",
    "DATE", "REAL", "TIME", "TIMESTAMP", "DECIMAL", "DEC", "NUMERIC", "BLOB", "SUB_TYPE",
    "SEGMENT", "SET", "NAMES", "SIZE", "COLLATE", "UNIQUE", "ADD", "DROP", "CONSTRAINT", "DECLARE",
    "EXTERNAL", "FUNCTION", "RETURNS", "ENTRY_POINT", "MODULE_NAME", "INDEX", "ASC", "ASCENDING",
    "DESC", "DESCENDING", "ON", "GENERATOR", "TO", "EXCEPTION", "COMMIT", "WORK", "GLOBAL",
    "PROCEDURE", "TRIGGER", "REFERENCES", "DOMAIN", "AS", "BY", "VALUE", "FREE_IT", "INSERT",
    "UPDATE", "DELETE", "NO", "ACTION", "CASCADE", "VIEW", "CHECK", "GRANT", "FOR", "BEFORE",
    "AFTER", "POSITION", "ACTIVE", "INACTIVE", "ROLE", "COMPUTED", "DESCRIBE", "PARAMETER",
    "DESCRIPTOR", "OR", "AND", "SELECT", "ALL", "PRIVILEGES", "WITH", "ADMIN", "OPTION", "REVOKE",
    "EXECUTE", "FILE", "BIGINT", "BOOLEAN", "PERCENT", "USING", "VARIABLE", "BEGIN", "END", "IF",
    "WHILE", "WHEN", "EXIT", "POST_EVENT", "SUSPEND", "GEN_ID", "AVG", "CAST", "COUNT", "MAX",
    "MIN", "SUM", "UPPER", "THEN", "ELSE", "IS", "IN", "CURRENT_TIME", "CURRENT_DATE",
    "CURRENT_TIMESTAMP", "GDSCODE", "SQLCODE", "GROUP", "ORDER", "ANY", "DO", "INTO", "FROM",
    "DISTINCT", "INNER", "OUTER", "LEFT", "RIGHT", "FULL", "JOIN", "WHERE", "HAVING", "UNION",
    "LIKE", "PLAN", "OF", "RDB$DB_KEY", "EXISTS", "BETWEEN", "CURSOR", "EXTRACT", "STARTING",
    "STARTS", "VALUES", "RETURNING_VALUES", "SORT", "MERGE", "NATURAL", "CASE", "GLOBAL",
    "TEMPORARY", "TIES", "ROWS", "SOME", "PRESERVE", "RECREATE", "SINGULAR", "SAVEPOINT", "TYPE",
    "CURRENT", "CONTAINING", "ESCAPE", "STATISTICS", "RELEASE", "OPEN", "CLOSE", "CROSS", "YEAR",
    "YEARDAY", "FETCH", "_<charset>", "SIMILAR"};

// Synonyms take the code of the word they stand for.
const std::map<std::string_view, std::string_view> kSynonyms = {
    {"INT", "INTEGER"}, {"CHARACTER", "CHAR"}, {"DEC", "DECIMAL"}, {"ASCENDING", "ASC"},
    {"DESCENDING", "DESC"}};

struct Tables {
    std::vector<TIbResWord> entries;
    std::map<std::string, int, std::less<>> codes;
    std::array<std::bitset<256>, kServerVersionCount> reserved;
    std::bitset<256> dataTypes;
    std::array<std::set<std::string, std::less<>>, kServerVersionCount> additional;
};

using Words = std::vector<const char*>;

void MarkNotReserved(Tables& t, TIBSQLServerVersionType v, const Words& words) {
    for (const char* w : words) t.reserved[v].reset(static_cast<size_t>(t.codes.at(w)));
}

std::set<std::string, std::less<>> WordSet(const Words& words) {
    return std::set<std::string, std::less<>>(words.begin(), words.end());
}

std::set<std::string, std::less<>> Plus(std::set<std::string, std::less<>> base, const Words& more) {
    base.insert(more.begin(), more.end());
    return base;
}

Tables Build() {
    Tables t;
    int next = kFirstWordSymbol;
    for (const char* w : kTable) {
        auto syn = kSynonyms.find(w);
        int code;
        if (auto it = t.codes.find(w); it != t.codes.end()) code = it->second;
        else if (syn != kSynonyms.end()) code = t.codes.at(std::string(syn->second));
        else code = next++;
        t.codes.emplace(w, code);
        t.entries.push_back({w, code});
    }
    for (auto& r : t.reserved) {
        for (auto& e : t.entries) r.set(static_cast<size_t>(e.Symbol));
    }
    MarkNotReserved(t, st_InterBase_4x,
                    {"COLUMN", "RELEASE", "TIME", "TIMESTAMP", "GLOBAL", "FREE_IT", "ACTION", "CASCADE", "ROLE",
                     "DESCRIBE", "DESCRIPTOR", "ADMIN", "BIGINT", "BOOLEAN", "PERCENT", "USING", "CURRENT_TIME",
                     "CURRENT_DATE", "CURRENT_TIMESTAMP", "EXTRACT", "CASE", "TEMPORARY", "TIES", "ROWS",
                     "PRESERVE", "RECREATE", "SAVEPOINT", "TYPE", "OPEN", "CLOSE", "CROSS", "YEAR", "YEARDAY",
                     "FETCH"});
    MarkNotReserved(t, st_InterBase_5x,
                    {"COLUMN", "RELEASE", "TIME", "TIMESTAMP", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT",
                     "BOOLEAN", "PERCENT", "USING", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP",
                     "EXTRACT", "CASE", "TEMPORARY", "TIES", "ROWS", "PRESERVE", "RECREATE", "SAVEPOINT",
                     "TYPE", "OPEN", "CLOSE", "CROSS", "YEAR", "YEARDAY", "FETCH"});
    MarkNotReserved(t, st_InterBase_6x,
                    {"RELEASE", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT", "BOOLEAN", "PERCENT", "USING",
                     "CASE", "TEMPORARY", "TIES", "PRESERVE", "RECREATE", "SAVEPOINT", "OPEN", "CLOSE", "CROSS",
                     "FETCH"});
    MarkNotReserved(t, st_InterBase_7x,
                    {"DESCRIBE", "DESCRIPTOR", "BIGINT", "USING", "RECREATE", "OPEN", "CLOSE", "CROSS", "FETCH"});
    MarkNotReserved(t, st_FireBird_1x,
                    {"RELEASE", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT", "BOOLEAN", "PERCENT", "USING",
                     "CASE", "TEMPORARY", "TIES", "ROWS", "PRESERVE", "SAVEPOINT", "OPEN", "CLOSE", "CROSS",
                     "FETCH"});
    MarkNotReserved(t, st_Yaffil_1x,
                    {"COLUMN", "RELEASE", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT", "BOOLEAN", "PERCENT",
                     "USING", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP", "EXTRACT", "TEMPORARY",
                     "TIES", "ROWS", "PRESERVE", "RECREATE", "SAVEPOINT", "TYPE", "OPEN", "CLOSE", "CROSS",
                     "FETCH"});
    MarkNotReserved(t, st_FireBird_15,
                    {"GLOBAL", "DESCRIBE", "DESCRIPTOR", "BOOLEAN", "PERCENT", "USING", "TEMPORARY", "TIES",
                     "ROWS", "PRESERVE", "OPEN", "CLOSE", "CROSS", "FETCH"});
    for (auto v : {st_Firebird_20, st_Firebird_21, st_Firebird_25})
        MarkNotReserved(t, v,
                        {"CHECK_POINT_LENGTH", "CACHE", "GLOBAL", "FREE_IT", "ACTION", "CASCADE", "ROLE",
                         "DESCRIBE", "DESCRIPTOR", "BOOLEAN", "PERCENT", "TEMPORARY", "TIES"});

    for (const char* w : {"NCHAR", "INTEGER", "INT", "FLOAT", "DOUBLE", "SMALLINT", "CHAR", "CHARACTER",
                          "CSTRING", "VARCHAR", "DATE", "REAL", "TIME", "TIMESTAMP", "DECIMAL", "DEC",
                          "NUMERIC", "BLOB", "BIGINT", "BOOLEAN"})
        t.dataTypes.set(static_cast<size_t>(t.codes.at(w)));

    auto ib4 = WordSet({"BASE_NAME", "DEBUG", "INPUT_TYPE", "ISOLATION", "LENGTH", "LEVEL", "LOG_BUFFER_SIZE",
                        "LOGFILE", "LONG", "MANUAL", "MAXIMUM_SEGMENT", "MESSAGE", "NUM_LOG_BUFFERS", "ONLY",
                        "OUTPUT_TYPE", "OVERFLOW", "PAGE", "PAGES", "PROTECTED", "RAW_PARTITIONS", "READ",
                        "RECORD_VERSION", "RESERV", "RESERVING", "RETAIN", "ROLLBACK", "SCHEMA", "SHADOW",
                        "SHARED", "SNAPSHOT", "STABILITY", "STARTS", "TRANSACTION", "WAIT", "WRITE"});
    auto ib5 = Plus(ib4, {"RESTRICT"});
    auto ib6 = Plus(ib5, {"DAY", "HOUR", "MINUTE", "MONTH", "SECOND", "WEEKDAY", "YEAR", "YEARDAY"});
    t.additional[st_InterBase_4x] = ib4;
    t.additional[st_InterBase_5x] = ib5;
    t.additional[st_InterBase_6x] = ib6;
    t.additional[st_FireBird_1x] =
        Plus(ib6, {"BREAK", "CURRENT_ROLE", "CURRENT_USER", "DESCRIPTOR", "FIRST", "RECREATE", "SKIP", "SUBSTRING"});
    t.additional[st_FireBird_15] =
        Plus(ib6, {"BIGINT", "CASE", "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION", "CURRENT_USER",
                   "RECREATE", "RELEASE", "ROW_COUNT", "SAVEPOINT"});
    t.additional[st_InterBase_7x] = Plus(ib6, {"COALESCE", "FALSE", "NULLIF", "TRUE", "UNKNOWN"});
    auto fb2 = WordSet({"BIGINT", "BIT_LENGTH", "BOTH", "CASE", "CHAR_LENGTH", "CHARACTER_LENGTH", "CLOSE",
                        "CROSS", "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION", "CURRENT_USER",
                        "DAY", "DEBUG", "FETCH", "HOUR", "INPUT_TYPE", "ISOLATION", "LEADING", "LENGTH", "LEVEL",
                        "LONG", "LOWER", "MANUAL", "MESSAGE", "MINUTE", "MONTH", "OCTET_LENGTH", "ONLY", "OPEN",
                        "OUTPUT_TYPE", "OVERFLOW", "PAGE", "PAGES", "PROTECTED", "READ", "RECORD_VERSION",
                        "RECREATE", "RELEASE", "RESERV", "RESERVING", "RETAIN", "ROLLBACK", "SCHEMA", "SECOND",
                        "SHADOW", "SHARED", "SNAPSHOT", "STABILITY", "STARTS", "TRANSACTION", "WAIT", "WRITE",
                        "YEAR", "ROW_COUNT", "ROWS", "SAVEPOINT", "TRAILING", "TRIM", "USING"});
    for (auto v : {st_Firebird_20, st_Firebird_21, st_Firebird_25}) t.additional[v] = fb2;
    return t;
}

const Tables& Get() {
    static const Tables t = Build();
    return t;
}

}  // namespace

const std::vector<TIbResWord>& IbReservedWords() { return Get().entries; }

int IbWordSymbol(std::string_view upperWord) {
    const auto& codes = Get().codes;
    auto it = codes.find(upperWord);
    return it == codes.end() ? 0 : it->second;
}

bool IbSymbolReserved(int symbol, TIBSQLServerVersionType version) {
    if (symbol < kFirstWordSymbol || symbol > 255) return false;
    return Get().reserved[version].test(static_cast<size_t>(symbol));
}

bool IbSymbolIsDataType(int symbol) {
    return symbol >= 0 && symbol < 256 && Get().dataTypes.test(static_cast<size_t>(symbol));
}

bool IsIbReservedWord(std::string_view upperWord, TIBSQLServerVersionType version) {
    return IbSymbolReserved(IbWordSymbol(upperWord), version);
}

bool IsIbAdditionalKeyword(std::string_view upperWord, TIBSQLServerVersionType version) {
    const auto& s = Get().additional[version];
    return s.find(upperWord) != s.end();
}

bool IbIdentNeedsQuote(std::string_view ident, TIBSQLServerVersionType version) {
    if (ident.empty()) return false;
    unsigned char first = static_cast<unsigned char>(ident[0]);
    if (first < 'A' || first > 'Z') return true;
    for (size_t i = 1; i < ident.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(ident[i]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok) return true;
    }
    return IsIbReservedWord(ident, version) || IsIbAdditionalKeyword(ident, version);
}

std::string IbQuoteIdent(std::string_view ident, int sqlDialect, TIBSQLServerVersionType version) {
    if (sqlDialect != 3 || !IbIdentNeedsQuote(ident, version)) return std::string(ident);
    std::string r = "\"";
    for (char c : ident) {
        if (c == '"') r += '"';
        r += c;
    }
    r += '"';
    return r;
}

}  // namespace dbc
