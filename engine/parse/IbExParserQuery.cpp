// TIbExParser, query level: queries with their two passes, FROM lists, plans,
// conditions and expressions, and the links they record.

#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"

namespace dbc {

namespace {

// The match is exact and case sensitive; ReadFactor() passes NameText(), and asks only once a
// period follows the name.
bool IsNewOld(const std::string& name) { return name == "NEW" || name == "OLD"; }

// Context values that read like column names but are none.
bool IsContextValue(const std::string& name) {
    // ReadFactor() checks this list last and for bare names only, so ROW_COUNT alone is no column
    // while T.ROW_COUNT still goes to ResolveField().
    static const char* const kValues[] = {"CURRENT_USER",
                                          "CURRENT_ROLE",
                                          "CURRENT_CONNECTION",
                                          "CURRENT_TRANSACTION",
                                          "TRANSACTION_ID",
                                          "CONNECTION_ID",
                                          "ROWS_AFFECTED",
                                          "ROW_COUNT",
                                          "SQLSTATE",
                                          "INSERTING",
                                          "UPDATING",
                                          "DELETING",
                                          "TRUE",
                                          "FALSE",
                                          "UNKNOWN"};
    for (const char* v : kValues)
        if (name == v) return true;
    return false;
}

}  // namespace

// The name after a period: any word, as the system tables store it.
std::string TIbExParser::ColumnText() const {
    // A column may be named by a word that is a keyword elsewhere. A syIdent keeps its text as it
    // stands; any other symbol has its text raised to upper case to match the stored name.
    if (Sy == syAsterisk) return "*";
    if (Sy == syIdent) return Ident;
    return UpperCase(Ident);
}

// --- Queries --------------------------------------------------------------

void TIbExParser::ReadQuery() {
    // When the depth guard refuses, the method returns without moving, so callers must not count
    // on a symbol having been consumed.
    TDepthGuard guard(*this);
    if (!guard.Ok()) return;
    if (Sy == syWITH) {
        NextSymbol();
        if (IsIdent("RECURSIVE")) NextSymbol();
        // One turn per named query: name, optional column list, AS, and a body read by recursion.
        // A comma starts the next one; the main SELECT follows the last.
        for (;;) {
            if (IsName()) NextSymbol();
            else Expect(syIdent);
            if (Sy == syLParen) SkipParenGroup();
            if (Expect(syAS)) NextSymbol();
            if (Expect(syLParen)) NextSymbol();
            ReadQuery();
            if (Expect(syRParen)) NextSymbol();
            if (Sy != syComma) break;
            NextSymbol();
        }
    }
    if (Expect(sySELECT)) ReadSelect();
}

// Enters standing on SELECT. The select list comes before FROM, so its column references cannot be
// resolved on a first reading. The first pass collects the tables into the context, the parser
// then goes back, and the second pass reads the same text with those tables known.
void TIbExParser::ReadSelect() {
    NextSymbol();
    for (;;) {
        if (Sy == syDISTINCT || Sy == syALL) {
            // FIRST and SKIP count as modifiers only above st_InterBase_6x; for older servers they
            // stay ordinary names and fall through to the select list.
            NextSymbol();
        } else if (fIBServerOptions.SQLServerVersion > st_InterBase_6x && (IsIdent("FIRST") || IsIdent("SKIP"))) {
            NextSymbol();
            if (Sy == syLParen) {
                NextSymbol();
                ReadExpr();
                if (Expect(syRParen)) NextSymbol();
            } else if (Sy == syColon) {
                // Two steps, one for the colon and one for the parameter name, as in FIRST :N. A
                // plain number such as FIRST 10 needs the single step below.
                NextSymbol();
                NextSymbol();
            } else {
                NextSymbol();
            }
        } else {
            break;
        }
    }
    // A query inside the first pass of another is read once, to find its end
    // and its tables: the enclosing query's second pass reads it again, and
    // only then are the outer tables known to its column references.
    const bool nested = fCollecting > 0;
    // The reference is used again after inner queries have pushed and popped contexts of their
    // own, so PushContext() must not move the existing entries.
    TSelectContext& ctx = PushContext();
    // Saved after the modifiers and before the select list, so the second pass starts at the first
    // select item and does not read FIRST or SKIP again.
    SaveContext(ctx);
    // A counter rather than a flag, because first passes can lie inside one another and the inner
    // one must not end the outer one's state.
    ++fCollecting;
    ReadSelectListAndFrom(ctx);
    --fCollecting;
    if (!nested && SecondPassAllowed()) {
        // Set before the second reading so that ReadFromPrimary() does not add the same tables to
        // the context again.
        ctx.SecondPass = true;
        RestoreContext(ctx);
        ReadSelectListAndFrom(ctx);
    }
    // The tail is read once, after the passes and before PopContext(), because WHERE, GROUP BY and
    // the rest refer to the tables of this context.
    ReadQueryTail();
    PopContext();
}

void TIbExParser::ReadSelectListAndFrom(TSelectContext& ctx) {
    // Both passes start here on the same symbol. Without a FROM the method stops after the list
    // and leaves the context with no tables.
    ReadExprList(false);
    if (Expect(syFROM)) NextSymbol();
    else return;
    ReadFromList(ctx);
}

// The outer loop takes comma-separated sources, the inner one the joins attached to each. A join
// in parentheses comes back here through ReadFromPrimary().
void TIbExParser::ReadFromList(TSelectContext& ctx) {
    for (;;) {
        ReadFromPrimary(ctx);
        for (;;) {
            // Remembers that a join word was taken, which makes JOIN compulsory. LEFT OUTER JOIN
            // runs the loop below twice and then finds JOIN; a source with no join word simply
            // ends the inner loop.
            bool join = false;
            while (Sy == syFULL || Sy == syINNER || Sy == syLEFT || Sy == syRIGHT || IsWord(syCROSS) ||
                   Sy == syOUTER || Sy == syNATURAL) {
                NextSymbol();
                join = true;
            }
            if (Sy != syJOIN) {
                if (join) Expect(syJOIN);
                break;
            }
            NextSymbol();
            ReadFromPrimary(ctx);
            // Both ON and USING are optional, as CROSS and NATURAL joins have neither. An ON
            // condition may name tables that come later in the list, which the second pass already
            // knows.
            if (Sy == syON) {
                NextSymbol();
                ReadCondition();
            } else if (IsWord(syUSING)) {
                NextSymbol();
                if (Sy == syLParen) SkipParenGroup();
            }
        }
        if (Sy != syComma) break;
        NextSymbol();
    }
}

void TIbExParser::ReadFromPrimary(TSelectContext& ctx) {
    if (Sy == syLParen) {
        NextSymbol();
        if (Sy == sySELECT || Sy == syWITH) {
            // A derived table: its alias names no object, so it stays out of
            // the scope.
            ReadQuery();
            if (Expect(syRParen)) NextSymbol();
            if (Sy == syAS) NextSymbol();
            if (AtAlias()) NextSymbol();
            if (Sy == syLParen) SkipParenGroup();
        } else {
            // The same context is passed on, so tables joined inside parentheses are in scope for
            // the whole query, unlike those of a derived table.
            ReadFromList(ctx);
            if (Expect(syRParen)) NextSymbol();
        }
        return;
    }
    if (!IsName()) {
        Expect(syIdent);
        return;
    }
    // Copied before moving on, because NameText() speaks for the current symbol and the name is
    // needed again for the context.
    const std::string name = NameText();
    NextSymbol();
    if (Sy == syPeriod) ReadPackagedName(name);  // a packaged selectable procedure
    else LinkDepend(ParsedObj, name, TDbObjectSet{dboTable, dboProcedure, dboView});
    // Arguments stand between the name and the alias, as in PROC(1, 2) P, so they have to be read
    // before the alias test.
    if (Sy == syLParen) ReadArgs();  // a selectable procedure's inputs
    if (Sy == syAS) NextSymbol();
    std::string alias;
    // ROWS after a table is the clause: the bodies read come from servers that
    // reserve the word, whatever version the structure names.
    if (AtAlias()) {
        alias = NameText();
        NextSymbol();
    }
    // The link above is made in either pass, but the context is filled in the first one alone. The
    // alias is empty when the source has none.
    if (!ctx.SecondPass) AddContextTable(ctx, name, alias);
}

// Clauses are tested once each in their SQL order and all are optional, so a clause out of order
// is left unread for the caller.
void TIbExParser::ReadQueryTail() {
    if (Sy == syWHERE) {
        NextSymbol();
        ReadCondition();
    }
    if (Sy == syGROUP) {
        NextSymbol();
        if (Expect(syBY)) NextSymbol();
        ReadExprList(false);
    }
    if (Sy == syHAVING) {
        NextSymbol();
        ReadCondition();
    }
    if (Sy == syPLAN) ReadPlan();
    // Each UNION branch is read by recursion from the tail of the one before, with its own context
    // on top. In A UNION B ORDER BY 1 the ORDER BY is therefore taken by the tail of B; after a
    // branch in parentheses it is taken here.
    if (Sy == syUNION) {
        NextSymbol();
        if (Sy == syDISTINCT || Sy == syALL) NextSymbol();
        if (Sy == syLParen) ReadParenQueryOrList();
        else if (Expect(sySELECT)) ReadSelect();
    }
    ReadOrderAndRows();
    if (Sy == syFOR) {
        NextSymbol();
        if (Expect(syUPDATE)) NextSymbol();
        if (Sy == syOF) {
            // The first step of the loop passes OF and later ones pass a comma. The column names
            // are skipped without being resolved.
            do {
                NextSymbol();
                if (IsName()) NextSymbol();
            } while (Sy == syComma);
        }
    }
    if (Sy == syWITH) {
        NextSymbol();
        if (IsIdent("LOCK")) {
            NextSymbol();
        } else if (Sy == syCHECK) {
            NextSymbol();
            if (Expect(syOPTION)) NextSymbol();
        } else {
            ErrMsg("Must be: WITH LOCK / WITH CHECK OPTION");
        }
    }
}

void TIbExParser::ReadOrderAndRows() {
    if (Sy == syORDER) {
        NextSymbol();
        if (Expect(syBY)) NextSymbol();
        ReadExprList(true);
    }
    if (IsWord(syROWS)) {
        // Covers ROWS n, ROWS n TO m and the BY form. The bounds are full expressions, so
        // parameters and arithmetic are read as well as plain numbers.
        NextSymbol();
        ReadExpr();
        if (Sy == syTO) {
            NextSymbol();
            ReadExpr();
        }
        if (Sy == syBY) {
            NextSymbol();
            ReadExpr();
        }
        if (IsWord(syPERCENT)) NextSymbol();
        if (Sy == syWITH && !IsIdent("LOCK")) {
            NextSymbol();
            if (IsWord(syTIES)) NextSymbol();
        }
    }
}

void TIbExParser::ReadPlan() {
    NextSymbol();
    ReadPlanExpr();
}

// Reads an optional method word and a list in parentheses whose items are tables or further plans.
// In JOIN (A NATURAL, B INDEX (IX1, IX2)) the two tables are passed over and two index links are
// recorded.
void TIbExParser::ReadPlanExpr() {
    TDepthGuard guard(*this);
    if (!guard.Ok()) return;
    if (Sy == syJOIN || Sy == sySORT || Sy == syMERGE || IsIdent("HASH")) NextSymbol();
    if (!Expect(syLParen)) return;
    NextSymbol();
    for (;;) {
        // The method word is left for the recursive call, which takes it itself.
        if (Sy == syLParen || Sy == syJOIN || Sy == sySORT || Sy == syMERGE || IsIdent("HASH")) {
            ReadPlanExpr();
        } else if (IsName()) {
            NextSymbol();
            if (IsName()) NextSymbol();  // alias
            if (Sy == syNATURAL) {
                NextSymbol();
            } else if (Sy == syINDEX || Sy == syORDER) {
                // Kept because the next step replaces Sy. ORDER is followed by a bare index name
                // and may then have an INDEX list too, so T ORDER IX1 INDEX (IX2) links both
                // indices.
                const bool order = Sy == syORDER;
                NextSymbol();
                if (order) {
                    if (IsName()) {
                        LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboIndex});
                        NextSymbol();
                    }
                    if (Sy == syINDEX) NextSymbol();
                }
                if (Sy == syLParen) {
                    NextSymbol();
                    while (IsName()) {
                        LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboIndex});
                        NextSymbol();
                        if (Sy != syComma) break;
                        NextSymbol();
                    }
                    if (Expect(syRParen)) NextSymbol();
                }
            } else {
                ErrMsg("Invalid symbol in PLAN-expression: " + SymbolName(Sy));
                // The bad symbol is skipped unless it is one the code below needs: a comma
                // continues the list, a closing parenthesis ends it, and the end of the text stops
                // it.
                if (Sy != syRParen && Sy != syComma && Sy != syEOF) NextSymbol();
            }
        } else {
            ErrMsg("Invalid symbol in PLAN-expression: " + SymbolName(Sy));
            if (Sy != syRParen && Sy != syEOF) NextSymbol();
        }
        if (Sy != syComma) break;
        NextSymbol();
    }
    if (Expect(syRParen)) NextSymbol();
}

