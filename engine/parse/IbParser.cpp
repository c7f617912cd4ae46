/*
 * Parses InterBase and Firebird scripts by layering dialect-specific scanning, type reading and
 * linking over the generic SQL parser. ScanSymbol turns characters into the current symbol Sy,
 * with its text or value in Ident, StrVal and IntVal, and the readers walk on from there, storing
 * what they find in a TFldData or the object they are given. A reader starts with Sy on the first
 * symbol of its clause and normally leaves it on the first symbol it did not take, so readers can
 * be chained. The dialect and server version in fIBServerOptions steer the scanner, so they must
 * be set before any text is read. Link_Depend then works on the finished collections in Objs,
 * settling grants, dropping duplicate indices and recording domain use.
 */
#include "engine/parse/IbParser.h"

#include "engine/core/IbReservedWords.h"
#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

namespace dbc {

TIbParser::TIbParser(TStructureExtractor* aExtractor) : TCustomSQLParser(aExtractor) {
    fDatabaseType = dbInterBase;
    fIBServerOptions.SQLDialect = 1;
    // The base constructor filled the list before this class existed.
    InitResWords();
}

// Adds the InterBase words on top of the base list, so one call on a TIbParser yields both sets.
void TIbParser::InitResWords() {
    TCustomSQLParser::InitResWords();
    for (const TIbResWord& w : IbReservedWords()) fResWordList.AddResWord(w.Word, w.Symbol);
}

std::string TIbParser::QuoteIdent(const std::string& aIdent) const {
    return IbQuoteIdent(aIdent, fIBServerOptions.SQLDialect, fIBServerOptions.SQLServerVersion);
}

// Per-run state is reset before the base parser starts, because the scanner consults the dialect
// from the first symbol on. The options are copied to Objs only afterwards, so the model receives
// them as they stand at the end of the script.
void TIbParser::ParseScript(const std::vector<std::string>& aScript, TCustomObjs* aObjs) {
    AutoDDL = true;
    fIBServerOptions.SQLDialect = InitialSQLDialect;
    fPKeyTables.clear();
    TCustomSQLParser::ParseScript(aScript, aObjs);
    if (Objs) Objs->IBServerOptions().Assign(fIBServerOptions);
}

std::string TIbParser::GetScriptInfo() const {
    std::string s = TCustomSQLParser::GetScriptInfo();
    if (!TableName.empty() && !FieldName.empty()) s += " Table:" + TableName + " Field:" + FieldName + " ";
    return s;
}

// Demotes a word to a plain identifier when the server version in use does not reserve it, so it
// can still name a table or column. Symbols below kFirstWordSymbol are not words and pass through
// unchanged.
int TIbParser::FindResWord() {
    const int sy = TCustomSQLParser::FindResWord();
    if (sy >= kFirstWordSymbol && !IbSymbolReserved(sy, fIBServerOptions.SQLServerVersion)) return syIdent;
    return sy;
}

// An identifier is returned as scanned, which keeps the case of a quoted name. A keyword standing
// in as a name is unquoted by nature, so it is folded to upper case as the server would do.
std::string TIbParser::NameText() const { return Sy == syIdent ? Ident : UpperCase(Ident); }

// Recognises a keyword even after FindResWord has demoted it to syIdent, by looking its text up in
// the word list again. The first character in the source is checked because a double-quoted word
// is a name and must not match.
bool TIbParser::IsWord(unsigned char sy) const {
    if (Sy == sy) return true;
    if (Sy != syIdent || SubText(SyBegPos, 1) == "\"") return false;
    return fResWordList.GetSymbolByWord(Ident) == sy;
}

void TIbParser::ScanSymbol() {
    // The current character is already in ch, so the symbol begins one position before ix. IsWord,
    // ReadDefault and ReadBody cut source text by this position.
    SyBegPos = ix - 1;
    const auto version = fIBServerOptions.SQLServerVersion;
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    auto hexValue = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // A character set introducer such as _UTF8 becomes a symbol of its own. The underscore is
    // stepped over before ReadIdent and put back in front of Ident; one that no identifier
    // character follows is left to the base scanner.
    if (ch == '_' && IsIdentChar(PeekChar())) {
        NextChar();
        ReadIdent();
        Ident = "_" + Ident;
        Sy = syCharsetIntroducer;
        return;
    }
    const bool hexForms = TakesHexLiterals(version);
    // At least one hex digit must follow the x; otherwise the text goes to the base scanner.
    // StrVal keeps the digits while IntVal gets the number.
    if (hexForms && ch == '0' && (PeekChar() == 'x' || PeekChar() == 'X') && isHex(PeekNextChar())) {
        NextChar();
        NextChar();
        StrVal.clear();
        while (isHex(ch)) {
            StrVal += ch;
            NextChar();
        }
        unsigned long long v = 0;
        // Checks that the value fits a signed 64-bit integer: up to 15 digits do, and 16 do when
        // the first is below 8. 0x7FFFFFFFFFFFFFFF is kept, while 0x8000000000000000 sets IntVal
        // to 0 and leaves its digits in StrVal.
        const bool fits = StrVal.size() < 16 || (StrVal.size() == 16 && hexValue(StrVal[0]) < 8);
        for (char c : StrVal) v = v * 16 + static_cast<unsigned>(hexValue(c));
        IntVal = fits ? static_cast<long long>(v) : 0;
        Sy = syInteger;
        return;
    }
    // A binary string literal is decoded to raw bytes, two digits per byte, with pending holding
    // the high half between passes. Characters that are not hex digits are skipped, so x'4A 4B'
    // and x'4A4B' give the same two bytes.
    if (hexForms && (ch == 'x' || ch == 'X') && PeekChar() == '\'') {
        NextChar();
        const std::string digits = ReadString();
        StrVal.clear();
        int pending = -1;
        for (char c : digits) {
            if (!isHex(c)) continue;
            if (pending < 0) pending = hexValue(c);
            else {
                StrVal += static_cast<char>(pending * 16 + hexValue(c));
                pending = -1;
            }
        }
        // An odd last digit becomes the high half of a final byte: x'4A5' yields the bytes 4A and
        // 50.
        if (pending >= 0) StrVal += static_cast<char>(pending * 16);
        StrQuoteCh = '\'';
        Sy = syString;
        return;
    }
    TCustomSQLParser::ScanSymbol();
    // In dialect 3 double quotes delimit a name, so the string is turned into an identifier with
    // its case intact. In other dialects, or when nothing stands between the quotes, it remains a
    // string.
    if (Sy == syString && StrQuoteCh == '"' && fIBServerOptions.SQLDialect == 3 && !StrVal.empty()) {
        Sy = syIdent;
        Ident = StrVal;
    }
}

// --- Data types -----------------------------------------------------------

void TIbParser::ReadDataType(TFldData& f, bool columnOptions) {
    // Steps past the type word and reads an optional length. True means a parenthesis was opened
    // and the caller still has to run closeParen; false leaves the caller's default untouched,
    // with Sy on the symbol after the type word.
    auto length = [&](int& into) {
        NextSymbol();
        if (Sy != syLParen) return false;
        NextSymbol();
        if (Expect(syInteger)) {
            into = IntValue();
            NextSymbol();
        }
        return true;
    };
    auto closeParen = [&] {
        if (Expect(syRParen)) NextSymbol();
    };
    // The length defaults to 1 when none is written. For VARCHAR(20), length stores 20 and stops
    // on the closing parenthesis, which closeParen then consumes.
    auto charType = [&](TDBFieldType fixed, TDBFieldType varying, bool isVarying) {
        f.FieldType = isVarying ? varying : fixed;
        f.CharLength = 1;
        if (length(f.CharLength)) closeParen();
    };
    auto simple = [&](TDBFieldType t) {
        f.FieldType = t;
        NextSymbol();
    };
    switch (Sy) {
        case syINTEGER: simple(iftInteger); break;
        case syBIGINT: simple(iftBigInt); break;
        case sySMALLINT: simple(iftSmallInt); break;
        case syFLOAT: simple(iftFloat); break;
        case syREAL: simple(iftFloat); break;
        case syDATE: simple(iftDate); break;
        case syTIME:
        case syTIMESTAMP: {
            // Remembered now because the next read replaces Sy, and the type can only be chosen
            // once the zone words are past. TIMESTAMP WITH TIME ZONE ends with time false and zone
            // true, giving iftTimeStampTz.
            const bool time = Sy == syTIME;
            NextSymbol();
            // Firebird 4: WITH TIME ZONE, or WITHOUT, which is the plain type.
            const bool zone = Sy == syWITH;
            if (zone || IsIdent("WITHOUT")) {
                NextSymbol();
                if (Sy == syTIME) NextSymbol();
                if (IsIdent("ZONE")) NextSymbol();
            }
            f.FieldType = time ? (zone ? iftTimeTz : iftTime) : (zone ? iftTimeStampTz : iftTimeStamp);
            break;
        }
        case syBOOLEAN: simple(iftBoolean); break;
        case syDOUBLE:
            f.FieldType = iftDoublePrecision;
            NextSymbol();
            if (Sy == syPRECISION) NextSymbol();
            break;
        case syCHAR:
        case syNCHAR:
        case syNATIONAL: {
            const bool national = Sy != syCHAR;
            // NATIONAL is followed by a separate type word, so it needs one step more than CHAR or
            // NCHAR to reach VARYING or the length.
            if (Sy == syNATIONAL) {
                NextSymbol();  // CHAR or CHARACTER
            }
            NextSymbol();
            bool varying = false;
            // Only the varying form can go on to charType, whose first step skips the current
            // symbol. Here that symbol is VARYING; without it the opening parenthesis itself would
            // be skipped, so the fixed form reads its length in place.
            if (Sy == syVARYING) varying = true;
            else {
                // No VARYING: the symbol after the type word is its length.
                f.FieldType = national ? iftNChar : iftChar;
                f.CharLength = 1;
                if (Sy == syLParen) {
                    NextSymbol();
                    if (Expect(syInteger)) {
                        f.CharLength = IntValue();
                        NextSymbol();
                    }
                    closeParen();
                }
                if (national) f.CharSet = "ISO8859_1";
                break;
            }
            charType(iftChar, national ? iftNVarChar : iftVarchar, varying);
            if (national) f.CharSet = "ISO8859_1";
            break;
        }
        case syVARCHAR: charType(iftChar, iftVarchar, true); break;
        case syCSTRING: charType(iftCstring, iftCstring, false); break;
        case syNUMERIC:
        case syDECIMAL:
            f.FieldType = Sy == syNUMERIC ? iftNumeric : iftDecimal;
            ReadPrecision(f);
            break;
        case syBLOB:
            f.FieldType = iftBlob;
            NextSymbol();
            // The short form gives segment size and subtype by position, and either may be left
            // out: BLOB(80,1) sets 80 and 1, BLOB(,1) only the subtype. It ends the type, so
            // SUB_TYPE and SEGMENT are not looked for after it.
            if (Sy == syLParen) {
                NextSymbol();
                if (Sy == syInteger) {
                    f.BlobSegSize = IntValue();
                    NextSymbol();
                }
                if (Sy == syComma) {
                    NextSymbol();
                    if (Sy == syInteger) {
                        f.BlobSubType = IntValue();
                        NextSymbol();
                    }
                }
                closeParen();
                break;
            }
            // A subtype may be a signed number or a name. TEXT, BINARY and BLR map to 1, 0 and 2,
            // while another identifier is kept by name in BlobSubTypeIdent because no number is
            // known for it here.
            if (Sy == sySUB_TYPE) {
                NextSymbol();
                bool negative = false;
                if (Sy == syMinus || Sy == syPlus) {
                    negative = Sy == syMinus;
                    NextSymbol();
                }
                if (Sy == syInteger) f.BlobSubType = negative ? -IntValue() : IntValue();
                else if (IsIdent("TEXT")) f.BlobSubType = 1;
                else if (IsIdent("BINARY")) f.BlobSubType = 0;
                else if (IsIdent("BLR")) f.BlobSubType = 2;
                else if (Sy == syIdent) f.EditExtras().BlobSubTypeIdent = Ident;
                else ErrMsg("Unknown blob-subtype.");
                NextSymbol();
            }
            if (Sy == sySEGMENT) {
                NextSymbol();
                if (Sy == sySIZE) NextSymbol();
                if (Expect(syInteger)) {
                    f.BlobSegSize = IntValue();
                    NextSymbol();
                }
            }
            break;
        case syTYPE:
            NextSymbol();
            if (Expect(syOF)) NextSymbol();
            // Both TYPE OF forms are stored as iftDomain with TypeOf set. TYPE OF COLUMN fills
            // TypeOfTbl and TypeOfFld, the other form DomainName.
            f.FieldType = iftDomain;
            f.TypeOf = true;
            if (Sy == syCOLUMN) {
                NextSymbol();
                if (IsName()) {
                    f.EditExtras().TypeOfTbl = NameText();
                    NextSymbol();
                }
                if (Expect(syPeriod)) NextSymbol();
                // After the period only a column name can follow, so any keyword is accepted here
                // as well.
                if (IsName() || Sy >= kFirstWordSymbol) {
                    f.EditExtras().TypeOfFld = Sy == syIdent ? Ident : UpperCase(Ident);
                    NextSymbol();
                }
            } else if (IsName()) {
                f.DomainName = NameText();
                NextSymbol();
            } else {
                Expect(syIdent);
            }
            break;
        // A computed column written without a type has only its expression. The return skips array
        // bounds, character set and column options, and FieldType keeps the value it came in with.
        case syCOMPUTED:
            NextSymbol();
            if (Sy == syBY) NextSymbol();
            if (Expect(syLParen)) f.Body = ReadParenExpr(&f);
            return;
        default:
            // INT128 and DECFLOAT are matched by spelling, and this must come before the name
            // test, which would otherwise take them for domains.
            if (IsIdent("INT128")) {
                simple(iftInt128);
            } else if (IsIdent("DECFLOAT")) {
                // DECFLOAT alone is DECFLOAT(34).
                int digits = 34;
                if (length(digits)) closeParen();
                f.FieldType = digits == 16 ? iftDecFloat16 : iftDecFloat34;
            } else if (IsName()) {
                f.FieldType = iftDomain;
                f.DomainName = NameText();
                NextSymbol();
            } else {
                ErrMsg("Invalid data type (" + SymbolName(Sy) + ")");
                return;
            }
            break;
    }
    if (Sy == syLBracket) {
        // Array bounds: [high] or [low:high], comma separated.
        f.EditExtras().ArrayBounds.clear();
        NextSymbol();
        while (Sy != syRBracket && Sy != syEOF) {
            TDbArrayBound b;
            bool neg = Sy == syMinus;
            if (neg) NextSymbol();
            // Whether this number is the lower or the upper bound is known only once a colon is
            // seen. [5] gives 1 to 5, while [-2:3] moves -2 to the lower bound and reads 3 as the
            // upper.
            int first = Sy == syInteger ? (neg ? -IntValue() : IntValue()) : 0;
            if (Expect(syInteger)) NextSymbol();
            b.LowerBound = 1;
            b.UpperBound = first;
            if (Sy == syColon) {
                NextSymbol();
                neg = Sy == syMinus;
                if (neg) NextSymbol();
                b.LowerBound = first;
                b.UpperBound = Sy == syInteger ? (neg ? -IntValue() : IntValue()) : 0;
                if (Expect(syInteger)) NextSymbol();
            }
            f.EditExtras().ArrayBounds.push_back(b);
            // Anything but a comma or the closing bracket ends the loop, so a malformed list
            // cannot keep it spinning on the same symbol.
            if (Sy == syComma) NextSymbol();
            else if (Sy != syRBracket) break;
        }
        if (Expect(syRBracket)) NextSymbol();
    }
    // After a type, this symbol opens a CHARACTER SET clause. It is not read for a domain, which
    // brings its own character set.
    if (Sy == syCHAR && f.FieldType != iftDomain) {
        NextSymbol();
        if (Expect(sySET)) NextSymbol();
        if (IsName()) {
            f.CharSet = NameText();
            NextSymbol();
        }
        // A character set equal to the database default is stored as empty, so spelling out the
        // default gives the same field as omitting the clause.
        if (SameText(f.CharSet, fIBServerOptions.DBCharSet())) f.CharSet.clear();
    }
    if (!columnOptions) {
        // A declaration takes NOT NULL and COLLATE; its default is read by
        // the declaration itself.
        for (;;) {
            if (Sy == syNOT) {
                NextSymbol();
                if (Expect(syNULL)) NextSymbol();
                f.Nullable = false;
            } else if (Sy == syCOLLATE) {
                NextSymbol();
                f.Collation = NameText();
                NextSymbol();
            } else {
                break;
            }
        }
        return;
    }
    ReadColumnOptions(f);
}

// Takes options in any order until a symbol starts none of them, and leaves that symbol to the
// caller. When an option with a value is repeated, the last one wins.
void TIbParser::ReadColumnOptions(TFldData& f) {
    for (;;) {
        if (Sy == syDEFAULT || Sy == syEqual) {
            NextSymbol();
            f.FDefValue = ReadDefault(&f);
        } else if (Sy == syNOT) {
            NextSymbol();
            if (Expect(syNULL)) NextSymbol();
            f.Nullable = false;
        } else if (Sy == syNULL) {
            // An explicit NULL is accepted but changes nothing; Nullable is cleared only by NOT
            // NULL.
            NextSymbol();
        } else if (Sy == syCOLLATE) {
            NextSymbol();
            f.Collation = NameText();
            NextSymbol();
        } else if (Sy == syBY) {
            NextSymbol();
            if (Sy == syDESCRIPTOR) f.EditExtras().FncByDescriptor = true;
            else if (Sy == syVALUE) f.EditExtras().FncByValue = true;
            else ErrMsg("Must be: BY DESCRIPTOR / BY VALUE");
            NextSymbol();
        } else if (Sy == syCHECK) {
            NextSymbol();
            if (Expect(syLParen)) f.CheckDef = ReadParenExpr(&f);
        } else if (Sy == syCOMPUTED) {
            // isql writes a computed column with its type: VARCHAR(37) COMPUTED BY (...).
            NextSymbol();
            if (Sy == syBY) NextSymbol();
            if (Expect(syLParen)) f.Body = ReadParenExpr(&f);
        } else if (IsIdent("GENERATED")) {
            NextSymbol();
            // GENERATED ALWAYS sets the flag and GENERATED BY DEFAULT clears it. The words after
            // it are each optional to the reader, and the parenthesised options are read only if
            // present.
            f.EditExtras().IdentityAlways = IsIdent("ALWAYS");
            if (f.Extras().IdentityAlways) NextSymbol();
            if (Sy == syBY) NextSymbol();
            if (Sy == syDEFAULT) NextSymbol();
            if (Sy == syAS) NextSymbol();
            if (IsIdent("IDENTITY")) NextSymbol();
            if (Sy == syLParen) ReadIdentityOptions(f);
            f.Identity = true;
        } else {
            break;
        }
    }
}

// Started on an opening parenthesis, this ends just past the matching one, nested groups included.
// On another symbol it moves exactly one step. The end of the statement or script stops it when a
// group is left open.
void TIbParser::SkipParenGroup() {
    int depth = 0;
    do {
        if (Sy == syLParen) ++depth;
        else if (Sy == syRParen) --depth;
        NextSymbol();
    } while (depth > 0 && Sy != syEOF && Sy != syTerm);
}

// Expects Sy on the opening parenthesis and ends past its partner. (START WITH 10 INCREMENT BY 2)
// stores 10 and 2; words it does not know are stepped over.
void TIbParser::ReadIdentityOptions(TFldData& f) {
    // Leaves anything but a number to the loop, a closing parenthesis too.
    auto number = [&](long long& into) {
        const bool negative = Sy == syMinus;
        if (negative) NextSymbol();
        if (Sy != syInteger) return false;
        into = negative ? -IntValue() : IntValue();
        return true;
    };
    int depth = 0;
    do {
        if (Sy == syLParen) ++depth;
        else if (Sy == syRParen) --depth;
        else if (IsIdent("START") || Sy == sySTARTS || Sy == sySTARTING) {
            NextSymbol();
            if (Sy == syWITH) NextSymbol();
            // In a do loop, continue jumps to the condition and so bypasses the NextSymbol at the
            // bottom. The symbol that was not a number is then examined on the next pass; if a
            // closing parenthesis were skipped instead, depth would never return to 0.
            if (!number(f.EditExtras().IdentityStart)) continue;
        } else if (IsIdent("INCREMENT")) {
            NextSymbol();
            if (Sy == syBY) NextSymbol();
            if (!number(f.EditExtras().IdentityIncrement)) continue;
        }
        NextSymbol();
    } while (depth > 0 && Sy != syEOF && Sy != syTerm);
}

std::string TIbParser::ReadParenExpr(TDbObj* /*obj*/) {
    // The plain script reader keeps the text; it records no links.
    std::string text = ReadParenText();
    NextSymbol();
    return text;
}

std::string TIbParser::ReadDefault(TDbObj* /*obj*/) {
    // The default is returned as source text, not as a value, so signs, quotes and introducers
    // survive as written. The switch only moves Sy past the expression; an unsupported start
    // reports an error and returns an empty string.
    const int start = SyBegPos;
    switch (Sy) {
        case syMinus:
        case syPlus:
            NextSymbol();
            if (Sy == syInteger || Sy == syFloat) NextSymbol();
            else ErrMsg("DEFAUT <value> error...");
            break;
        // The introducer and the string after it form one literal, so both belong to the default.
        case syCharsetIntroducer:
            NextSymbol();
            if (Sy == syString) NextSymbol();
            break;
        case syCURRENT_TIME:
        case syCURRENT_TIMESTAMP:
            NextSymbol();
            // The precision is optional, as in CURRENT_TIMESTAMP(3), and so is the number inside
            // the parentheses.
            if (Sy == syLParen) {
                NextSymbol();
                if (Sy == syInteger) NextSymbol();
                if (Expect(syRParen)) NextSymbol();
            }
            break;
        case syIdent:
        case syInteger:
        case syFloat:
        case syString:
        case syCURRENT_DATE:
        case syNULL:
        case syUSER: NextSymbol(); break;
        default:
            if (IsName()) {
                NextSymbol();
                break;
            }
            ErrMsg("DEFAUT <value> error...");
            return {};
    }
    return TextFrom(start);
}

void TIbParser::ReadBody(TDbObj* obj, int start) {
    // The plain reader copies the body up to the terminator that lies outside
    // comments and strings.
    if (start <= 0) start = SyBegPos;
    while (Sy != syTerm && Sy != syEOF) NextSymbol();
    if (obj) obj->Body = TextFrom(start);
}

// The order matters. Duplicate indices are removed before the base class links objects, so it
// never meets them, and domain use comes last because it follows the column uses recorded by then.
void TIbParser::Link_Depend() {
    if (!Objs) return;
    ClassifyGrants();
    RemoveConstraintIndices();
    TCustomSQLParser::Link_Depend();
    LinkDomainUse();
}

void TIbParser::ClassifyGrants() {
    for (auto& e : Objs->Gnt) {
        auto* g = static_cast<TGntData*>(e.Obj.get());
        // Only grants still marked with the general kind are classified; one that already has a
        // specific kind is left alone.
        if (g->CmpGrantType != coGrant) continue;
        // A bare name the script makes a role of is one, as the server takes
        // it, even when the role is created further on.
        if (g->GntUserType == dboUser && Objs->GetRole(g->User)) g->GntUserType = dboRole;
        switch (g->GntUserType) {
            case dboRole: g->CmpGrantType = coRoleGrant; break;
            case dboUser: g->CmpGrantType = coUserGrant; break;
            default: g->CmpGrantType = coObjGrant; break;
        }
    }
}

// Joining keeps the order, so the comparison of column lists below treats A,B and B,A as
// different.
static std::string JoinedNames(const std::vector<std::string>& names) { return JoinLines(names, ","); }

void TIbParser::RemoveConstraintIndices() {
    // Walks backwards because deleting an entry shifts only those after it, which have been
    // handled already.
    for (int i = Objs->Idx.Count() - 1; i >= 0; --i) {
        auto* idx = static_cast<TIdxData*>(Objs->Idx[i]);
        auto* c = Objs->GetConstraint(idx->ObjName);
        // Only primary key, unique and foreign key constraints are backed by an index of their
        // own, so a check constraint of the same name does not count.
        if (!c || (c->ctType() != ctPKey && c->ctType() != ctUnique && c->ctType() != ctFKey)) continue;
        std::vector<std::string> idxFlds;
        for (int k = 0; k < idx->Flds.Count(); ++k) idxFlds.push_back(idx->Flds.Key(k));
        // A shared name is not enough: the table and the columns, in order, must match too before
        // the index is taken as the constraint's own.
        if (c->TblName != idx->TblName || JoinedNames(c->Flds) != JoinedNames(idxFlds)) continue;
        DoLogLine("Remove index: " + idx->Def() + CRLF + "for constraint: " + c->Def());
        // The links to the index are taken out while the object is still in the collection; after
        // the deletion idx must not be used.
        Objs->RemoveDepend(idx);
        Objs->Idx.Delete(i);
    }
}

void TIbParser::LinkDomainUse() {
    for (auto& te : Objs->Tbl) {
        auto* t = static_cast<TTblData*>(te.Obj.get());
        for (auto& fe : t->Flds) {
            TFldData* col = fe.Obj.get();
            if (col->FieldType != iftDomain) continue;
            TDmnData* d = Objs->GetDomain(col->DomainName);
            // A domain that is not among the parsed objects has nothing to link to, so the column
            // is passed over.
            if (!d) continue;
            LinkDependObj(col, d, "");
            // Views that read the column go with its domain too.
            for (int i = 0; i < col->UseIn().Count(); ++i)
                if (TDbObj* v = col->UseIn()[i]->Obj; v && v->CollectionKind() == dboView) LinkDependObj(v, d, "");
        }
    }
}

}  // namespace dbc
