/*
 * Answers which words an InterBase or Firebird server of a given version treats as keywords, and
 * quotes identifiers accordingly. One word table is turned, on the first query, into lookup tables
 * that stay constant afterwards and that every query function shares. A word first becomes a
 * symbol number, and bit sets indexed by that number hold the answers per version. A second group
 * of per-version word sets is matched by text alone, so its words need no symbol. Quoting checks
 * the characters of a name first, then both groups. Lookups are case-sensitive and expect upper
 * case.
 */
#include "engine/core/IbReservedWords.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <set>

namespace dbc {

namespace {

// clang-format off
const TIbResWord kTable[] = {
    {"AT", syAT}, {"NATIONAL", syNATIONAL}, {"NCHAR", syNCHAR}, {"PAGE_SIZE", syPAGE_SIZE},
    {"CHECK_POINT_LENGTH", syCHECK_POINT_LENGTH}, {"COLUMN", syCOLUMN}, {"CONDITIONAL", syCONDITIONAL},
    {"CACHE", syCACHE}, {"CURSOR", syCURSOR}, {"VARYING", syVARYING}, {"RELEASE", syRELEASE},
    {"FILTER", syFILTER}, {"AUTO", syAUTO}, {"DATABASE", syDATABASE}, {"PAGE_SIZE", syPAGE_SIZE},
    {"USER", syUSER}, {"PASSWORD", syPASSWORD}, {"CREATE", syCREATE}, {"ALTER", syALTER},
    {"PRIMARY", syPRIMARY}, {"FOREIGN", syFOREIGN}, {"KEY", syKEY}, {"TABLE", syTABLE}, {"NOT", syNOT},
    {"NULL", syNULL}, {"DEFAULT", syDEFAULT}, {"INTEGER", syINTEGER}, {"INT", syINTEGER}, {"FLOAT", syFLOAT},
    {"DOUBLE", syDOUBLE}, {"PRECISION", syPRECISION}, {"SMALLINT", sySMALLINT}, {"CHAR", syCHAR},
    {"CHARACTER", syCHAR}, {"CSTRING", syCSTRING}, {"VARCHAR", syVARCHAR}, {"DATE", syDATE}, {"REAL", syREAL},
    {"TIME", syTIME}, {"TIMESTAMP", syTIMESTAMP}, {"DECIMAL", syDECIMAL}, {"DEC", syDECIMAL},
    {"NUMERIC", syNUMERIC}, {"BLOB", syBLOB}, {"SUB_TYPE", sySUB_TYPE}, {"SEGMENT", sySEGMENT},
    {"SET", sySET}, {"NAMES", syNAMES}, {"SIZE", sySIZE}, {"COLLATE", syCOLLATE}, {"UNIQUE", syUNIQUE},
    {"ADD", syADD}, {"DROP", syDROP}, {"CONSTRAINT", syCONSTRAINT}, {"DECLARE", syDECLARE},
    {"EXTERNAL", syEXTERNAL}, {"FUNCTION", syFUNCTION}, {"RETURNS", syRETURNS},
    {"ENTRY_POINT", syENTRY_POINT}, {"MODULE_NAME", syMODULE_NAME}, {"INDEX", syINDEX}, {"ASC", syASC},
    {"ASCENDING", syASC}, {"DESC", syDESC}, {"DESCENDING", syDESC}, {"ON", syON}, {"GENERATOR", syGENERATOR},
    {"TO", syTO}, {"EXCEPTION", syEXCEPTION}, {"COMMIT", syCOMMIT}, {"WORK", syWORK}, {"GLOBAL", syGLOBAL},
    {"PROCEDURE", syPROCEDURE}, {"TRIGGER", syTRIGGER}, {"REFERENCES", syREFERENCES}, {"DOMAIN", syDOMAIN},
    {"AS", syAS}, {"BY", syBY}, {"VALUE", syVALUE}, {"FREE_IT", syFREE_IT}, {"INSERT", syINSERT},
    {"UPDATE", syUPDATE}, {"DELETE", syDELETE}, {"NO", syNO}, {"ACTION", syACTION}, {"CASCADE", syCASCADE},
    {"VIEW", syVIEW}, {"CHECK", syCHECK}, {"GRANT", syGRANT}, {"FOR", syFOR}, {"BEFORE", syBEFORE},
    {"AFTER", syAFTER}, {"POSITION", syPOSITION}, {"ACTIVE", syACTIVE}, {"INACTIVE", syINACTIVE},
    {"ROLE", syROLE}, {"COMPUTED", syCOMPUTED}, {"DESCRIBE", syDESCRIBE}, {"PARAMETER", syPARAMETER},
    {"DESCRIPTOR", syDESCRIPTOR}, {"OR", syOR}, {"AND", syAND}, {"SELECT", sySELECT}, {"ALL", syALL},
    {"PRIVILEGES", syPRIVILEGES}, {"WITH", syWITH}, {"ADMIN", syADMIN}, {"OPTION", syOPTION},
    {"REVOKE", syREVOKE}, {"EXECUTE", syEXECUTE}, {"FILE", syFILE}, {"BIGINT", syBIGINT},
    {"BOOLEAN", syBOOLEAN}, {"PERCENT", syPERCENT}, {"USING", syUSING}, {"VARIABLE", syVARIABLE},
    {"BEGIN", syBEGIN}, {"END", syEND}, {"IF", syIF}, {"WHILE", syWHILE}, {"WHEN", syWHEN}, {"EXIT", syEXIT},
    {"POST_EVENT", syPOST_EVENT}, {"SUSPEND", sySUSPEND}, {"GEN_ID", syGEN_ID}, {"AVG", syAVG},
    {"CAST", syCAST}, {"COUNT", syCOUNT}, {"MAX", syMAX}, {"MIN", syMIN}, {"SUM", sySUM}, {"UPPER", syUPPER},
    {"THEN", syTHEN}, {"ELSE", syELSE}, {"IS", syIS}, {"IN", syIN}, {"CURRENT_TIME", syCURRENT_TIME},
    {"CURRENT_DATE", syCURRENT_DATE}, {"CURRENT_TIMESTAMP", syCURRENT_TIMESTAMP}, {"GDSCODE", syGDSCODE},
    {"SQLCODE", sySQLCODE}, {"GROUP", syGROUP}, {"ORDER", syORDER}, {"ANY", syANY}, {"DO", syDO},
    {"INTO", syINTO}, {"FROM", syFROM}, {"DISTINCT", syDISTINCT}, {"INNER", syINNER}, {"OUTER", syOUTER},
    {"LEFT", syLEFT}, {"RIGHT", syRIGHT}, {"FULL", syFULL}, {"JOIN", syJOIN}, {"WHERE", syWHERE},
    {"HAVING", syHAVING}, {"UNION", syUNION}, {"LIKE", syLIKE}, {"PLAN", syPLAN}, {"OF", syOF},
    {"RDB$DB_KEY", syRDB_DB_KEY}, {"EXISTS", syEXISTS}, {"BETWEEN", syBETWEEN}, {"CURSOR", syCURSOR},
    {"EXTRACT", syEXTRACT}, {"STARTING", sySTARTING}, {"STARTS", sySTARTS}, {"VALUES", syVALUES},
    {"RETURNING_VALUES", syRETURNING_VALUES}, {"SORT", sySORT}, {"MERGE", syMERGE}, {"NATURAL", syNATURAL},
    {"CASE", syCASE}, {"GLOBAL", syGLOBAL}, {"TEMPORARY", syTEMPORARY}, {"TIES", syTIES}, {"ROWS", syROWS},
    {"SOME", sySOME}, {"PRESERVE", syPRESERVE}, {"RECREATE", syRECREATE}, {"SINGULAR", sySINGULAR},
    {"SAVEPOINT", sySAVEPOINT}, {"TYPE", syTYPE}, {"CURRENT", syCURRENT}, {"CONTAINING", syCONTAINING},
    {"ESCAPE", syESCAPE}, {"STATISTICS", sySTATISTICS}, {"RELEASE", syRELEASE}, {"OPEN", syOPEN},
    {"CLOSE", syCLOSE}, {"CROSS", syCROSS}, {"YEAR", syYEAR}, {"YEARDAY", syYEARDAY}, {"FETCH", syFETCH},
    {"_<charset>", syCharsetIntroducer}, {"SIMILAR", sySIMILAR},
};
// clang-format on

struct Tables {
    // Keeps the table's order and its repeated words, such as CURSOR, while the map below holds
    // each spelling once.
    std::vector<TIbResWord> entries;
    // The transparent comparator std::less<> lets a string_view be looked up without building a
    // std::string first.
    std::map<std::string, int, std::less<>> codes;
    // One bit set per server version, indexed by symbol. Spellings that share a symbol, such as
    // INT and INTEGER, therefore share one answer.
    std::array<std::bitset<256>, kServerVersionCount> reserved;
    std::bitset<256> dataTypes;
    std::bitset<256> mayName;
    // Words matched by their text, whether or not they have a symbol. A version that gets no set
    // in Build, such as st_Yaffil_1x, keeps an empty one, and the reserved bits alone decide
    // there.
    std::array<std::set<std::string, std::less<>>, kServerVersionCount> additional;
};

using Words = std::vector<const char*>;

// Clears the bits of words that this version leaves free. It works on symbols, so clearing one
// spelling clears its synonyms too. The codes map must be filled first: at() throws
// std::out_of_range for a word that is not in kTable, so a misspelt entry fails on the first
// lookup instead of being ignored.
void MarkNotReserved(Tables& t, TIBSQLServerVersionType v, const Words& words) {
    for (const char* w : words) t.reserved[v].reset(static_cast<size_t>(t.codes.at(w)));
}

std::set<std::string, std::less<>> WordSet(const Words& words) {
    return std::set<std::string, std::less<>>(words.begin(), words.end());
}

// Takes the base set by value, so the caller's set stays as it was and can be the base of several
// versions. Words already in the base are simply not added again.
std::set<std::string, std::less<>> Plus(std::set<std::string, std::less<>> base, const Words& more) {
    base.insert(more.begin(), more.end());
    return base;
}

// clang-format off
Tables Build() {
    // The order of the steps below matters: the codes and entries come first, then every version
    // starts with all words reserved, and only then are exceptions cleared. Setting the bits after
    // the clearing would undo it.
    Tables t;
    for (const TIbResWord& e : kTable) {
        // emplace keeps the first entry of a repeated word. The repeats in kTable carry the same
        // symbol, so it makes no difference which one stays.
        t.codes.emplace(e.Word, e.Symbol);
        t.entries.push_back(e);
    }
    // Every version starts with each table word reserved, so a word added to kTable is reserved
    // everywhere until it is listed as an exception. A version without a MarkNotReserved call
    // keeps them all. Symbols must stay below 256, or set() throws.
    for (auto& r : t.reserved) {
        for (auto& e : t.entries) r.set(static_cast<size_t>(e.Symbol));
    }
    // Each exception list is complete in itself and inherits nothing from the version before. A
    // word that is free in several versions has to be repeated in each of their lists.
    MarkNotReserved(t, st_InterBase_4x,
                    {"COLUMN", "RELEASE", "TIME", "TIMESTAMP", "GLOBAL", "FREE_IT", "ACTION", "CASCADE", "ROLE",
                     "DESCRIBE", "DESCRIPTOR", "ADMIN", "BIGINT", "BOOLEAN", "PERCENT", "USING", "CURRENT_TIME",
                     "CURRENT_DATE", "CURRENT_TIMESTAMP", "EXTRACT", "CASE", "TEMPORARY", "TIES", "ROWS",
                     "PRESERVE", "RECREATE", "SAVEPOINT", "TYPE", "OPEN", "CLOSE", "CROSS", "YEAR", "YEARDAY",
                     "FETCH"});
    // FREE_IT, ACTION, CASCADE, ROLE and ADMIN are missing here although the 4x list has them,
    // which makes them reserved from 5x on.
    MarkNotReserved(t, st_InterBase_5x,
                    {"COLUMN", "RELEASE", "TIME", "TIMESTAMP", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT",
                     "BOOLEAN", "PERCENT", "USING", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP",
                     "EXTRACT", "CASE", "TEMPORARY", "TIES", "ROWS", "PRESERVE", "RECREATE", "SAVEPOINT",
                     "TYPE", "OPEN", "CLOSE", "CROSS", "YEAR", "YEARDAY", "FETCH"});
    // TIME, TIMESTAMP, EXTRACT and the CURRENT_ date and time words are no longer exempt, so a
    // column named TIME needs quotes on 6x but not on 5x.
    MarkNotReserved(t, st_InterBase_6x,
                    {"RELEASE", "GLOBAL", "DESCRIBE", "DESCRIPTOR", "BIGINT", "BOOLEAN", "PERCENT", "USING",
                     "CASE", "TEMPORARY", "TIES", "PRESERVE", "RECREATE", "SAVEPOINT", "OPEN", "CLOSE", "CROSS",
                     "FETCH"});
    MarkNotReserved(t, st_InterBase_7x,
                    {"DESCRIBE", "DESCRIPTOR", "BIGINT", "USING", "RECREATE", "OPEN", "CLOSE", "CROSS", "FETCH"});
    // Differs from the InterBase 6x list in two words: ROWS is free here, and RECREATE is
    // reserved.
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
    // The three versions share one list. ROLE, ACTION and CASCADE are free again here though 1.5
    // reserves them, while USING, OPEN and CLOSE go the other way.
    for (auto v : {st_Firebird_20, st_Firebird_21, st_Firebird_25})
        MarkNotReserved(t, v,
                        {"CHECK_POINT_LENGTH", "CACHE", "GLOBAL", "FREE_IT", "ACTION", "CASCADE", "ROLE",
                         "DESCRIBE", "DESCRIPTOR", "BOOLEAN", "PERCENT", "TEMPORARY", "TIES"});

    // These bits do not depend on the version: BIGINT counts as a data type even for servers where
    // it is not reserved. INT and INTEGER set the same bit, as do CHAR and CHARACTER.
    for (const char* w : {"NCHAR", "INTEGER", "INT", "FLOAT", "DOUBLE", "SMALLINT", "CHAR", "CHARACTER",
                          "CSTRING", "VARCHAR", "DATE", "REAL", "TIME", "TIMESTAMP", "DECIMAL", "DEC",
                          "NUMERIC", "BLOB", "BIGINT", "BOOLEAN"})
        t.dataTypes.set(static_cast<size_t>(t.codes.at(w)));

    // Also independent of the version and of the reserved bits. KEY, for example, is reserved in
    // every version and still has its bit set here. ASC and DESC cover ASCENDING and DESCENDING
    // through their shared symbols.
    for (const char* w : {"PAGE_SIZE", "CHECK_POINT_LENGTH", "CONDITIONAL", "CACHE", "AUTO", "DATABASE", "PASSWORD",
                          "KEY", "CSTRING", "SUB_TYPE", "SEGMENT", "NAMES", "SIZE", "ENTRY_POINT", "MODULE_NAME",
                          "ASC", "DESC", "GENERATOR", "EXCEPTION", "WORK", "DOMAIN", "FREE_IT", "ACTION", "CASCADE",
                          "BEFORE", "AFTER", "ACTIVE", "INACTIVE", "ROLE", "COMPUTED", "DESCRIBE", "DESCRIPTOR",
                          "PRIVILEGES", "OPTION", "FILE", "BOOLEAN", "PERCENT", "EXIT", "SUSPEND", "GEN_ID", "IF",
                          "DO", "STARTING", "STARTS", "SORT", "TEMPORARY", "TIES", "PRESERVE", "SINGULAR", "TYPE",
                          "CONTAINING", "STATISTICS", "YEARDAY"})
        t.mayName.set(static_cast<size_t>(t.codes.at(w)));

    // Words here count even if the reserved bits say otherwise, because quoting accepts either
    // source. DESCRIPTOR on st_FireBird_1x shows this: its reserved bit is cleared above, but the
    // set for that version contains it, so it is still quoted.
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
    // This set is written out in full instead of growing from ib6, so words of the older sets can
    // disappear: RESTRICT and WEEKDAY are quoted for 1.5 but not for 2.0.
    auto fb2 = WordSet({"BIGINT", "BIT_LENGTH", "BOTH", "CASE", "CHAR_LENGTH", "CHARACTER_LENGTH", "CLOSE",
                        "CROSS", "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION", "CURRENT_USER",
                        "DAY", "DEBUG", "FETCH", "HOUR", "INPUT_TYPE", "ISOLATION", "LEADING", "LENGTH", "LEVEL",
                        "LONG", "LOWER", "MANUAL", "MESSAGE", "MINUTE", "MONTH", "OCTET_LENGTH", "ONLY", "OPEN",
                        "OUTPUT_TYPE", "OVERFLOW", "PAGE", "PAGES", "PROTECTED", "READ", "RECORD_VERSION",
                        "RECREATE", "RELEASE", "RESERV", "RESERVING", "RETAIN", "ROLLBACK", "SCHEMA", "SECOND",
                        "SHADOW", "SHARED", "SNAPSHOT", "STABILITY", "STARTS", "TRANSACTION", "WAIT", "WRITE",
                        "YEAR", "ROW_COUNT", "ROWS", "SAVEPOINT", "TRAILING", "TRIM", "USING"});
    for (auto v : {st_Firebird_20, st_Firebird_21, st_Firebird_25}) t.additional[v] = fb2;
    // Firebird 3 reserves the words of its window, statistics and boolean
    // syntax: a column named OFFSET or TRUE must be quoted there.
    const auto fb3 =
        Plus(fb2, {"BOOLEAN", "CORR", "COVAR_POP", "COVAR_SAMP", "DELETING", "DETERMINISTIC", "FALSE", "GDSCODE",
                   "INSERTING", "INSENSITIVE", "OFFSET", "OVER", "RDB$DB_KEY", "RDB$RECORD_VERSION", "RECURSIVE",
                   "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX",
                   "REGR_SXY", "REGR_SYY", "RETURN", "ROW", "SCROLL", "SENSITIVE", "SIMILAR", "SQLCODE", "SQLSTATE",
                   "STDDEV_POP", "STDDEV_SAMP", "TRUE", "UNKNOWN", "UPDATING", "VAR_POP", "VAR_SAMP"});
    t.additional[st_Firebird_30] = fb3;
    // Firebird 4 reserves the words of its new types, time zones, windows and
    // publications; Firebird 5 adds none.
    t.additional[st_Firebird_40] =
        Plus(fb3, {"BINARY", "DECFLOAT", "INT128", "LATERAL", "LOCAL", "LOCALTIME", "LOCALTIMESTAMP", "PUBLICATION",
                   "RDB$ERROR", "RDB$GET_TRANSACTION_CN", "RDB$ROLE_IN_USE", "RDB$SYSTEM_PRIVILEGE",
                   "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "UNBOUNDED", "VARBINARY", "WINDOW", "WITHOUT"});
    // Copies the finished 4.0 set, so this line must stay after the one that fills it.
    t.additional[st_Firebird_50] = t.additional[st_Firebird_40];
    return t;
}

// clang-format on

const Tables& Get() {
    // Built once on the first call; C++ guarantees that concurrent first calls wait for that one
    // initialisation. If Build throws, the next call tries again.
    static const Tables t = Build();
    return t;
}

}  // namespace

const std::vector<TIbResWord>& IbReservedWords() { return Get().entries; }

// Returns 0 for a word that is not in the table. Lower-case text is not found, so callers convert
// to upper case first.
int IbWordSymbol(std::string_view upperWord) {
    const auto& codes = Get().codes;
    auto it = codes.find(upperWord);
    return it == codes.end() ? 0 : it->second;
}

// Symbols outside the range answer false before the bit set is touched, since test() throws for a
// position past its end. The version is used as an array index without a check and must be below
// kServerVersionCount.
bool IbSymbolReserved(int symbol, TIBSQLServerVersionType version) {
    if (symbol < kFirstWordSymbol || symbol > 255) return false;
    return Get().reserved[version].test(static_cast<size_t>(symbol));
}

bool IbSymbolIsDataType(int symbol) {
    return symbol >= 0 && symbol < 256 && Get().dataTypes.test(static_cast<size_t>(symbol));
}

bool IbSymbolMayName(int symbol) {
    return symbol >= 0 && symbol < 256 && Get().mayName.test(static_cast<size_t>(symbol));
}

bool IsIbReservedWord(std::string_view upperWord, TIBSQLServerVersionType version) {
    return IbSymbolReserved(IbWordSymbol(upperWord), version);
}

bool IsIbAdditionalKeyword(std::string_view upperWord, TIBSQLServerVersionType version) {
    const auto& s = Get().additional[version];
    return s.find(upperWord) != s.end();
}

// Tells whether a name, in the exact case it is stored in, would fail as a plain identifier. Order
// needs quotes for its lower-case letters, ORDER because it is reserved, and YEAR on 6x but not on
// 5x. An empty name answers false.
bool IbIdentNeedsQuote(std::string_view ident, TIBSQLServerVersionType version) {
    if (ident.empty()) return false;
    unsigned char first = static_cast<unsigned char>(ident[0]);
    // The first character must be A to Z. Digits, underscore and dollar are accepted only from the
    // second position, so _A and 1A are quoted while A_1 is not.
    if (first < 'A' || first > 'Z') return true;
    for (size_t i = 1; i < ident.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(ident[i]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok) return true;
    }
    // Reached only by names made of plain characters, so the text is already upper case, as both
    // lookups require.
    return IsIbReservedWord(ident, version) || IsIbAdditionalKeyword(ident, version);
}

// Only dialect 3 has quoted identifiers; in dialect 1 double quotes enclose string literals, so
// the name is returned unchanged there even if it is reserved.
std::string IbQuoteIdent(std::string_view ident, int sqlDialect, TIBSQLServerVersionType version) {
    if (sqlDialect != 3 || !IbIdentNeedsQuote(ident, version)) return std::string(ident);
    std::string r = "\"";
    for (char c : ident) {
        // A quote inside the name is doubled so that it does not end the identifier early: A"B
        // becomes "A""B".
        if (c == '"') r += '"';
        r += c;
    }
    r += '"';
    return r;
}

}  // namespace dbc