// Serves the select list, GROUP BY and ORDER BY. Items are read as conditions, so a comparison is
// accepted as a value.
void TIbExParser::ReadExprList(bool orderBy) {
    for (;;) {
        ReadCondition();
        if (Sy == syASC || Sy == syDESC) {
            NextSymbol();
        } else if (Sy == syAS) {
            NextSymbol();
            // After AS the alias is unmistakable, so keywords are accepted as well as names.
            if (IsName() || Sy >= kFirstWordSymbol) NextSymbol();
        } else if (!orderBy && AtAlias()) {
            NextSymbol();  // an alias
        }
        if (IsIdent("NULLS")) {
            NextSymbol();
            if (IsIdent("FIRST") || IsIdent("LAST")) NextSymbol();
            else ErrMsg("Must be: NULLS FIRST / NULLS LAST (order by clause).");
        }
        if (Sy != syComma) break;
        NextSymbol();
    }
}

// Reads the operand of IN, EXISTS and the quantified comparisons: a query, a list of values, or an
// empty pair of parentheses.
void TIbExParser::ReadParenQueryOrList() {
    if (!Expect(syLParen)) return;
    NextSymbol();
    if (Sy == sySELECT || Sy == syWITH) {
        ReadQuery();
    } else if (Sy != syRParen) {
        for (;;) {
            ReadCondition();
            if (Sy != syComma) break;
            NextSymbol();
        }
    }
    if (Expect(syRParen)) NextSymbol();
}

