#pragma once
// The InterBase/Firebird reserved words with their symbol codes, which words
// each server version treats as reserved, and the identifier quoting rule built
// on them.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Options.h"

namespace dbc {

// The scanner's symbol codes: 0 to 29 the base symbols, then one code per
// word of the InterBase/Firebird table in table order (a word listed twice, and
// a synonym, reuse the code it already has). Codes fit in one byte.
// clang-format off
enum TSymbol : unsigned char {
    syEOF, syIdent, syFloat, syString, syInteger, syLParen, syRParen, syComma, syMinus, syPlus,
    syAsterisk, sySlash, syTerm, sySemicolon, syEqual, syPeriod, syColon, syConcat, syLess, syGreater,
    syLessEqual, syGreaterEqual, syNotEqual, syDoubleEqual, syLBracket, syRBracket, syAtSign,
    syBackslash, syPercent, syAmpersand, syAT = 30, syNATIONAL, syNCHAR, syPAGE_SIZE,
    syCHECK_POINT_LENGTH, syCOLUMN, syCONDITIONAL, syCACHE, syCURSOR, syVARYING, syRELEASE, syFILTER,
    syAUTO, syDATABASE, syUSER, syPASSWORD, syCREATE, syALTER, syPRIMARY, syFOREIGN, syKEY, syTABLE,
    syNOT, syNULL, syDEFAULT, syINTEGER, syFLOAT, syDOUBLE, syPRECISION, sySMALLINT, syCHAR, syCSTRING,
    syVARCHAR, syDATE, syREAL, syTIME, syTIMESTAMP, syDECIMAL, syNUMERIC, syBLOB, sySUB_TYPE, sySEGMENT,
    sySET, syNAMES, sySIZE, syCOLLATE, syUNIQUE, syADD, syDROP, syCONSTRAINT, syDECLARE, syEXTERNAL,
    syFUNCTION, syRETURNS, syENTRY_POINT, syMODULE_NAME, syINDEX, syASC, syDESC, syON, syGENERATOR,
    syTO, syEXCEPTION, syCOMMIT, syWORK, syGLOBAL, syPROCEDURE, syTRIGGER, syREFERENCES, syDOMAIN, syAS,
    syBY, syVALUE, syFREE_IT, syINSERT, syUPDATE, syDELETE, syNO, syACTION, syCASCADE, syVIEW, syCHECK,
    syGRANT, syFOR, syBEFORE, syAFTER, syPOSITION, syACTIVE, syINACTIVE, syROLE, syCOMPUTED, syDESCRIBE,
    syPARAMETER, syDESCRIPTOR, syOR, syAND, sySELECT, syALL, syPRIVILEGES, syWITH, syADMIN, syOPTION,
    syREVOKE, syEXECUTE, syFILE, syBIGINT, syBOOLEAN, syPERCENT, syUSING, syVARIABLE, syBEGIN, syEND,
    syIF, syWHILE, syWHEN, syEXIT, syPOST_EVENT, sySUSPEND, syGEN_ID, syAVG, syCAST, syCOUNT, syMAX,
    syMIN, sySUM, syUPPER, syTHEN, syELSE, syIS, syIN, syCURRENT_TIME, syCURRENT_DATE,
    syCURRENT_TIMESTAMP, syGDSCODE, sySQLCODE, syGROUP, syORDER, syANY, syDO, syINTO, syFROM,
    syDISTINCT, syINNER, syOUTER, syLEFT, syRIGHT, syFULL, syJOIN, syWHERE, syHAVING, syUNION, syLIKE,
    syPLAN, syOF, syRDB_DB_KEY, syEXISTS, syBETWEEN, syEXTRACT, sySTARTING, sySTARTS, syVALUES,
    syRETURNING_VALUES, sySORT, syMERGE, syNATURAL, syCASE, syTEMPORARY, syTIES, syROWS, sySOME,
    syPRESERVE, syRECREATE, sySINGULAR, sySAVEPOINT, syTYPE, syCURRENT, syCONTAINING, syESCAPE,
    sySTATISTICS, syOPEN, syCLOSE, syCROSS, syYEAR, syYEARDAY, syFETCH, syCharsetIntroducer, sySIMILAR,
};
// clang-format on
// The synonyms share the code of the word they stand for.
constexpr TSymbol syINT = syINTEGER, syCHARACTER = syCHAR, syDEC = syDECIMAL, syASCENDING = syASC,
                  syDESCENDING = syDESC;

// The base symbols of the scanner take codes 0 to 29; words start here.
constexpr int kFirstWordSymbol = 30;
constexpr int kLastWordSymbol = sySIMILAR;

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
// A word of the table that Firebird itself does not reserve, so that a body may
// use it unquoted as the name of a column, variable or alias (KEY, TYPE, SIZE).
bool IbSymbolMayName(int symbol);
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