// --- Conditions -----------------------------------------------------------

void TIbExParser::ReadCondition() {
    // Precedence comes from the call chain: OR here, then AND, NOT, predicates, sums, products and
    // factors. For A OR B AND C the second call takes B AND C whole. No tree is built; the methods
    // consume symbols and record links.
    ReadConjunction();
    while (Sy == syOR) {
        NextSymbol();
        ReadConjunction();
    }
}

void TIbExParser::ReadConjunction() {
    for (;;) {
        while (Sy == syNOT) NextSymbol();
        // ReadPredicate() stops at AND, which brings the loop round for the next operand and its
        // own leading NOTs.
        ReadPredicate();
        if (Sy != syAND) break;
        NextSymbol();
    }
}

// Reads an expression and then an optional comparison. With no comparison the expression stands
// alone, which is why ReadCondition() can also read plain values in lists, arguments and CASE
// branches.
void TIbExParser::ReadPredicate() {
    TDepthGuard guard(*this);
    if (!guard.Ok()) return;
    if (Sy == syEXISTS || Sy == sySINGULAR) {
        NextSymbol();
        ReadParenQueryOrList();
        return;
    }
    ReadExpr();
    bool negated = false;
    // This is the NOT after the operand, as in A NOT IN (1, 2); a leading one was taken by
    // ReadConjunction(). The flag matters only when no predicate word follows, where it turns a
    // plain expression into an error.
    if (Sy == syNOT) {
        NextSymbol();
        negated = true;
    }
    switch (Sy) {
        case syEqual:
        case syLess:
        case syGreater:
        case syLessEqual:
        case syGreaterEqual:
        case syNotEqual:
        case syDoubleEqual:
            NextSymbol();
            if (Sy == syALL || Sy == syANY || Sy == sySOME || Sy == sySINGULAR) {
                NextSymbol();
                ReadParenQueryOrList();
            } else {
                ReadExpr();
            }
            return;
        case syBETWEEN:
            NextSymbol();
            // The bounds are read with ReadExpr(), which stops at AND; ReadCondition() would
            // swallow it. In A BETWEEN 1 AND 5 AND B = 2 the first AND is taken here and the
            // second goes back to ReadConjunction().
            ReadExpr();
            if (Expect(syAND)) NextSymbol();
            ReadExpr();
            return;
        case syCONTAINING:
            NextSymbol();
            ReadExpr();
            return;
        case syIN:
            NextSymbol();
            ReadParenQueryOrList();
            return;
        case syIS:
            NextSymbol();
            if (Sy == syNOT) NextSymbol();
            if (Sy == syNULL || IsIdent("TRUE") || IsIdent("FALSE") || IsIdent("UNKNOWN")) {
                NextSymbol();
            } else if (Sy == syDISTINCT) {
                NextSymbol();
                if (Expect(syFROM)) NextSymbol();
                ReadExpr();
            } else {
                ErrMsg("Must be: NULL/DISTINCT FROM.");
            }
            return;
        case syLIKE:
        case sySIMILAR:
            // Both words share the pattern and ESCAPE part below; SIMILAR differs in needing TO
            // first.
            if (Sy == sySIMILAR) {
                NextSymbol();
                if (Expect(syTO)) NextSymbol();
            } else {
                NextSymbol();
            }
            ReadExpr();
            if (Sy == syESCAPE) {
                NextSymbol();
                ReadExpr();
            }
            return;
        case sySTARTING:
        case sySTARTS:
            NextSymbol();
            if (Sy == syWITH) NextSymbol();
            ReadExpr();
            return;
        default:
            if (negated) ErrMsg("Must be: IS/IN/EXISTS/SINGULAR/LIKE/BETWEEN/STARTING/CONTAINING.");
            return;
    }
}

// --- Expressions ----------------------------------------------------------

void TIbExParser::ReadExpr() {
    // Reads one term, then one more for each sign, so A + B * C takes B * C as a single term
    // through ReadTerm().
    ReadTerm();
    while (Sy == syPlus || Sy == syMinus || Sy == syConcat) {
        NextSymbol();
        ReadTerm();
    }
}

void TIbExParser::ReadTerm() {
    ReadFactor();
    while (Sy == syAsterisk || Sy == sySlash) {
        NextSymbol();
        ReadFactor();
    }
}

// Looks ahead in the raw text without moving the parser, because PKG.FN(1) and T.COL begin with
// the same symbols. In PKG.FN(1) SyBegPos is 4 at the period, index 4 is F, the word ends at index
// 6 and the parenthesis there gives true. T.COL + 1 meets a plus sign and gives false.
bool TIbExParser::NextIsPackagedCall() const {
    const std::string& text = Text();
    size_t i = static_cast<size_t>(SyBegPos);  // the character after the "."
    auto blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    };
    blanks();
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size(); ++i)
            if (text[i] == '"') {
                // A doubled quote inside a quoted name is part of the name, so both characters are
                // passed. If the closing quote is missing, i runs beyond the text and the bounds
                // check at the end gives false.
                if (i + 1 < text.size() && text[i + 1] == '"') ++i;
                else break;
            }
        ++i;
    } else {
        const size_t start = i;
        while (i < text.size() && IsIdentChar(text[i])) ++i;
        // No word after the period, as in T.*, means there is no call.
        if (i == start) return false;
    }
    blanks();
    return i < text.size() && text[i] == '(';
}

void TIbExParser::ReadArgs() {
    if (!Expect(syLParen)) return;
    NextSymbol();
    // Lets aggregates such as COUNT(DISTINCT A) use the same reader.
    if (Sy == syDISTINCT || Sy == syALL) NextSymbol();
    while (Sy != syRParen && Sy != syEOF) {
        // Remembers the start so that an argument that consumed nothing, for instance at the depth
        // limit, ends the loop instead of repeating it.
        const int before = SyBegPos;
        ReadCondition();
        if (Sy == syComma) NextSymbol();
        else if (Sy == syFROM || Sy == syFOR || Sy == syAS || Sy == syIN || Sy == syTO) NextSymbol();  // built-ins
        else if (SyBegPos == before || Sy != syRParen) break;
    }
    if (Expect(syRParen)) NextSymbol();
}

void TIbExParser::ReadCase() {
    NextSymbol();
    // The simple form has an operand before the first WHEN; the searched form goes straight to
    // WHEN. A CASE nested in a branch consumes its own END.
    if (Sy != syWHEN) ReadExpr();
    while (Sy == syWHEN) {
        NextSymbol();
        ReadCondition();
        if (Expect(syTHEN)) NextSymbol();
        ReadCondition();
    }
    if (Sy == syELSE) {
        NextSymbol();
        ReadCondition();
    }
    if (Expect(syEND)) NextSymbol();
}

bool TIbExParser::ReadTimePart(const char* error) {
    static const char* const kParts[] = {"MILLISECOND", "SECOND", "MINUTE",  "HOUR", "DAY",
                                         "WEEK",        "MONTH",  "WEEKDAY", "YEAR", "YEARDAY"};
    // YEAR and YEARDAY are accepted as symbols of their own as well as by name; the other parts
    // are matched by name.
    bool ok = Sy == syYEAR || Sy == syYEARDAY;
    for (const char* p : kParts) ok = ok || IsIdent(p);
    if (!ok) {
        // On failure the caller's message is reported and the symbol stays unread; on success the
        // part is passed.
        ErrMsg(error);
        return false;
    }
    NextSymbol();
    return true;
}

// NEW and OLD stand for a row of the table behind the trigger or constraint, so the link goes
// straight to that table without a search through the FROM scopes. For any other parsed object
// nothing is recorded.
void TIbExParser::ReadNewOld(const std::string& column) {
    if (auto* trg = dynamic_cast<TTrgData*>(ParsedObj)) {
        LinkDependObj(trg, trg->OwnerObj(), column);
    } else if (auto* c = dynamic_cast<TCtrData*>(ParsedObj); c && Objs) {
        LinkDependObj(c, Objs->GetTable(c->TblName), column);
    }
}

// The named branches cover functions whose arguments are separated by words instead of commas.
// Every branch starts on the opening parenthesis and reads up to the closing one.
void TIbExParser::ReadFunction(const std::string& name) {
    // Standing on "(" after the name.
    if (name == "SUBSTRING") {
        NextSymbol();
        ReadExpr();
        // Takes SUBSTRING(S FROM 2 FOR 3) and the SIMILAR form; the comma form is handled below.
        if (Sy == syFROM || Sy == sySIMILAR) {
            NextSymbol();
            ReadExpr();
            if (Sy == syFOR || Sy == syESCAPE) {
                NextSymbol();
                ReadExpr();
            }
        } else {
            while (Sy == syComma) {
                NextSymbol();
                ReadExpr();
            }
        }
        if (Expect(syRParen)) NextSymbol();
    } else if (name == "TRIM") {
        NextSymbol();
        if (IsIdent("LEADING") || IsIdent("TRAILING") || IsIdent("BOTH")) NextSymbol();
        // TRIM(BOTH FROM S) has no characters to trim between the word and FROM, so reading an
        // expression there would fail on FROM. In TRIM(S) this reads S itself and no FROM follows.
        if (Sy != syFROM) ReadExpr();
        if (Sy == syFROM) {
            NextSymbol();
            ReadExpr();
        }
        if (Expect(syRParen)) NextSymbol();
    } else if (name == "OVERLAY") {
        NextSymbol();
        ReadExpr();
        if (ExpectIdent("PLACING")) NextSymbol();
        ReadExpr();
        if (Expect(syFROM)) NextSymbol();
        ReadExpr();
        if (Sy == syFOR) {
            NextSymbol();
            ReadExpr();
        }
        if (Expect(syRParen)) NextSymbol();
    } else if (name == "DATEDIFF") {
        NextSymbol();
        // The part is checked against the list rather than read as an expression, so DAY is not
        // mistaken for a column. Then either FROM A TO B or two comma-separated values follow.
        ReadTimePart("Invalid timestamp part in DATEDIFF function.");
        if (Sy == syFROM) {
            NextSymbol();
            ReadExpr();
            if (Expect(syTO)) NextSymbol();
            ReadExpr();
        } else {
            for (int i = 0; i < 2 && Sy == syComma; ++i) {
                NextSymbol();
                ReadExpr();
            }
        }
        if (Expect(syRParen)) NextSymbol();
    } else if (name == "DATEADD") {
        NextSymbol();
        const int before = SyBegPos;
        ReadExpr();  // the amount, or the part of the comma form
        if (Sy == syComma) {
            for (int i = 0; i < 2 && Sy == syComma; ++i) {
                NextSymbol();
                ReadExpr();
            }
        } else if (SyBegPos != before) {
            ReadTimePart("Invalid timestamp part in DATEADD function.");
            if (Expect(syTO)) NextSymbol();
            ReadExpr();
        }
        if (Expect(syRParen)) NextSymbol();
    } else {
        // Built-in functions read like calls; any other name is looked up
        // among the stored functions, external or PSQL.
        if (Objs && name != "COALESCE" && name != "NULLIF" && name != "IIF") {
            // A name that is not found records nothing and its arguments are still read, so
            // built-in functions need no list here.
            if (TDbObj* udf = Objs->GetFunction(name)) {
                LinkDependObj(ParsedObj, udf, "");
                // A computed object gets a second link, from its owner to the function, carrying
                // the object's own name.
                if (ParsedObj && ParsedObj->IsComputed()) LinkDependObj(ParsedObj->OwnerObj(), udf, ParsedObj->ObjName);
            }
        }
        ReadArgs();
    }
}

// Reads one operand and picks the case by its first symbol. Cases that break go on to the COLLATE
// test at the end; those that return skip it.
void TIbExParser::ReadFactor() {
    TDepthGuard guard(*this);
    if (!guard.Ok()) return;
    switch (Sy) {
        case syInteger:
        case syFloat:
        case syString:
        case syCURRENT_DATE:
        case syNULL:
        case syUSER:
        case syGDSCODE:
        case sySQLCODE:
        case syRDB_DB_KEY:
        case syVALUE: NextSymbol(); break;
        case syCharsetIntroducer:
            NextSymbol();
            if (Sy == syString) NextSymbol();
            break;
        case syColon:
            NextSymbol();
            if (IsName() || Sy >= kFirstWordSymbol) {
                const std::string name = NameText();
                NextSymbol();
                // A colon name is otherwise a variable or parameter and leaves no link; only
                // :NEW.COL and :OLD.COL lead to a table column.
                if (Sy == syPeriod && IsNewOld(name)) {
                    NextSymbol();
                    ReadNewOld(ColumnText());
                    NextSymbol();
                }
            } else {
                Expect(syIdent);
            }
            break;
        case syDATE:
        case syTIME:
        case syTIMESTAMP:
            NextSymbol();
            if (Sy == syString) NextSymbol();
            break;
        case syLParen:
            NextSymbol();
            if (Sy == sySELECT || Sy == syWITH) {
                ReadQuery();
            } else {
                for (;;) {
                    // Conditions in parentheses are read as factors, which lets (A = 1 OR B = 2)
                    // AND C = 3 work. The comma loop also accepts row values such as (A, B).
                    ReadCondition();
                    if (Sy != syComma) break;
                    NextSymbol();
                }
            }
            if (Expect(syRParen)) NextSymbol();
            break;
        case syAsterisk:
            // A star used for multiplication is taken by ReadTerm() after a factor, so one met
            // here stands for all columns, as in SELECT * or COUNT(*).
            ResolveField(ParsedObj, "", "*");
            NextSymbol();
            break;
        case syMinus:
        case syPlus:
            NextSymbol();
            ReadFactor();
            // The inner call has already read the operand and any COLLATE after it.
            return;
        case syCAST: {
            NextSymbol();
            if (Expect(syLParen)) NextSymbol();
            ReadCondition();
            if (Expect(syAS)) NextSymbol();
            // A scratch object for the target type. LinkDataType() must follow ReadDataType(),
            // which fills it in.
            TFldData type(Objs);
            ReadDataType(type, false);
            LinkDataType(type);
            if (Expect(syRParen)) NextSymbol();
            break;
        }
        case syUPPER:
        case syAVG:
        case syCOUNT:
        case syMAX:
        case syMIN:
        case sySUM:
        // LEFT and RIGHT are join words in a FROM list, but where an operand is expected they can
        // only be functions.
        case syLEFT:
        case syRIGHT:
        case syPOSITION:
            NextSymbol();
            if (Sy == syLParen) ReadArgs();
            break;
        case syCURRENT_TIME:
        case syCURRENT_TIMESTAMP:
            NextSymbol();
            if (Sy == syLParen) ReadArgs();
            break;
        case syEXTRACT:
            NextSymbol();
            if (Expect(syLParen)) NextSymbol();
            ReadTimePart("Invalid <part> in EXTRACT(part FROM value) function.");
            if (Expect(syFROM)) NextSymbol();
            ReadExpr();
            if (Expect(syRParen)) NextSymbol();
            break;
        case syCASE: ReadCase(); break;
        case sySELECT: ReadQuery(); break;
        case syEXISTS:
        case sySINGULAR:
            NextSymbol();
            ReadParenQueryOrList();
            break;
        case syGEN_ID:
            NextSymbol();
            if (Expect(syLParen)) NextSymbol();
            // The first argument names a generator, so it is linked directly; ReadExpr() would try
            // to resolve it as a column.
            if (IsName()) {
                LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboGenerator});
                NextSymbol();
            }
            if (Sy == syComma) {
                NextSymbol();
                ReadExpr();
            }
            if (Expect(syRParen)) NextSymbol();
            break;
        default: {
            if (!IsName()) {
                ErrMsg("Invalid factor in expression (" + SymbolName(Sy) + ")");
                // The bad symbol is stepped over so that the loops of the callers move on instead
                // of meeting it again.
                NextSymbol();
                return;
            }
            const std::string name = NameText();
            // What a name means depends on the symbol after it: a parenthesis makes it a function,
            // a period a package or table qualifier. The packaged call is tested before the plain
            // qualifier because both start with a period.
            NextSymbol();
            if (Sy == syLParen) {
                ReadFunction(name);
            } else if (Sy == syPeriod && NextIsPackagedCall()) {
                // A packaged function: PACKAGE.FUNCTION(...).
                ReadPackagedName(name);
                ReadArgs();
            } else if (Sy == syPeriod) {
                NextSymbol();
                const std::string column = ColumnText();
                // Outside triggers and constraints NEW and OLD get no special treatment and are
                // resolved like any other table name or alias.
                if (IsNewOld(name) && (dynamic_cast<TTrgData*>(ParsedObj) || dynamic_cast<TCtrData*>(ParsedObj)))
                    ReadNewOld(column);
                else ResolveField(ParsedObj, name, column);
                NextSymbol();
            } else if (name == "NEXT" && Sy == syVALUE) {
                NextSymbol();
                if (Expect(syFOR)) NextSymbol();
                // The generator is what the server records, whatever the scope.
                if (IsName()) {
                    LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboGenerator});
                    NextSymbol();
                }
            } else if (!IsContextValue(name)) {
                ResolveField(ParsedObj, "", name);
            }
            // An array element such as A[1] links the column as a whole, and the subscript is
            // skipped.
            if (Sy == syLBracket) SkipSubscript();
            break;
        }
    }
    // The collation name is passed over without a link.
    if (Sy == syCOLLATE) {
        NextSymbol();
        if (IsName()) NextSymbol();
    }
}

}  // namespace dbc
