// TIbParser, statement level: a metadata script read statement by statement.
// Every statement is handed to the add-statement event with its kind, object
// and operation, so that an executor can hold and run it; the objects the
// statements describe are built in the parser's collection as they go.
//
// The reader never stops at a statement it does not know: it reports it with
// its position and reads on, so that one run over a script lists all of its
// errors. Statements of newer servers that it need not understand (functions,
// packages, mappings...) are handed on as written.

#include <map>
#include <optional>
#include <set>

#include "engine/core/IbReservedWords.h"
#include "engine/core/TextHelpers.h"
#include "engine/kinds/ColData.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DbsData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/FncData.h"
#include "engine/kinds/PkgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"

namespace dbc {

namespace {

// The words after CREATE, ALTER, DROP or COMMENT ON that name kinds of objects
// of newer servers: their statements run as written.
bool IsLaterKindWord(const std::string& w) {
    // Built once, on the first call. The match is exact and case-sensitive, so the word must be
    // passed in upper case. PACKAGE, COLLATION and others in the set also have readers of their
    // own; callers test for those first, and this set catches what is left.
    static const std::set<std::string> words = {"FUNCTION", "PACKAGE",  "COLLATION", "MAPPING", "USER",
                                                "SHADOW",   "FILTER",   "CHARACTER", "SCHEMA",  "GLOBAL",
                                                "DATABASE", "EXTERNAL", "BODY"};
    return words.count(w) > 0;
}

// Gives the kind under which a passed-on statement is reported, chosen by its first kind word
// alone. MAPPING, SHADOW, FILTER and the like have no kind here and are reported as dboUnknown;
// their text still reaches the event.
TDbObject LaterKind(const std::string& w) {
    if (w == "FUNCTION") return dboFunction;
    if (w == "PACKAGE") return dboPackage;
    if (w == "USER") return dboUser;
    return dboUnknown;
}

}  // namespace

// --- The statement loop ---------------------------------------------------

void TIbParser::ParseText() {
    // Loads the first symbol. From here on the readers share one contract: a reader is entered
    // with Sy on the first symbol of its part and leaves Sy on the first symbol it did not take. A
    // statement that ends through EndStatement leaves Sy just past the terminator.
    NextSymbol();
    while (Sy != syEOF) {
        // Must be set before the statement is read: EndStatement cuts the statement text from
        // StBegPos, and by then the current symbol has moved on to the terminator.
        StBegPos = SyBegPos;
        TableName.clear();
        FieldName.clear();
        const int at = SyBegPos;
        ReadScriptStatement();
        TableName.clear();
        FieldName.clear();
        // A reader that took nothing would stand here for ever.
        if (Sy != syEOF && SyBegPos == at) NextSymbol();
    }
}

// An identifier comes back exactly as the scanner holds it, so a quoted one keeps its case; a
// keyword comes back in upper case, from its text or, when that is empty, from the symbol's name.
// Callers that compare whole phrases therefore apply UpperCase once more.
std::string TIbParser::WordText() const {
    if (Sy == syIdent) return Ident;
    return UpperCase(Ident.empty() ? SymbolName(Sy) : Ident);
}

// Accepts reserved words too: each symbol from kFirstWordSymbol up, except the terminator, may
// serve as a name here. On failure it reports, returns an empty string and takes no symbol, so a
// loop around it must stop on an empty name or on a missing comma, or it would stand still.
std::string TIbParser::ReadName() {
    if (IsName() || (Sy >= kFirstWordSymbol && Sy != syTerm)) {
        std::string n = NameText();
        NextSymbol();
        return n;
    }
    Expect(syIdent);
    return {};
}

// Stops on the terminator without passing it, since EndStatement still needs its position as the
// end of the statement text. What is skipped is scanned but not checked, so it raises no grammar
// error.
void TIbParser::SkipToTerm() {
    while (Sy != syTerm && Sy != syEOF) NextSymbol();
}

void TIbParser::ForgetLinks(TDbObj* obj) {
    // Links are kept on both sides; the other side must not keep pointing at
    // an object the script built and then dropped (a duplicate, a column of a
    // table the script never made, a block read only for its errors).
    if (!obj) return;
    // Walks from the end to the start, because Delete(i) shifts the entries behind i; going
    // forward would skip the entry that follows a deleted one.
    auto strip = [obj](TDependList& list) {
        for (int i = list.Count() - 1; i >= 0; --i)
            if (list[i]->Obj == obj) list.Delete(i);
    };
    // The object's own lists are the way to its partners, so the partners are stripped first and
    // the lists cleared afterwards. In the other order there would be nothing left to find the
    // partners through, and they would keep pointers to an object about to be freed.
    for (const auto& e : obj->UseOf())
        if (e.Obj->Obj) strip(e.Obj->Obj->UseIn());
    for (const auto& e : obj->UseIn())
        if (e.Obj->Obj) strip(e.Obj->Obj->UseOf());
    obj->UseOf().Clear();
    obj->UseIn().Clear();
    // Fields carry links of their own, for example a column to its domain, so they are cleaned
    // recursively before they are freed together with their owner.
    for (int i = 0; i < obj->FieldCount(); ++i) ForgetLinks(obj->FieldAt(i));
    fLinkedInBody.clear();
}

// The raw pointer is kept for the refused case: obj still owns the object then and frees it when
// this function returns, so the links must be forgotten before that. Callers move their pointer in
// and must copy the name or other text they need beforehand.
TDbObj* TIbParser::AddBuilt(std::unique_ptr<TDbObj> obj) {
    TDbObj* raw = obj.get();
    if (TDbObj* added = AddParsedObj(obj, false)) return added;
    ForgetLinks(raw);
    return nullptr;
}

// The common end of the statement readers. With strict, a symbol before the terminator is
// reported; without it, the rest is passed silently as the server's business. Either way the rest
// is skipped, so the next statement starts clean after an error. With report false the event is
// not raised, which is how statements that must not run are held back.
void TIbParser::EndStatement(TStatType typ, const std::string& name, TDbObject kind, TDbOperation op,
                             const std::string& owner, bool report, bool strict) {
    if (strict && Sy != syTerm && Sy != syEOF) Expect(syTerm);
    SkipToTerm();
    // Reset even when nothing is reported, so that a pointer left from the previous statement
    // cannot be taken for this one's.
    fStatement = nullptr;
    if (report) {
        // Zero means that no password was read. A real position is above zero, because the literal
        // stands behind the word CONNECT or CREATE at the least.
        if (fPasswordFrom > 0) {
            // The password of a CONNECT or CREATE DATABASE stays out of the
            // statement text: the text is logged, shown and written out.
            const int end = SyBegPos;
            // Three pieces are joined: the text from the statement's start to the opening quote,
            // the mask in quotes of its own, and the text from behind the closing quote to the
            // terminator. With the statement at 100, the literal from 130 to 136 and the
            // terminator at 150, these are 30 characters, the mask and 14 characters.
            std::string text = SubText(StBegPos, fPasswordFrom - StBegPos) + "'" + kHiddenPassword + "'" +
                               SubText(fPasswordTo, end - fPasswordTo);
            AddStatementText(Trim(text), typ, name, kind, op, owner, fStatement);
        } else {
            AddStatement(typ, name, kind, op, owner, fStatement);
        }
    }
    // Cleared for reported and unreported statements alike. Positions left standing would cut a
    // hole into the text of the next statement.
    fPasswordFrom = fPasswordTo = 0;
    // Comes last, because SyBegPos has to be the terminator's position while the text is cut. At
    // the end of the text there is no terminator to pass, so a last statement may go without one.
    if (Sy == syTerm) NextSymbol();
}

// Chooses the reader by the first symbol. Words that the scanner knows as keywords are handled in
// the switch; CONNECT, COMMENT, ROLLBACK and a few others arrive as plain identifiers and are
// compared by text below. Each branch either ends the statement itself or hands it to a reader
// that does, except the last ones, which pass a single symbol.
void TIbParser::ReadScriptStatement() {
    switch (Sy) {
        case syTerm: NextSymbol(); return;  // an empty statement
        case syCREATE:
        case syRECREATE: ReadCreate(); return;
        case syALTER: ReadAlter(); return;
        case syDROP: ReadDrop(); return;
        case syDECLARE: ReadDeclare(); return;
        case sySET: ReadSetStatement(); return;
        case syGRANT: ReadGrant(); return;
        case syREVOKE:
            // Grants already in the collection are not touched by a REVOKE. It is handed on
            // unread, as a drop of a grant, and runs as written.
            EndStatement(stStatement, "", dboGrant, odbDrop, "", true, false);
            return;
        case syDESCRIBE: ReadDescribe(); return;
        case syINSERT: ReadDataStatement(stInsert, odbInsert); return;
        case syUPDATE:
        // MERGE is reported as an update, the same kind that UPDATE and UPDATE OR INSERT get.
        case syMERGE: ReadDataStatement(stUpdate, odbUpdate); return;
        case syDELETE: ReadDataStatement(stDelete, odbDelete); return;
        case sySELECT:
        case syWITH: EndStatement(stSelect, "", dboUnknown, odbUnknown, "", true, false); return;
        case syEXECUTE: ReadExecuteStatementLevel(); return;
        case syCOMMIT:
            NextSymbol();
            if (Sy == syWORK) NextSymbol();
            // Not handed to the event, but checked strictly: after COMMIT or COMMIT WORK the
            // terminator must follow, and another word is reported.
            EndStatement(st_Commit, "", dboUnknown, odbCommit, "", false, true);
            return;
        default: break;
    }
    if (Sy == syIdent) {
        if (IsIdent("CONNECT")) {
            ReadConnect(false);
        } else if (IsIdent("RECONNECT")) {
            NextSymbol();
            EndStatement(stReconnect, "", dboUnknown, odbUnknown, "", true, true);
        } else if (IsIdent("COMMENT")) {
            ReadCommentOn();
        } else if (IsIdent("REINSERT")) {
            // Skipped up to its terminator, with neither an error nor an event.
            EndStatement(stStatement, "", dboUnknown, odbUnknown, "", false, false);
        } else if (IsIdent("ROLLBACK")) {
            // Every statement is committed on its own as it runs: a script
            // that counts on taking its work back cannot be run faithfully.
            ErrMsg("ROLLBACK cannot be honoured: every statement is committed when it has run.");
            EndStatement(stStatement, "", dboUnknown, odbUnknown, "", false, false);
        } else {
            // One symbol is passed, not the whole statement, so reading resumes at the very next
            // word. FOO BAR; comes through here for FOO and again for BAR, and the terminator is
            // then read as an empty statement. In return, a known statement behind a stray word is
            // still found.
            ErrMsg("Unknown statement: " + SymbolName(Sy));
            NextSymbol();
        }
        return;
    }
    ErrMsg("Missing/unknown: DDL-statement: " + SymbolName(Sy));
    NextSymbol();
}

void TIbParser::ReadDataStatement(TStatType typ, TDbOperation op) {
    // INSERT INTO t, UPDATE t, UPDATE OR INSERT INTO t, MERGE INTO t, DELETE
    // FROM t: the table is named after the leading words; the server reads the rest.
    NextSymbol();
    while (Sy == syINTO || Sy == syFROM || Sy == syINSERT || IsIdent("OR")) NextSymbol();
    // For UPDATE OR INSERT INTO t the loop above has passed OR, INSERT and INTO, so Sy stands on
    // t. For a plain UPDATE t it passed nothing, and the name follows at once.
    const std::string t = ReadName();
    EndStatement(typ, t, dboTable, op, "", true, false);
}

// --- CONNECT, CREATE DATABASE, SET ----------------------------------------

void TIbParser::ReadConnect(bool create) {
    NextSymbol();  // past CONNECT, or DATABASE / SCHEMA of CREATE
    // CONNECT may be followed by an optional DATABASE. For CREATE that word was the current symbol
    // on entry and has just been passed, so it is not looked for again.
    if (!create && Sy == syDATABASE) NextSymbol();
    std::string db;
    if (Expect(syString)) {
        db = StrVal;
        NextSymbol();
    }
    // This is a reference into the parser's own connection options, so the values take effect as
    // they are read. User, password and role are emptied first; otherwise a CONNECT that leaves
    // one out would silently go on with the value of the CONNECT before it.
    TConnectionOptions& co = ConnectionOptions();
    co.DatabaseName = db;
    co.UserName.clear();
    co.Password.clear();
    co.RoleName.clear();
    // Entered on the clause word, which it passes, and then takes a string literal or a name. If
    // neither stands there, it reports and leaves the symbol alone; the loop below sees that
    // symbol again and reads it as the next clause or skips the rest, so reading still moves on.
    auto stringValue = [&](std::string& into) {
        NextSymbol();
        if (Sy == syString) {
            into = StrVal;
            NextSymbol();
        } else if (IsName()) {
            into = NameText();
            NextSymbol();
        } else {
            Expect(syString);
        }
    };
    while (Sy != syTerm && Sy != syEOF) {
        if (Sy == syUSER) {
            stringValue(co.UserName);
        } else if (Sy == syPASSWORD) {
            NextSymbol();
            if (Expect(syString)) {
                co.Password = StrVal;
                // Taken while the literal is the current symbol, so this is the position of its
                // opening quote.
                fPasswordFrom = SyBegPos;
                NextSymbol();
                // The scanner shows where the next symbol begins, not where the literal ended, so
                // the blanks between them are walked back. With a literal from 20 to 24 and the
                // next symbol at 26, the value starts at 26, steps over the blank at 25 and stops
                // at 25, one past the closing quote.
                fPasswordTo = SyBegPos;
                // The end of the string itself, not of the blanks after it.
                while (fPasswordTo > fPasswordFrom && Trim(SubText(fPasswordTo - 1, 1)).empty()) --fPasswordTo;
            }
        } else if (IsWord(syROLE)) {
            stringValue(co.RoleName);
        } else if (Sy == syPAGE_SIZE || IsIdent("PAGESIZE")) {
            // The equals sign is optional, so PAGE_SIZE 8192 and PAGE_SIZE = 8192 give the same
            // PageSize.
            NextSymbol();
            if (Sy == syEqual) NextSymbol();
            if (Expect(syInteger)) {
                fIBServerOptions.IBDatabaseOptions.PageSize = IntValue();
                NextSymbol();
            }
        } else if (Sy == syDEFAULT) {
            // Reads DEFAULT CHARACTER SET name. The words between are passed when present and not
            // demanded; the name itself is, and it is stored in upper case.
            NextSymbol();
            if (Sy == syCHARACTER || Sy == syCHAR) NextSymbol();
            if (Sy == sySET) NextSymbol();
            if (IsName()) {
                fIBServerOptions.SetDBCharSet(UpperCase(NameText()));
                NextSymbol();
            } else {
                Expect(syIdent);
            }
        } else if (IsIdent("COLLATION")) {
            NextSymbol();
            // The collation's name is passed but not kept; the server takes it from the statement
            // text.
            ReadName();
        } else if (IsIdent("LENGTH") || IsWord(syCACHE)) {
            // LENGTH n PAGES and CACHE n PAGES are checked for their number and then dropped,
            // since nothing in the options holds them.
            NextSymbol();
            if (Sy == syEqual) NextSymbol();
            if (Expect(syInteger)) NextSymbol();
            if (IsIdent("PAGES") || IsIdent("PAGE")) NextSymbol();
        } else {
            ErrMsg("Unknown token in DB-declaration.");
            // With the rest skipped, Sy is on the terminator and the loop ends, so an unknown
            // clause gives one error here instead of one for each of its words.
            SkipToTerm();
        }
    }
    // The log gets the database name alone; user, role and password stay out of it.
    DoLogLine("Database connect: " + db);
    EndStatement(create ? stCreateDb : stConnect, db, dboUnknown, odbSet, "", true, true);
}

void TIbParser::ReadSetStatement() {
    NextSymbol();
    if (IsWord(syNAMES)) {
        NextSymbol();
        // A character set's name may coincide with a word symbol of the scanner, so word symbols
        // are accepted beside names. NextSymbol follows only when a name was found, which keeps a
        // missing name from swallowing the terminator.
        const std::string cs = IsName() || Sy >= kFirstWordSymbol ? UpperCase(NameText()) : std::string();
        if (cs.empty()) Expect(syIdent);
        else NextSymbol();
        fIBServerOptions.SetDBCharSet(cs);
        EndStatement(stSetNames, cs, dboUnknown, odbSet, "", true, true);
    } else if (IsIdent("SQL")) {
        NextSymbol();
        // DIALECT is the one word accepted after SET SQL. Anything else is reported, and the
        // statement is not handed on.
        if (!IsIdent("DIALECT")) {
            ErrMsg("Must be: DIALECT");
            EndStatement(stSet, "", dboUnknown, odbSet, "", false, false);
            return;
        }
        NextSymbol();
        if (Sy == syEqual) NextSymbol();
        std::string n;
        if (Expect(syInteger)) {
            // The options change for 1, 2 or 3 and keep their old value for another number, which
            // is reported. The number as written still becomes the statement's name, so SET SQL
            // DIALECT 3 is handed on with the name "3".
            if (IntVal >= 1 && IntVal <= 3) fIBServerOptions.SQLDialect = IntValue();
            else ErrMsg("SQL dialect must be 1, 2 or 3.");
            n = IntToStr(IntVal);
            NextSymbol();
        }
        EndStatement(stSqlDialect, n, dboUnknown, odbSet, "", true, true);
    } else if (IsIdent("AUTODDL")) {
        NextSymbol();
        if (Sy == syON) AutoDDL = true;
        else if (IsIdent("OFF")) AutoDDL = false;
        else ErrMsg("Missing: ON/OFF in \"SET AUTODDL...\"");
        // Passes ON, OFF or the wrong word just reported, but leaves a terminator in place when
        // nothing was written, so that EndStatement finds it.
        if (Sy != syTerm) NextSymbol();
        EndStatement(stSet, "", dboUnknown, odbSet, "", true, true);
    } else if (IsIdent("BLOBFILE")) {
        NextSymbol();
        std::string f;
        if (Expect(syString)) {
            f = StrVal;
            NextSymbol();
        }
        EndStatement(stSetBlobFile, f, dboUnknown, odbSet, "", true, true);
    } else if (IsIdent("TERM")) {
        ReadSetTerm();
    } else if (IsWord(syGENERATOR)) {
        NextSymbol();
        const std::string g = ReadName();
        if (Expect(syTO)) NextSymbol();
        bool negative = false;
        // The scanner gives the sign as a symbol of its own, so it is remembered until the number
        // is read: TO -5 arrives as minus and 5 and is stored as -5. A generator the collection
        // does not know is no error; the statement is handed on all the same.
        if (Sy == syMinus || Sy == syPlus) {
            negative = Sy == syMinus;
            NextSymbol();
        }
        if (Expect(syInteger)) {
            if (Objs)
                if (TGnrData* gen = Objs->GetGenerator(g)) gen->Value = negative ? -IntVal : IntVal;
            NextSymbol();
        }
        DoLogLine("Generator: " + g);
        EndStatement(stStatement, g, dboGenerator, odbAlter, "", true, true);
    } else if (IsWord(sySTATISTICS)) {
        NextSymbol();
        if (Expect(syINDEX)) NextSymbol();
        const std::string i = ReadName();
        EndStatement(stStatement, i, dboIndex, odbSet, "", true, true);
    } else {
        // Other SET statements are not looked into; their rest is passed without a check and the
        // text handed on.
        EndStatement(stSet, "", dboUnknown, odbSet, "", true, false);
    }
}

void TIbParser::ReadSetTerm() {
    // The new terminator is read character by character: it is whatever the
    // writer chose, often characters that are symbols of their own.
    while (ch == ' ' || ch == '\t') NextChar();
    std::string term;
    // Reads up to a blank, a line end or the start of the terminator now in force. That last stop
    // applies once something has been taken, so the new terminator may begin with the old one's
    // first character. While ";" is in force, both SET TERM ^ ; and SET TERM ^; give "^"; while
    // "^" is in force, SET TERM ;^ gives ";".
    while (!AtEnd() && ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n' && ch != '\0' &&
           !(fTermStrLen > 0 && ch == fTermStr[0] && !term.empty()))
        term += NextCharTaken();
    if (term.empty()) {
        ErrMsg("Missing: the new terminator after SET TERM");
        EndStatement(stSet, "", dboUnknown, odbSet, "", false, false);
        return;
    }
    // Still scanned under the old terminator, which is what closes a SET TERM statement. If
    // something else stands here, the change is not made and the old terminator stays in force for
    // the statements that follow.
    NextSymbol();
    if (Sy != syTerm) {
        Expect(syTerm);
        SkipToTerm();
        if (Sy == syTerm) NextSymbol();
        return;
    }
    // The switch falls between the two NextSymbol calls: the closing terminator had to be
    // recognised as the old one, and the next call already scans the first symbol of the following
    // statement, which must see the new one. SET TERM itself raises no event, as it concerns the
    // reading of the script alone.
    SetTerm(term);
    NextSymbol();
}

char TIbParser::NextCharTaken() {
    const char c = ch;
    NextChar();
    return c;
}

// --- CREATE ---------------------------------------------------------------

void TIbParser::ReadCreate() {
    // Noted before NextSymbol, as the word is gone afterwards. RECREATE and OR ALTER are then
    // passed to the readers that must tell a replacement from a duplicate.
    const bool recreate = Sy == syRECREATE;
    NextSymbol();
    bool orAlter = false;
    if (Sy == syOR) {
        NextSymbol();
        if (Expect(syALTER)) NextSymbol();
        orAlter = true;
    }
    switch (Sy) {
        case syTABLE: ReadCreateTable(false); return;
        case syGLOBAL: ReadCreateTable(true); return;
        // ReadCreateIndex collects the modifiers itself, so it is entered on the first of them and
        // not on INDEX.
        case syUNIQUE:
        case syASC:
        case syDESC:
        case syINDEX: ReadCreateIndex(); return;
        case syDOMAIN: ReadCreateDomain(); return;
        case syEXCEPTION: ReadCreateException(false); return;
        case syGENERATOR: ReadCreateGenerator(); return;
        // A replacement is announced as odbAlter, and that makes the reader refill a procedure it
        // already knows instead of building a second one.
        case syPROCEDURE: ReadCreateProcedure(orAlter || recreate ? odbAlter : odbCreate, orAlter); return;
        case syFUNCTION: ReadCreateFunction(orAlter || recreate ? odbAlter : odbCreate, orAlter || recreate); return;
        case syTRIGGER: ReadCreateTrigger(orAlter, false); return;
        case syVIEW: ReadCreateView(); return;
        case syDATABASE: ReadConnect(true); return;
        case syROLE: ReadCreateRole(); return;
        default: break;
    }
    if (Sy == syIdent) {
        if (IsIdent("SEQUENCE")) ReadCreateGenerator();
        else if (IsIdent("ROLE")) ReadCreateRole();
        else if (IsIdent("GLOBAL")) {
            // GLOBAL arrives as an identifier when the scanner does not treat it as a keyword. The
            // server version then decides whether such tables exist at all; if not, the statement
            // is refused and not handed on.
            if (HasGlobalTemporaryTables(fIBServerOptions.SQLServerVersion)) {
                ReadCreateTable(true);
            } else {
                ErrMsg("Unknown CREATE statement.");
                EndStatement(stStatement, "", dboUnknown, odbCreate, "", false, false);
            }
        } else if (IsIdent("SCHEMA")) {
            ReadConnect(true);
        } else if (IsIdent("COLLATION")) {
            ReadCreateCollation();
        } else if (IsIdent("PACKAGE")) {
            ReadCreatePackage(orAlter || recreate ? odbAlter : odbCreate);
        } else if (IsLaterKindWord(Ident)) {
            // Reached after COLLATION and PACKAGE have been tested, though both are also in the
            // set behind IsLaterKindWord. Asking the set first would pass them on as mere text and
            // build no object for them.
            ReadLaterStatement(odbCreate);
        } else {
            ErrMsg("Unknown CREATE statement.");
            EndStatement(stStatement, "", dboUnknown, odbCreate, "", false, false);
        }
        return;
    }
    if (Sy == syEXTERNAL || Sy == syFILTER || Sy == syCHARACTER) {
        ReadLaterStatement(odbCreate);
        return;
    }
    ErrMsg("Unknown CREATE-statement");
    EndStatement(stStatement, "", dboUnknown, odbCreate, "", false, false);
}

void TIbParser::ReadLaterStatement(TDbOperation op) {
    // CREATE FUNCTION f, CREATE PACKAGE BODY p, ALTER CHARACTER SET cs...: the
    // kind word (or two), then the name; the server reads the rest.
    const std::string kindWord = WordText();
    // The kind word was saved on the line before, as it decides both the second word to pass and
    // the kind reported. ALTER GLOBAL MAPPING m passes GLOBAL and then MAPPING and reports m;
    // CREATE GLOBAL MAPPING arrives already standing on MAPPING and needs no second word.
    NextSymbol();
    if ((kindWord == "PACKAGE" && IsIdent("BODY")) || (kindWord == "CHARACTER" && Sy == sySET) ||
        (kindWord == "EXTERNAL" && (Sy == syFUNCTION || Sy == syFILE)) || (kindWord == "GLOBAL" && IsIdent("MAPPING")))
        NextSymbol();
    std::string name;
    // A string literal may serve as the name. Any other symbol leaves the name empty without an
    // error: in CREATE SHADOW 1 a number follows the kind word, and the statement is handed on
    // unnamed.
    if (IsName() || Sy == syString) name = Sy == syString ? StrVal : NameText();
    EndStatement(stStatement, name, LaterKind(kindWord), op, "", true, false);
}

// Columns go straight into the table, while constraints are gathered in a list of their own and
// added once the table is in the collection. With temporary set, it is entered on GLOBAL,
// otherwise on TABLE.
void TIbParser::ReadCreateTable(bool temporary) {
    if (temporary) {
        NextSymbol();  // GLOBAL
        if (IsIdent("MAPPING")) {
            ReadLaterStatement(odbCreate);  // CREATE GLOBAL MAPPING
            return;
        }
        if (Sy == syTEMPORARY || IsIdent("TEMPORARY")) NextSymbol();
        else ErrMsg("TEMPORARY expected, but " + WordText() + " found.");
        if (Expect(syTABLE)) NextSymbol();
    } else {
        NextSymbol();
    }
    const std::string name = ReadName();
    TableName = name;
    auto tbl = std::make_unique<TTblData>(Objs);
    tbl->ObjName = name;
    tbl->GlobalTemporary = temporary;
    tbl->Temporary = temporary;
    if (Sy == syEXTERNAL) {
        NextSymbol();
        if (Sy == syFILE) NextSymbol();
        if (Expect(syString)) {
            tbl->ExternalFile = StrVal;
            NextSymbol();
        }
    }
    // Stays valid after the move into the collection: moving a unique_ptr does not move the
    // object, so the columns' OwnObj remains correct.
    TTblData* t = tbl.get();
    std::vector<std::unique_ptr<TCtrData>> constraints;
    if (Expect(syLParen)) {
        NextSymbol();
        int position = 0;
        for (;;) {
            // Tested before IsName, so that these words open a constraint and are not tried as
            // column names.
            if (Sy == syCONSTRAINT || Sy == syPRIMARY || Sy == syUNIQUE || Sy == syFOREIGN || Sy == syCHECK) {
                std::string cname;
                if (Sy == syCONSTRAINT) {
                    NextSymbol();
                    cname = ReadName();
                    if (Sy != syPRIMARY && Sy != syUNIQUE && Sy != syFOREIGN && Sy != syCHECK) {
                        ErrMsg("Missing: PRIMARY... or UNIQUE...");
                        // Leaves the element loop while Sy still stands on the unexpected symbol;
                        // the check for the closing parenthesis and EndStatement then deal with
                        // the rest of the statement.
                        break;
                    }
                }
                if (auto c = ReadConstraint(name, cname, "")) {
                    DoLogLine("Constraint: " + c->Def());
                    constraints.push_back(std::move(c));
                }
            } else if (IsName()) {
                // Columns count from 0 in the order written. The number goes up before it is known
                // whether the table accepts the column, so a refused duplicate leaves a gap.
                if (auto f = ReadColumn(name, position++, constraints)) {
                    f->OwnObj = t;
                    const std::string key = f->ObjName;
                    // A negative result means that the name is taken and f still owns the column.
                    // ReadColumn may have linked it to its domain, so the links go before the
                    // column is freed at the end of this block.
                    if (t->Flds.Add(key, f) < 0) ForgetLinks(f.get());
                }
            } else {
                Expect(syIdent);
                break;
            }
            FieldName.clear();
            if (Sy != syComma) break;
            NextSymbol();
        }
        if (Expect(syRParen)) NextSymbol();
    }
    ReadTableAttributes(*tbl);
    DoLogLine("Table: " + name);
    AddBuilt(std::move(tbl));
    // Must follow AddBuilt: AddConstraint looks the table up by name in the collection to link the
    // constraint to it, and would not find it any earlier.
    for (auto& c : constraints) AddConstraint(c);
    EndStatement(stStatement, name, dboTable, odbCreate, "", true, true);
}

void TIbParser::ReadTableAttributes(TTblData& t) {
    // Without a clause of its own a table joins the publication when the
    // database adds every new table to it, as the server does.
    t.Published = TDbsData::AutoEnablesPublication(Objs);
    // Each round reads one clause, in whatever order they come. An unknown symbol ends the loop
    // without an error here; the strict EndStatement of the caller then reports it.
    for (;;) {
        if (Sy == syON) {
            NextSymbol();
            if (Sy == syCOMMIT) NextSymbol();
            else Expect(syCOMMIT);
            if (Sy == syDELETE) t.TblOnCommit = tocDelete;
            else if (Sy == syPRESERVE || IsIdent("PRESERVE")) t.TblOnCommit = tocPreserve;
            else ErrMsg("Must be: DELETE ROWS / PRESERVE ROWS.");
            // Passes DELETE, PRESERVE or the wrong word just reported, so that the ROWS behind it
            // is still recognised.
            NextSymbol();
            if (Sy == syROWS || IsIdent("ROWS")) NextSymbol();
        } else if (IsIdent("SQL")) {
            ReadSqlSecurity(t);
        } else if (const std::optional<bool> published = ReadPublicationState()) {
            t.Published = *published;
        } else {
            return;
        }
        // A temporary table's options are a list.
        if (Sy == syComma) NextSymbol();
    }
}

std::optional<bool> TIbParser::ReadPublicationState() {
    // An empty result means that nothing stood here and no symbol was taken, so callers can use
    // the call itself as a test in an else-if chain. Otherwise the value is true for ENABLE and
    // false for DISABLE, even when the word PUBLICATION is missing and has been reported.
    if (!IsIdent("ENABLE") && !IsIdent("DISABLE")) return std::nullopt;
    const bool enable = IsIdent("ENABLE");
    NextSymbol();
    if (IsIdent("PUBLICATION")) NextSymbol();
    else ErrMsg("Must be: PUBLICATION");
    return enable;
}

std::unique_ptr<TFldData> TIbParser::ReadColumn(const std::string& table, int position,
                                                std::vector<std::unique_ptr<TCtrData>>& constraints) {
    auto f = std::make_unique<TFldData>(Objs);
    f->ObjName = NameText();
    f->OwnName = table;
    f->Position = position;
    FieldName = f->ObjName;
    NextSymbol();
    // May already take DEFAULT, NOT NULL, COLLATE and CHECK. The loop below picks up what stands
    // behind or between constraints, because options and constraints can alternate after the type.
    ReadDataType(*f, true);
    for (;;) {
        // Looked at in each round, since both the type reader and ReadColumnOptions can fill it;
        // emptying it afterwards keeps one CHECK from being added twice. In a INTEGER CHECK (a >
        // 0) PRIMARY KEY the first round moves the check into the list and then reads the primary
        // key, and the second finds nothing more and ends.
        if (!f->CheckDef.empty()) {
            // A column's CHECK is a constraint of the table.
            auto c = std::make_unique<TCtrData>(Objs);
            c->SetCtType(ctCheck);
            c->TblName = table;
            c->Body = f->CheckDef;
            f->CheckDef.clear();
            constraints.push_back(std::move(c));
        }
        std::string cname;
        if (Sy == syCONSTRAINT) {
            NextSymbol();
            cname = ReadName();
        }
        if (Sy == syPRIMARY || Sy == syUNIQUE || Sy == syFOREIGN || Sy == syREFERENCES || Sy == syCHECK) {
            // The column's name is passed along, so that a key written without a list of columns
            // applies to this column.
            if (auto c = ReadConstraint(table, cname, f->ObjName)) constraints.push_back(std::move(c));
        } else if (!cname.empty()) {
            ErrMsg("Missing: PRIMARY... or UNIQUE...");
            break;
        } else if (Sy == syDEFAULT || Sy == syNOT || Sy == syNULL || Sy == syCOLLATE) {
            ReadColumnOptions(*f);
        } else {
            break;
        }
    }
    if (!f->DomainName.empty() && Objs) {
        if (TDmnData* d = Objs->GetDomain(f->DomainName)) {
            // A default equal to the domain's is removed, which leaves the column with a default
            // of its own just where it differs. With a domain default of 0, a column written with
            // DEFAULT 0 ends up without one, and DEFAULT 1 stays.
            if (!f->FDefValue.empty() && f->FDefValue == d->Data().FDefValue) f->FDefValue.clear();
            LinkDependObj(f.get(), d, "");
        }
    }
    return f;
}

// Appends to the list without clearing it. The terminator and the end of the text also stop the
// loop, so a missing parenthesis cannot draw in the next statement, and an empty name stops it
// because ReadName took no symbol then.
void TIbParser::ReadNameList(std::vector<std::string>& into) {
    if (!Expect(syLParen)) return;
    NextSymbol();
    while (Sy != syRParen && Sy != syEOF && Sy != syTerm) {
        const std::string n = ReadName();
        if (n.empty()) break;
        into.push_back(n);
        if (Sy != syComma) break;
        NextSymbol();
    }
    if (Expect(syRParen)) NextSymbol();
}

// Serves both levels: column is empty for a constraint of the table and names the column for one
// written behind a column. Null means that no constraint was read, either because the symbol opens
// none or because FOREIGN KEY is not followed by REFERENCES.
std::unique_ptr<TCtrData> TIbParser::ReadConstraint(const std::string& table, const std::string& name,
                                                    const std::string& column) {
    auto c = std::make_unique<TCtrData>(Objs);
    c->ObjName = name;
    c->TblName = table;
    // A written list wins. Without one, a column constraint applies to its own column, and a table
    // constraint is reported for the missing parenthesis.
    auto keyColumns = [&] {
        if (Sy == syLParen) ReadNameList(c->Flds);
        else if (!column.empty()) c->Flds.push_back(column);
        else Expect(syLParen);
    };
    switch (Sy) {
        case syPRIMARY:
            c->SetCtType(ctPKey);
            NextSymbol();
            if (Expect(syKEY)) NextSymbol();
            keyColumns();
            break;
        case syUNIQUE:
            c->SetCtType(ctUnique);
            NextSymbol();
            keyColumns();
            break;
        case syFOREIGN:
            c->SetCtType(ctFKey);
            NextSymbol();
            if (Expect(syKEY)) NextSymbol();
            keyColumns();
            if (!Expect(syREFERENCES)) return nullptr;
            ReadReferences(*c);
            break;
        case syREFERENCES:
            c->SetCtType(ctFKey);
            // REFERENCES without FOREIGN KEY is the form behind a column, so the column itself is
            // the key and no list is read for it.
            c->Flds.push_back(column);
            ReadReferences(*c);
            break;
        case syCHECK:
            c->SetCtType(ctCheck);
            NextSymbol();
            // The constraint is passed along as the object whose expression is read, so a reader
            // that records dependencies can put them on it. It returns at once, as the USING
            // clause below belongs to keys and not to checks.
            if (Expect(syLParen)) c->Body = ReadParenExpr(c.get());
            return c;
        default: return nullptr;
    }
    // USING [ASC | DESC] INDEX name gives the index behind the key a name of its own. ASC is
    // passed without a mark, since UsingDescIndex already says the rest.
    if (Sy == syUSING) {
        NextSymbol();
        if (Sy == syDESC) {
            c->UsingDescIndex = true;
            NextSymbol();
        } else if (Sy == syASC) {
            NextSymbol();
        }
        if (Expect(syINDEX)) NextSymbol();
        c->UsingIndex = ReadName();
    }
    return c;
}

void TIbParser::ReadReferences(TCtrData& c) {
    NextSymbol();  // REFERENCES
    c.RefTblName = ReadName();
    // The list is optional. Without it RefFlds stays empty, which tells that the script named no
    // columns on the other side.
    if (Sy == syLParen) ReadNameList(c.RefFlds);
    while (Sy == syON) {
        NextSymbol();
        // Points at the rule that the ON clause names, so one piece of code reads the action for
        // both. ON DELETE CASCADE ON UPDATE SET NULL sets OnDelete to udaCascade in the first
        // round and OnUpdate to udaNull in the second.
        TUDAction* rule = nullptr;
        if (Sy == syDELETE) rule = &c.OnDelete;
        else if (Sy == syUPDATE) rule = &c.OnUpdate;
        else {
            ErrMsg("Missing: UPDATE/DELETE");
            return;
        }
        NextSymbol();
        // NO ACTION stores nothing: the rule keeps the value the constraint was made with.
        if (Sy == syNO) {
            NextSymbol();
            if (Sy == syACTION || IsIdent("ACTION")) NextSymbol();
            else ErrMsg("Must be: ACTION");
        } else if (Sy == syCASCADE || IsIdent("CASCADE")) {
            *rule = udaCascade;
            NextSymbol();
        } else if (Sy == sySET) {
            NextSymbol();
            if (Sy == syDEFAULT) *rule = udaDefault;
            else if (Sy == syNULL) *rule = udaNull;
            else {
                ErrMsg("Missing: DEFAULT/NULL");
                return;
            }
            NextSymbol();
        } else {
            ErrMsg("Unknown action into UPDATE/DELETE rule.");
            return;
        }
    }
}

void TIbParser::AddConstraint(std::unique_ptr<TCtrData>& c) {
    if (!c) return;
    // With the option on, constraints of tables whose names start with IBE$ are left out. c is not
    // moved, so the caller frees it.
    if (Objs && Objs->IBServerOptions().IBCompareOptions.IgnoreIBEObjects && StartsStr("IBE$", c->TblName)) return;
    if (c->ctType() == ctPKey) {
        // The set remembers the tables that got a primary key, and insert tells by its second
        // value whether this is the first. A further one for the same table is logged as a warning
        // and not added.
        if (!fPKeyTables.insert(c->TblName).second) {
            WrnMsg("Duplicate Primary Key, Table: " + c->TblName + " (convert to Unique)");
            WrnMsg(c->Def());
            return;
        }
    }
    TCtrData* raw = c.get();
    if (Objs) {
        if (TTblData* t = Objs->GetTable(c->TblName)) LinkDependObj(raw, t, "");
        if (c->ctType() == ctFKey)
            if (TTblData* r = Objs->GetTable(c->RefTblName)) LinkDependObj(raw, r, "");
    }
    const bool foreignKey = raw->ctType() == ctFKey;
    // Taken before the move: if the collection refuses the constraint, AddBuilt has freed it by
    // the time the warning is written. Foreign keys alone are announced here when refused, so the
    // text is made for them alone.
    const std::string def = foreignKey ? raw->Def() : std::string();
    if (!AddBuilt(std::move(c)) && foreignKey) WrnMsg("Duplicate Foreign Key:" + def);
}

void TIbParser::ReadCreateIndex() {
    auto idx = std::make_unique<TIdxData>(Objs);
    // Takes the modifiers in whatever order they come and stops at the first other symbol, which
    // must be INDEX. ASC is passed without a mark, as Desc is off unless DESC was written.
    for (;; NextSymbol()) {
        if (Sy == syUNIQUE) idx->Unique = true;
        else if (Sy == syDESC) idx->Desc = true;
        else if (Sy != syASC) break;
    }
    if (!Expect(syINDEX)) {
        EndStatement(stStatement, "", dboIndex, odbCreate, "", false, false);
        return;
    }
    NextSymbol();
    idx->ObjName = ReadName();
    // Collects the outcome of all parts, so a bad definition gives one summarising error further
    // down. The index is still built and the statement still handed on.
    bool ok = Sy == syON;
    if (ok) {
        NextSymbol();
        idx->TblName = ReadName();
        if (Sy == syLParen) {
            std::vector<std::string> cols;
            ReadNameList(cols);
            for (const std::string& n : cols) {
                auto f = std::make_unique<TFldData>(Objs);
                f->ObjName = n;
                idx->Flds.Add(n, f);
            }
            // Counts the names written in the list, not the fields that were accepted into it.
            idx->SegmentCount = static_cast<int>(cols.size());
        } else if (Sy == syCOMPUTED) {
            NextSymbol();
            if (Sy == syBY) NextSymbol();
            if (Expect(syLParen)) idx->Body = ReadParenExpr(idx.get());
        } else {
            ok = false;
        }
        // The condition starts behind the five letters of WHERE, hence the 5 added to the
        // position: with WHERE at 40 the text is cut from 45 up to the terminator and trimmed. A
        // WHERE with nothing behind it makes the definition bad.
        if (ok && Sy == syWHERE) {
            // The server reads the condition; it is kept as written.
            const int from = SyBegPos + 5;
            SkipToTerm();
            idx->Condition = Trim(SubText(from, SyBegPos - from));
            if (idx->Condition.empty()) ok = false;
        }
    }
    if (!ok) ErrMsg("Bad INDEX definition");
    // Copied before the index is moved away; idx is empty after AddBuilt.
    const std::string name = idx->ObjName;
    DoLogLine("Index: " + idx->Def());
    AddBuilt(std::move(idx));
    EndStatement(stStatement, name, dboIndex, odbCreate, "", true, true);
}

// CREATE COLLATION name FOR set [FROM base | FROM EXTERNAL ('base')]
// [NO PAD | PAD SPACE] [CASE [IN]SENSITIVE] [ACCENT [IN]SENSITIVE] ['attributes']:
// kept as the system tables keep it, with what the base gives it by itself.
void TIbParser::ReadCreateCollation() {
    NextSymbol();
    auto col = std::make_unique<TColData>(Objs);
    col->ObjName = ReadName();
    if (IsWord(syFOR)) NextSymbol();
    else Expect(syFOR);
    col->CharSet = UpperCase(ReadName());
    // FROM EXTERNAL, or no FROM, starts from no attribute at all; FROM a
    // collation the database has starts from all it has.
    if (Sy == syFROM) {
        NextSymbol();
        if (Sy == syEXTERNAL) {
            NextSymbol();
            if (Expect(syLParen)) NextSymbol();
            if (Expect(syString)) {
                col->BaseName = StrVal;
                NextSymbol();
            }
            if (Expect(syRParen)) NextSymbol();
        } else if (const auto* own = Objs ? dynamic_cast<const TColData*>(Objs->Col.Find(NameText())) : nullptr) {
            NextSymbol();
            // For a collation the collection already holds, the new one is tied to that one's
            // library base instead of its name, and starts from a copy of both attribute sets. The
            // clauses below then change the copy and leave the original as it is.
            col->BaseName = own->Library();
            col->Attributes = own->Attributes;
            col->SpecificAttributes = own->SpecificAttributes;
        } else {
            col->BaseName = ReadName();
            // A name the collection does not hold is taken as the base itself, and its starting
            // attributes are asked for by that name.
            col->Attributes = TColData::LibraryAttributes(col->BaseName);
        }
    }
    while (Sy != syTerm && Sy != syEOF) {
        if (Sy == syString) {
            col->SpecificAttributes = TColData::OwnAttributes(StrVal);
            NextSymbol();
            continue;
        }
        // Clauses are read as pairs of words: first keeps the one, and after NextSymbol WordText
        // gives the other. PAD SPACE is handed over as "PAD" and "SPACE", CASE INSENSITIVE as
        // "CASE" and "INSENSITIVE". A pair that ApplyClause does not know ends the reading with a
        // single error.
        const std::string first = WordText();
        NextSymbol();
        if (!TColData::ApplyClause(UpperCase(first), UpperCase(WordText()), col->Attributes)) {
            ErrMsg("Unknown collation attribute: " + first);
            SkipToTerm();
            break;
        }
        NextSymbol();
    }
    const std::string name = col->ObjName;
    DoLogLine("Collation: " + name);
    AddBuilt(std::move(col));
    EndStatement(stStatement, name, dboCollation, odbCreate, "", true, true);
}

// ALTER CHARACTER SET set SET DEFAULT COLLATION name: the default the
// extraction reads; anything else the server reads.
void TIbParser::ReadAlterCharacterSet() {
    NextSymbol();
    if (Sy == sySET) NextSymbol();
    const std::string charSet = UpperCase(ReadName());
    if (Sy == sySET) {
        NextSymbol();
        if (Sy == syDEFAULT) NextSymbol();
        if (IsIdent("COLLATION")) {
            NextSymbol();
            const std::string collation = ReadName();
            if (Objs && !collation.empty()) {
                // A default named like the set itself is the one a set has anyway, so the entry is
                // erased and the map holds just the deviations. After DEFAULT COLLATION UNICODE_CI
                // for UTF8 the map gives UNICODE_CI for UTF8; a later DEFAULT COLLATION UTF8
                // removes the entry again.
                if (collation == charSet) Objs->CharSetDefaults.erase(charSet);
                else Objs->CharSetDefaults[charSet] = collation;
            }
        }
    }
    SkipToTerm();
    EndStatement(stStatement, charSet, dboCollation, odbAlter, "", true, false);
}

void TIbParser::ReadCreateDomain() {
    NextSymbol();
    auto d = std::make_unique<TDmnData>(Objs);
    d->ObjName = ReadName();
    // The type lives in a field inside the domain, which needs the name as well.
    d->Data().ObjName = d->ObjName;
    if (Sy == syAS) NextSymbol();
    // Allows VALUE in the CHECK text for as long as the type is read. The catch below turns an
    // exception into an error message, so the flag is reset on that way too and the next statement
    // does not inherit it.
    fReadingDomain = true;
    try {
        ReadDataType(d->Data(), true);
    } catch (const std::exception& e) {
        ErrMsg(e.what());
    }
    fReadingDomain = false;
    const std::string name = d->ObjName;
    DoLogLine("Domain: " + name);
    AddBuilt(std::move(d));
    EndStatement(stStatement, name, dboDomain, odbCreate, "", true, true);
}

void TIbParser::ReadCreateException(bool alter) {
    NextSymbol();
    const std::string name = ReadName();
    std::string msg;
    if (Expect(syString)) {
        msg = StrVal;
        NextSymbol();
    }
    TExcData* e = Objs ? Objs->GetException(name) : nullptr;
    // A known exception has its message replaced in place, so its description and the links to it
    // survive. CREATE OR ALTER, RECREATE and ALTER rely on this, and an ALTER of an unknown
    // exception builds it.
    if (e) {
        e->Msg = msg;
    } else {
        auto made = std::make_unique<TExcData>(Objs);
        made->ObjName = name;
        made->Msg = msg;
        AddBuilt(std::move(made));
    }
    if (!alter) DoLogLine("Exception: " + name);
    EndStatement(stStatement, name, dboException, odbCreate, "", true, true);
}

void TIbParser::ReadCreateGenerator() {
    NextSymbol();
    auto g = std::make_unique<TGnrData>(Objs);
    g->ObjName = ReadName();
    // START WITH and INCREMENT BY of newer servers are the server's to read.
    const std::string name = g->ObjName;
    DoLogLine("Generator: " + name);
    AddBuilt(std::move(g));
    // Not strict, so that options behind the name pass without an error and reach the server in
    // the text.
    EndStatement(stStatement, name, dboGenerator, odbCreate, "", true, false);
}

void TIbParser::ReadCreateRole() {
    NextSymbol();
    auto r = std::make_unique<TRolData>(Objs);
    r->ObjName = ReadName();
    if (Sy == sySET) {
        NextSymbol();
        if (ReadSystemPrivilegesWords()) r->SetSystemPrivileges(ReadSystemPrivilegeNames());
        else ErrMsg("SYSTEM PRIVILEGES expected, but " + WordText() + " found.");
    }
    const std::string name = r->ObjName;
    AddBuilt(std::move(r));
    EndStatement(stStatement, name, dboRole, odbCreate, "", true, true);
}

void TIbParser::ReadAlterRole() {
    NextSymbol();
    const std::string name = ReadName();
    TRolData* r = Objs ? Objs->GetRole(name) : nullptr;
    // SET AUTO ADMIN MAPPING and the like are the server's to read.
    const unsigned char verb = Sy;
    if (verb == sySET || verb == syDROP) {
        NextSymbol();
        if (ReadSystemPrivilegesWords()) {
            std::vector<std::string> names;
            // For DROP the list stays empty, and setting an empty list takes away the system
            // privileges the role had. So ALTER ROLE r DROP SYSTEM PRIVILEGES needs no branch of
            // its own.
            if (verb == sySET) names = ReadSystemPrivilegeNames();
            if (r) r->SetSystemPrivileges(std::move(names));
        }
    }
    EndStatement(stStatement, name, dboRole, odbAlter, "", true, false);
}

bool TIbParser::ReadSystemPrivilegesWords() {
    // False means that no symbol was taken, so the caller can still report the word or leave it to
    // the server. Once SYSTEM has been seen the answer is true, even if PRIVILEGES is missing and
    // has been reported.
    if (!IsIdent("SYSTEM")) return false;
    NextSymbol();
    if (Expect(syPRIVILEGES)) NextSymbol();
    return true;
}

std::vector<std::string> TIbParser::ReadSystemPrivilegeNames() {
    if (Expect(syTO)) NextSymbol();
    std::vector<std::string> names;
    // Ends at the first symbol that cannot be a name, so the terminator closes the list without an
    // error.
    while (IsName()) {
        names.push_back(UpperCase(WordText()));
        NextSymbol();
        if (Sy != syComma) break;
        NextSymbol();
    }
    return names;
}

// Used for the input and the output side, with inOut telling them apart. The type is read without
// column options, which leaves a default value, written with = or DEFAULT, to be read here. The
// descriptions come from the caller, as it has already cleared the old parameters.
void TIbParser::ReadParams(TDbObj* owner, TNamedList<TFldData>& into, TParamInOutType inOut,
                           const std::map<std::string, std::string>& keptDescriptions) {
    if (!Expect(syLParen)) return;
    NextSymbol();
    while (Sy != syRParen && Sy != syEOF && Sy != syTerm) {
        if (!IsName()) {
            Expect(syIdent);
            break;
        }
        auto f = std::make_unique<TFldData>(Objs);
        f->ObjName = NameText();
        f->SetParamKind();
        f->InOut = inOut;
        // The owner may be null; the parameter then carries an empty owner name.
        f->OwnName = owner ? owner->ObjName : "";
        f->OwnObj = owner;
        FieldName = f->ObjName;
        NextSymbol();
        ReadDataType(*f, false);
        if (Sy == syEqual || Sy == syDEFAULT) {
            NextSymbol();
            f->FDefValue = ReadDefault(f.get());
        }
        if (auto it = keptDescriptions.find(f->ObjName); it != keptDescriptions.end()) f->Description = it->second;
        const std::string key = f->ObjName;
        // A parameter whose name is taken is reported and freed at the end of the round, and
        // reading goes on with the next one.
        if (into.Add(key, f) < 0) ErrMsg("Duplicate parameter: " + key);
        FieldName.clear();
        if (Sy != syComma) break;
        NextSymbol();
    }
    if (Expect(syRParen)) NextSymbol();
}

// Takes nothing when neither SQL nor DROP stands here, so readers can call it without testing
// first. An absent clause therefore leaves the old value alone; a caller that wants absence to
// mean the default has to clear the value itself, as ReadCreatePackage does.
void TIbParser::ReadSqlSecurity(TDbObj& o) {
    if (IsIdent("SQL")) {
        NextSymbol();
        if (IsIdent("SECURITY")) NextSymbol();
        if (IsIdent("DEFINER") || IsIdent("INVOKER")) {
            o.SqlSecurity = UpperCase(Ident);
            NextSymbol();
        }
    } else if (Sy == syDROP) {
        // ALTER TRIGGER ... DROP SQL SECURITY
        NextSymbol();
        if (IsIdent("SQL")) NextSymbol();
        if (IsIdent("SECURITY")) NextSymbol();
        o.SqlSecurity.clear();
    }
}

// Descriptions are not part of the statement, so they are saved by parameter name before the old
// lists are cleared, and ReadParams puts them back on parameters that still exist. One map serves
// both lists: a parameter that moves from input to output keeps its text, and for a name found in
// both the output's text wins.
void TIbParser::ReadProcedureHeader(TPrcData& p) {
    std::map<std::string, std::string> kept;
    for (TNamedList<TFldData>* list : {&p.Params, &p.Returns}) {
        for (auto& e : *list)
            if (!e.Obj->Description.empty()) kept[e.Key] = e.Obj->Description;
        list->Clear();
    }
    if (Sy == syLParen) ReadParams(&p, p.Params, ioIn, kept);
    if (Sy == syRETURNS) {
        NextSymbol();
        ReadParams(&p, p.Returns, ioOut, kept);
    }
}

void TIbParser::ReadCreateProcedure(TDbOperation op, bool orAlter) {
    NextSymbol();
    const std::string name = ReadName();
    TPrcData* p = Objs ? Objs->GetProcedure(name) : nullptr;
    std::unique_ptr<TPrcData> made;
    // A new object is built when there is none yet or when a plain CREATE is read. Otherwise the
    // known procedure is refilled in place, so pointers and links that others hold to it stay
    // good. An ALTER of an unknown procedure builds it too.
    if (!p || op == odbCreate) {
        // The error does not end the reading: the second procedure is still read in full, so
        // errors inside it are found as well.
        if (p && !orAlter) ErrMsg("Duplicate procedure: " + name);
        made = std::make_unique<TPrcData>(Objs);
        made->ObjName = name;
        p = made.get();
    }
    p->Body.clear();
    ReadProcedureHeader(*p);
    ReadSqlSecurity(*p);
    if (Sy == syAS) {
        // Skips the two letters of AS: with AS at 50 the body text starts at 52.
        const int start = SyBegPos + 2;  // the body begins after AS
        ReadBody(p, start);
    } else if (Sy == syEXTERNAL) {
        SkipToTerm();  // a procedure of an external engine: the server reads it
    } else {
        Expect(syAS);
    }
    if (made) {
        if (!AddBuilt(std::move(made))) p = nullptr;
    }
    DoLogLine("Procedure: " + name);
    EndStatement(stStatement, name, dboProcedure, op, "", true, true);
}

void TIbParser::ReadCreateFunction(TDbOperation op, bool orAlter) {
    NextSymbol();
    const std::string name = ReadName();
    TDbObj* existing = Objs ? Objs->GetFunction(name) : nullptr;
    // The lookup can return another class than TFncData under the same name; f is null then and a
    // new function is built. The duplicate test below asks for existing and not for f, so such a
    // clash is reported too.
    auto* f = dynamic_cast<TFncData*>(existing);
    std::unique_ptr<TFncData> made;
    if (!f || op == odbCreate) {
        if (existing && !orAlter) ErrMsg("Duplicate function: " + name);
        made = std::make_unique<TFncData>(Objs);
        made->ObjName = name;
        f = made.get();
    }
    f->Body.clear();
    std::map<std::string, std::string> kept;
    // Saves the descriptions by parameter name before the list is cleared, as ReadProcedureHeader
    // does for procedures.
    for (auto& e : f->Params)
        if (!e.Obj->Description.empty()) kept[e.Key] = e.Obj->Description;
    f->Params.Clear();
    if (Sy == syLParen) ReadParams(f, f->Params, ioIn, kept);
    if (Expect(syRETURNS)) NextSymbol();
    ReadDataType(f->RtnFld(), true);
    // Reset first, so that a function altered without the word DETERMINISTIC loses the mark.
    f->Deterministic = false;
    if (IsIdent("DETERMINISTIC")) {
        f->Deterministic = true;
        NextSymbol();
    }
    ReadSqlSecurity(*f);
    bool external = false;
    if (Sy == syAS) {
        const int start = SyBegPos + 2;  // the body begins after AS
        ReadBody(f, start);
        f->Body = Trim(f->Body);
    } else if (Sy == syEXTERNAL) {
        // A function of an external engine: the server reads it, and it is
        // no PSQL function of the structure.
        external = true;
        SkipToTerm();
    } else {
        Expect(syAS);
    }
    // A new function with an external body is not added. Reading its types may have linked it to
    // other objects, so these links go before made frees it at the end.
    if (made && external) ForgetLinks(made.get());
    else if (made) AddBuilt(std::move(made));
    DoLogLine("Function: " + name);
    EndStatement(stStatement, name, dboFunction, op, "", true, true);
}

void TIbParser::ReadCreatePackage(TDbOperation op) {
    NextSymbol();  // PACKAGE
    const bool body = IsIdent("BODY");
    if (body) NextSymbol();
    const std::string name = ReadName();
    TPkgData* p = Objs ? Objs->GetPackage(name) : nullptr;
    std::unique_ptr<TPkgData> made;
    // A header creates the package or refills it; a body needs a package that is already there.
    // For that reason p may still be null below in the body branch, but not in the header branch.
    if (!body) {
        if (!p || op == odbCreate) {
            if (p) ErrMsg("Duplicate package: " + name);
            made = std::make_unique<TPkgData>(Objs);
            made->ObjName = name;
            p = made.get();
        }
        // A header written again without the clause takes the database's.
        p->SqlSecurity.clear();
        ReadSqlSecurity(*p);
    }
    if (!Expect(syAS)) {
        EndStatement(stStatement, name, dboPackage, op, "", true, false);
        return;
    }
    const int start = SyBegPos + 2;  // the text begins after AS
    if (body) {
        if (!p) {
            ErrMsg("Package body without a package: " + name);
            EndStatement(stStatement, name, dboPackage, op, "", true, false);
            return;
        }
        // A body written again keeps nothing of the links of the old one.
        p->SetBody("");
        // The dash is a placeholder: with a text set, there is a body object for ReadBody to fill.
        // It does not survive, since further down it gives way to the trimmed text read or, when
        // that is empty, the body is removed again.
        p->SetBody("-");
        TPkgBodyData* b = p->BodyObj();
        ReadBody(b, start);
        const std::string text = Trim(b->Body);
        if (text.empty()) p->SetBody("");
        else b->Body = text;
        DoLogLine("Package body: " + name);
    } else {
        ReadBody(p, start);
        // ReadBody puts the text it reads into Body, also for a header. It is moved to Header from
        // there, and Body is left empty.
        p->Header = Trim(p->Body);
        p->Body.clear();
        if (made) AddBuilt(std::move(made));
        DoLogLine("Package: " + name);
    }
    EndStatement(stStatement, name, dboPackage, op, "", true, true);
}

// Reads the clauses between a trigger's name and its AS in whatever order they come, which covers
// both the FOR t form and the ON t form. The first symbol that opens no clause ends it. What a
// clause does not mention keeps its value, so ALTER TRIGGER can change a single property.
void TIbParser::ReadTriggerHeader(TTrgData& t) {
    for (;;) {
        if (Sy == syFOR) {
            NextSymbol();
            t.SetOwnName(ReadName());
        } else if (Sy == syACTIVE) {
            t.Active = true;
            NextSymbol();
        } else if (Sy == syINACTIVE) {
            t.Active = false;
            NextSymbol();
        } else if (Sy == syBEFORE || Sy == syAFTER) {
            t.BefAft = Sy == syBEFORE ? baBefore : baAfter;
            NextSymbol();
            // Builds the number by which the system tables hold a table trigger's type. Each event
            // takes two bits, with 1 for insert, 2 for update and 3 for delete: the first at shift
            // 1, the next at 3, the last at 5.
            int code = 0, shift = 1;
            for (;;) {
                int ev = 0;
                if (Sy == syINSERT) ev = 1;
                else if (Sy == syUPDATE) ev = 2;
                else if (Sy == syDELETE) ev = 3;
                if (ev == 0) {
                    // A DDL trigger's reader sets the type by itself and reads all its events at
                    // once. As code stays 0 here, the calculation below does not overwrite that
                    // type.
                    if (Sy == syCREATE || Sy == syALTER || Sy == syDROP || Sy == syANY) ReadDdlTriggerEvents(t);
                    else ErrMsg("Missing: INSERT / UPDATE / DELETE");
                    break;
                }
                t.InsUpdDel.insert(ev == 1 ? iudInsert : ev == 2 ? iudUpdate : iudDelete);
                // There is room for three events; a further one would fall outside the number and
                // adds nothing to it.
                if (shift <= 5) code |= ev << shift;
                shift += 2;
                NextSymbol();
                if (Sy != syOR) break;
                NextSymbol();
            }
            // BEFORE INSERT gives 2 - 1 = 1, and AFTER INSERT 2. BEFORE INSERT OR UPDATE gives 2 +
            // 16 = 18, less 1 makes 17, and with OR DELETE 2 + 16 + 96 = 114, less 1 makes 113;
            // the AFTER forms are one higher. The order written counts, since it sets the shifts.
            if (code) t.Typ = code - 1 + (t.BefAft == baAfter ? 1 : 0);
        } else if (Sy == syON) {
            NextSymbol();
            static const char* const kEvents[] = {"CONNECT", "DISCONNECT"};
            if (IsIdent(kEvents[0]) || IsIdent(kEvents[1])) {
                t.EventType = Ident;
                // Database events are numbered in a row from 8192: connect 8192, disconnect 8193,
                // then transaction start, commit and rollback as 8194 to 8196. They have no table,
                // so the owner's name is set to DATABASE.
                t.Typ = 8192 + (IsIdent("CONNECT") ? 0 : 1);
                NextSymbol();
                t.SetOwnName("DATABASE");
            } else if (IsIdent("TRANSACTION")) {
                NextSymbol();
                const std::string w = WordText();
                if (w == "START") t.Typ = 8194;
                else if (w == "COMMIT") t.Typ = 8195;
                else if (w == "ROLLBACK") t.Typ = 8196;
                else ErrMsg("Unknown event for database trigger");
                t.EventType = "TRANSACTION " + w;
                t.SetOwnName("DATABASE");
                // Passes the word behind TRANSACTION whether it was known or not, so the loop
                // moves on after an error.
                NextSymbol();
            } else if (IsName() && t.BefAft != baUnknown) {
                // The standard's form: BEFORE INSERT ON t.
                t.SetOwnName(ReadName());
            } else {
                ErrMsg("Unknown event for database trigger");
                NextSymbol();
            }
        } else if (Sy == syPOSITION) {
            NextSymbol();
            if (Expect(syInteger)) {
                t.Position = IntValue();
                NextSymbol();
            }
        } else {
            break;
        }
    }
}

void TIbParser::ReadDdlTriggerEvents(TTrgData& t) {
    // The lowest bit tells AFTER from BEFORE. The event bits are joined to it below, so one number
    // holds the whole list of events.
    long long typ = TTrgData::kDdlTriggerBit | (t.BefAft == baAfter ? 1 : 0);
    for (;;) {
        // One event: the words up to OR, or up to what follows the events.
        std::string words;
        // Stops at POSITION and AS too, as these may follow the last event directly. AFTER CREATE
        // TABLE OR DROP TABLE AS gives "CREATE TABLE" in the first round and "DROP TABLE" in the
        // second, and the AS ends the list.
        while (Sy != syOR && Sy != syAS && Sy != syPOSITION && Sy != syTerm && Sy != syEOF) {
            words += (words.empty() ? "" : " ") + UpperCase(WordText());
            NextSymbol();
        }
        if (words == "ANY DDL STATEMENT") {
            typ |= TTrgData::kAnyDdlStatement;
        } else if (const long long bit = TTrgData::DdlEventBit(words)) {
            typ |= bit;
        } else {
            ErrMsg("Unknown DDL trigger event: " + words);
        }
        if (Sy != syOR) break;
        NextSymbol();
    }
    t.Typ = typ;
}

// A known trigger is changed in place, with or without OR ALTER; without it the duplicate is
// reported as well. alterOnly marks ALTER TRIGGER, where the body may be missing.
void TIbParser::ReadCreateTrigger(bool orAlter, bool alterOnly) {
    NextSymbol();
    const std::string name = ReadName();
    TTrgData* t = Objs ? Objs->GetTrigger(name) : nullptr;
    const bool exists = t != nullptr;
    std::unique_ptr<TTrgData> made;
    if (!t) {
        made = std::make_unique<TTrgData>(Objs);
        made->ObjName = name;
        t = made.get();
    } else if (!orAlter) {
        ErrMsg("Duplicate trigger: " + name);
    }
    ReadTriggerHeader(*t);
    ReadSqlSecurity(*t);
    // A trigger with no table and no DDL events belongs to the database. The test has to follow
    // the header, which is what sets the owner and the type that it looks at.
    if (t->OwnerName().empty() && t->Form() != tfDdl) t->SetOwnName("DATABASE");
    // Unlike procedures and views, a trigger's body starts at the word AS itself, so nothing is
    // added to the position.
    if (Sy == syAS) ReadBody(t, SyBegPos);
    else if (Sy == syEXTERNAL) SkipToTerm();
    else if (!alterOnly) Expect(syAS);  // ALTER TRIGGER may only switch it on or off
    // Done before the trigger is added, so that it enters the collection with its link in place.
    // If the collection refuses it, AddBuilt takes the link back from the owner as well.
    if (TDbObj* owner = t->OwnerObj()) LinkDependObj(t, owner, "");
    if (made) {
        AddBuilt(std::move(made));
    }
    DoLogLine("Trigger: " + name);
    // The operation tells what happened to the collection and not which verb was written: odbAlter
    // when the trigger was known before this statement, odbCreate otherwise.
    EndStatement(stStatement, name, dboTrigger, exists ? odbAlter : odbCreate, "", true, true);
}

void TIbParser::ReadAlterDatabase() {
    NextSymbol();
    // LINGER, the default SQL SECURITY and the publication are properties of
    // the structure; every other clause (BEGIN BACKUP, ADD FILE, ENCRYPT...)
    // only runs, and the statement is handed on as written from there.
    bool modelled = true;
    while (modelled && Sy != syTerm && Sy != syEOF) {
        if (Sy == sySET) {
            NextSymbol();
            if (IsIdent("LINGER")) {
                NextSymbol();
                if (Expect(syTO)) NextSymbol();
                if (Expect(syInteger)) {
                    if (Objs) TDbsData::Of(*Objs).Linger = IntValue();
                    NextSymbol();
                }
            } else if (Sy == syDEFAULT) {
                NextSymbol();
                // Decides after DEFAULT whether the clause is understood. For DEFAULT CHARACTER
                // SET the loop ends here, while what earlier clauses changed stays in the
                // structure.
                modelled = IsIdent("SQL");  // not DEFAULT CHARACTER SET
                // ReadSqlSecurity writes into the object it is given. A scratch object takes the
                // value first, so that INVOKER can be turned into an empty value before it reaches
                // the structure.
                TDbsData scratch(Objs);
                if (modelled) ReadSqlSecurity(scratch);
                // INVOKER is the server's default, kept as no value.
                if (modelled && Objs)
                    TDbsData::Of(*Objs).SqlSecurity = scratch.SqlSecurity == "DEFINER" ? "DEFINER" : "";
            } else {
                modelled = false;
            }
        } else if (Sy == syDROP) {
            NextSymbol();
            modelled = IsIdent("LINGER");
            if (modelled) {
                // DROP LINGER is kept as 0, the same value that SET LINGER TO 0 gives.
                if (Objs) TDbsData::Of(*Objs).Linger = 0;
                NextSymbol();
            }
        } else if (const std::optional<bool> active = ReadPublicationState()) {
            if (Objs) TDbsData::Of(*Objs).PublicationActive = *active;
        } else if (IsIdent("INCLUDE") || IsIdent("EXCLUDE")) {
            ReadPublicationTables(IsIdent("INCLUDE"));
        } else {
            modelled = false;
        }
    }
    if (Objs) TDbsData::DropIfDefault(*Objs);
    // Strict just when each clause was understood. Otherwise the symbols left over belong to the
    // clause that ended the loop, and they pass without an error.
    EndStatement(stStatement, "", dboDatabase, odbAlter, "", true, modelled);
}

void TIbParser::ReadPublicationTables(bool include) {
    NextSymbol();
    std::vector<std::string> tables;
    const bool all = Sy == syALL;
    if (all) NextSymbol();
    else if (Expect(syTABLE)) {
        NextSymbol();
        for (;;) {
            tables.push_back(ReadName());
            if (Sy != syComma) break;
            NextSymbol();
        }
    }
    // INCLUDE goes with TO and EXCLUDE with FROM; the wrong word of the two is reported. The check
    // comes before the return for a missing collection, so syntax errors show up in either case.
    if (Sy == (include ? syTO : syFROM)) NextSymbol();
    else ErrMsg(include ? "Must be: TO PUBLICATION" : "Must be: FROM PUBLICATION");
    if (IsIdent("PUBLICATION")) NextSymbol();
    else ErrMsg("Must be: PUBLICATION");
    if (!Objs) return;
    if (all) {
        // The server includes or excludes the lasting tables it has now, and
        // includes every table created from then on, or none.
        TDbsData::Of(*Objs).PublicationAutoEnable = include;
        // Changes the tables known at this point of the script. Tables created later take their
        // start value from the flag just set, which ReadTableAttributes asks for.
        for (auto& e : Objs->Tbl) {
            auto* t = static_cast<TTblData*>(e.Obj.get());
            if (t->IncludedByAll()) t->Published = include;
        }
        return;
    }
    for (const std::string& name : tables) {
        // A table the script did not build may still exist in the database, so an unknown name is
        // a warning and not an error.
        if (TTblData* t = Objs->GetTable(name)) t->Published = include;
        else WrnMsg("Unknown table in the publication: " + name);
    }
}

// CREATE, CREATE OR ALTER, RECREATE and ALTER VIEW all come through here. The view is always read
// into a new object first; what becomes of that object is decided after the body has been read.
void TIbParser::ReadCreateView() {
    NextSymbol();
    const std::string name = ReadName();
    auto v = std::make_unique<TViwData>(Objs);
    v->ObjName = name;
    if (Sy == syLParen) {
        std::vector<std::string> cols;
        ReadNameList(cols);
        for (const std::string& n : cols) {
            // The column list gives names and no types, so these fields carry just their name and
            // their owner.
            auto f = std::make_unique<TFldData>(Objs);
            f->ObjName = n;
            f->OwnName = name;
            f->OwnObj = v.get();
            v->Flds.Add(n, f);
        }
    }
    TViwData* raw = v.get();
    if (Sy == syAS) ReadBody(raw, SyBegPos + 2);
    else Expect(syAS);
    if (Objs && Objs->GetView(name)) {
        // CREATE OR ALTER and RECREATE of a view the script made before.
        Objs->GetView(name)->Body = raw->Body;
        // The new object served to read the text, which the known view has taken over. It is freed
        // when this function returns, so its links must go first.
        ForgetLinks(raw);
    } else {
        AddBuilt(std::move(v));
    }
    DoLogLine("View: " + name);
    EndStatement(stStatement, name, dboView, odbCreate, "", true, true);
}

// --- DECLARE EXTERNAL FUNCTION, EXECUTE -------------------------------------

void TIbParser::ReadDeclare() {
    NextSymbol();
    if (Sy != syEXTERNAL) {
        if (Sy == syFILTER || IsIdent("FILTER")) {
            ReadLaterStatement(odbCreate);
            return;
        }
        ErrMsg("Unknown DECLARE statement.");
        EndStatement(stStatement, "", dboUnknown, odbCreate, "", false, false);
        return;
    }
    NextSymbol();
    if (Expect(syFUNCTION)) NextSymbol();
    auto u = std::make_unique<TUdfData>(Objs);
    u->ObjName = ReadName();
    const std::string name = u->ObjName;
    int n = 0;
    while (Sy != syRETURNS && Sy != syTerm && Sy != syEOF && Sy != syENTRY_POINT) {
        auto f = std::make_unique<TFldData>(Objs);
        // Parameters of an external function have no names, so they are numbered from 1:
        // CSTRING(80), INTEGER gives the fields "1" and "2". The number is also the key in the
        // list and what RETURNS PARAMETER n refers to.
        f->ObjName = IntToStr(++n);
        f->SetParamKind();
        // Read with column options, because BY DESCRIPTOR and its kin follow the type here.
        ReadDataType(*f, true);
        if (Sy == syNULL) NextSymbol();
        const std::string key = f->ObjName;
        u->PrmList.Add(key, f);
        if (Sy != syComma) break;
        NextSymbol();
    }
    if (Sy == syRETURNS) {
        NextSymbol();
        if (Sy == syPARAMETER) {
            NextSymbol();
            if (Expect(syInteger)) {
                // RETURNS PARAMETER n names the parameter through which the result comes back, so
                // a number is kept instead of a type.
                u->RtnFld().EditExtras().FncParameter = IntValue();
                NextSymbol();
            }
        } else {
            ReadDataType(u->RtnFld(), true);
        }
        if (Sy == syFREE_IT) {
            u->FreeIt = true;
            NextSymbol();
        }
    }
    if (Sy == syENTRY_POINT) {
        NextSymbol();
        if (Expect(syString)) {
            u->EntryPoint = StrVal;
            NextSymbol();
        }
    }
    if (Sy == syMODULE_NAME) {
        NextSymbol();
        if (Expect(syString)) {
            u->ModuleName = StrVal;
            NextSymbol();
        }
    }
    DoLogLine("External function: " + name);
    AddBuilt(std::move(u));
    EndStatement(stStatement, name, dboFunction, odbCreate, "", true, true);
}

void TIbParser::ReadExecuteStatementLevel() {
    NextSymbol();
    if (IsIdent("BLOCK")) {
        // Read like a procedure, for its errors; what it builds is dropped.
        NextSymbol();
        // Lives on the stack and dies at the end of this branch. Reading its body may link it to
        // objects of the collection, which is why ForgetLinks must run before the return; without
        // it those objects would point at a dead local.
        TPrcData block(Objs);
        // Input parameters take their values from the caller ("= ?").
        if (Sy == syLParen) SkipParenGroup();
        if (Sy == syRETURNS) {
            NextSymbol();
            ReadParams(&block, block.Returns, ioOut, {});
        }
        if (Sy == syAS) ReadBody(&block, SyBegPos + 2);
        else Expect(syAS);
        ForgetLinks(&block);
        EndStatement(stExecuteBlock, "", dboUnknown, odbUnknown, "", true, true);
        return;
    }
    std::string name;
    if (Sy == syPROCEDURE) {
        NextSymbol();
        // The name is read but not passed; EndStatement skips it together with the arguments. For
        // EXECUTE STATEMENT it stays empty, and the kind is then dboUnknown.
        if (IsName()) name = NameText();
    }
    // EXECUTE PROCEDURE and EXECUTE STATEMENT change data: they run as written.
    EndStatement(stStatement, name, name.empty() ? dboUnknown : dboProcedure, odbUnknown, "", true, false);
}

// --- ALTER, DROP ----------------------------------------------------------

void TIbParser::ReadAlter() {
    NextSymbol();
    switch (Sy) {
        case syTABLE: ReadAlterTable(); return;
        case syDOMAIN: {
            NextSymbol();
            const std::string d = ReadName();
            // The domain in the collection stays as it was; the change is handed on as text.
            // Generators and sequences are treated the same way below.
            EndStatement(stStatement, d, dboDomain, odbAlter, "", true, false);
            return;
        }
        case syEXCEPTION: ReadCreateException(true); return;
        case syGENERATOR: {
            NextSymbol();
            const std::string g = ReadName();
            EndStatement(stStatement, g, dboGenerator, odbAlter, "", true, false);
            return;
        }
        case syINDEX: {
            NextSymbol();
            const std::string i = ReadName();
            TIdxData* idx = Objs ? Objs->GetIndex(i) : nullptr;
            // An index the collection does not know is no error: idx is null, nothing is changed
            // or logged, and the statement is still handed on.
            if (Sy == syACTIVE || Sy == syINACTIVE) {
                if (idx) {
                    idx->Active = Sy == syACTIVE;
                    DoLogLine("Alter index: " + idx->Def());
                }
                NextSymbol();
            } else {
                ErrMsg("Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)");
            }
            // An index switched on or off changes the database: it runs.
            EndStatement(stStatement, i, dboIndex, odbAlter, "", true, true);
            return;
        }
        // Procedures, functions, triggers and views share the readers of CREATE. Passing odbAlter
        // and true tells them to refill a known object without reporting a duplicate.
        case syPROCEDURE: ReadCreateProcedure(odbAlter, true); return;
        case syFUNCTION: ReadCreateFunction(odbAlter, true); return;
        case syTRIGGER: ReadCreateTrigger(true, true); return;
        case syVIEW: ReadCreateView(); return;
        case syDATABASE: ReadAlterDatabase(); return;
        case syEXTERNAL:
        case syGLOBAL: ReadLaterStatement(odbAlter); return;
        case syCHARACTER: ReadAlterCharacterSet(); return;
        default: break;
    }
    if (Sy == syIdent) {
        if (IsIdent("SEQUENCE")) {
            NextSymbol();
            const std::string g = ReadName();
            EndStatement(stStatement, g, dboGenerator, odbAlter, "", true, false);
        } else if (IsIdent("PACKAGE")) {
            // Tested before IsLaterKindWord, whose set also holds PACKAGE; the other way round the
            // package in the collection would miss the change.
            ReadCreatePackage(odbAlter);
        } else if (IsIdent("ROLE")) {
            ReadAlterRole();
        } else if (IsLaterKindWord(Ident)) {
            ReadLaterStatement(odbAlter);
        } else if (IsIdent("SESSION")) {
            // ALTER SESSION RESET (Firebird 4) changes no structure: it runs.
            EndStatement(stStatement, "", dboUnknown, odbAlter, "", true, false);
        } else {
            ErrMsg("Unknown ALTER-statement.");
            EndStatement(stStatement, "", dboUnknown, odbAlter, "", false, false);
        }
        return;
    }
    if (Sy == syROLE) {
        ReadAlterRole();
        return;
    }
    if (Sy == syCURRENT) {
        // ALTER CURRENT USER: a user's own password and names, not structure.
        NextSymbol();
        // CURRENT is already passed, so ReadLaterStatement starts on USER and reports the kind
        // dboUser.
        ReadLaterStatement(odbAlter);
        return;
    }
    ErrMsg("Unknown ALTER statement.");
    EndStatement(stStatement, "", dboUnknown, odbAlter, "", false, false);
}

// Reads a list of clauses parted by commas. Added columns and constraints go into the collection,
// as do SQL SECURITY and the publication state; changed or dropped columns and dropped constraints
// are noted for the report and stay in the collection as they were.
void TIbParser::ReadAlterTable() {
    NextSymbol();
    const std::string table = ReadName();
    TableName = table;
    TTblData* t = Objs ? Objs->GetTable(table) : nullptr;
    // The statement is reported with its first clause.
    std::string name;
    TDbObject kind = dboUnknown;
    TDbOperation op = odbUnknown;
    std::string owner;
    bool first = true;
    // Keeps the first clause and ignores later calls, as the event takes one name, kind and
    // operation. ALTER TABLE t ADD a INTEGER, DROP b is reported as the creation of field a in t,
    // and the DROP travels in the text.
    auto note = [&](const std::string& n, TDbObject k, TDbOperation o, const std::string& own) {
        if (!first) return;
        name = n;
        kind = k;
        op = o;
        owner = own;
        first = false;
    };
    for (;;) {
        if (Sy == syADD) {
            NextSymbol();
            if (Sy == syCONSTRAINT || Sy == syPRIMARY || Sy == syUNIQUE || Sy == syFOREIGN || Sy == syCHECK) {
                std::string cname;
                if (Sy == syCONSTRAINT) {
                    NextSymbol();
                    cname = ReadName();
                }
                auto c = ReadConstraint(table, cname, "");
                if (!c) {
                    ErrMsg("Missing: PRIMARY... or UNIQUE...");
                    break;
                }
                static const char* const kLogs[] = {"Primary key: ", "Unique: ", "Foreign key 1: ", "Check: "};
                const TConstraintType ct = c->ctType();
                const int which = ct == ctPKey ? 0 : ct == ctUnique ? 1 : ct == ctFKey ? 2 : 3;
                DoLogLine(kLogs[which] + c->Def());
                note(cname, ct == ctPKey ? dboPKey : ct == ctUnique ? dboUnique : ct == ctFKey ? dboFKey : dboCheck,
                     odbCreate, "");
                // Comes after the log line and the note, because AddConstraint may move the
                // constraint away and c can be empty afterwards.
                AddConstraint(c);
            } else if (IsName()) {
                std::vector<std::unique_ptr<TCtrData>> constraints;
                // A new column goes to the end: with three columns at 0 to 2 it gets position 3.
                // When the table is unknown it counts as 0.
                const int position = t ? t->Flds.Count() : 0;
                auto f = ReadColumn(table, position, constraints);
                note(f->ObjName, dboField, odbCreate, table);
                f->OwnObj = t;
                const std::string key = f->ObjName;
                // With an unknown table the column has no home, and with a duplicate name it is
                // refused. In both cases f frees it at the end of this block, so the links it made
                // to a domain must go first.
                if (!t || t->Flds.Add(key, f) < 0) ForgetLinks(f.get());
                for (auto& c : constraints) AddConstraint(c);
            } else {
                Expect(syIdent);
                break;
            }
        } else if (Sy == syALTER) {
            NextSymbol();
            const bool column = Sy == syCOLUMN;
            if (column) NextSymbol();
            const std::string c = ReadName();
            // ReadName has already taken SQL as if it were a column. It opens the security clause
            // just when SECURITY follows and COLUMN was not written, so a column called SQL can
            // still be altered.
            if (!column && c == "SQL" && IsIdent("SECURITY")) {
                // ALTER SQL SECURITY DEFINER / INVOKER (Firebird 4)
                NextSymbol();
                note(table, dboTable, odbAlter, "");
                if (IsIdent("DEFINER") || IsIdent("INVOKER")) {
                    if (t) t->SqlSecurity = UpperCase(Ident);
                    NextSymbol();
                } else {
                    ErrMsg("Must be: DEFINER / INVOKER");
                }
                if (Sy != syComma) break;
                NextSymbol();
                // Goes straight to the next clause, since the comma has been handled here; falling
                // through would run into the skipping meant for column changes.
                continue;
            }
            note(c, dboField, odbAlter, table);
            // What follows (TYPE, TO, POSITION, SET DEFAULT...) is the server's to read.
            int depth = 0;
            // A comma ends the clause at depth 0 alone. In ALTER a TYPE NUMERIC(10, 2), DROP b the
            // comma between 10 and 2 is met at depth 1 and passed, and the one behind the
            // parenthesis returns to the clause loop.
            while (Sy != syTerm && Sy != syEOF && !(depth == 0 && Sy == syComma)) {
                if (Sy == syLParen) ++depth;
                else if (Sy == syRParen) --depth;
                NextSymbol();
            }
        } else if (Sy == syDROP) {
            NextSymbol();
            if (Sy == syCONSTRAINT) {
                NextSymbol();
                const std::string c = ReadName();
                // The constraint stays in the collection; the drop is noted for the report and
                // runs from the text.
                note(c, dboConstraint, odbDrop, table);
            } else if (IsName()) {
                const std::string c = ReadName();
                // The same distinction as for ALTER: SQL followed by SECURITY is the clause, and
                // SQL alone is the name of a column to drop.
                if (c == "SQL" && IsIdent("SECURITY")) {
                    // DROP SQL SECURITY: the table takes the database's again.
                    NextSymbol();
                    note(table, dboTable, odbAlter, "");
                    if (t) t->SqlSecurity.clear();
                } else {
                    note(c, dboField, odbDrop, table);
                }
            } else {
                ErrMsg("Unknown ALTER TABLE <table-name> DROP statement");
                break;
            }
        } else if (const std::optional<bool> published = ReadPublicationState()) {
            note(table, dboTable, odbAlter, "");
            if (t) t->Published = *published;
        } else {
            ErrMsg("Unknown symbol");
            break;
        }
        if (Sy != syComma) break;
        NextSymbol();
    }
    EndStatement(stStatement, name, kind, op, owner, true, true);
}

// Finds the kind first and passes the kind word later, at one place for all the simple kinds.
// Dropped objects stay in the collection; the statement is handed on for the database to carry
// out.
void TIbParser::ReadDrop() {
    NextSymbol();
    TDbObject kind = dboUnknown;
    switch (Sy) {
        case syDOMAIN: kind = dboDomain; break;
        case syEXCEPTION: kind = dboException; break;
        case syINDEX: kind = dboIndex; break;
        case syPROCEDURE: kind = dboProcedure; break;
        case syFUNCTION: kind = dboFunction; break;
        case syROLE: kind = dboRole; break;
        case syTABLE: kind = dboTable; break;
        case syTRIGGER: kind = dboTrigger; break;
        case syVIEW: kind = dboView; break;
        case syGENERATOR: kind = dboGenerator; break;
        case syEXTERNAL:
            NextSymbol();
            // For EXTERNAL FUNCTION the first word is already passed, so Sy stands on FUNCTION
            // just as for a plain DROP FUNCTION, and the common code below can go on from there.
            if (Sy == syFUNCTION) kind = dboFunction;
            else if (Sy != syFILE) Expect(syFUNCTION);
            break;
        default:
            if (IsIdent("SEQUENCE")) kind = dboGenerator;
            else if (IsIdent("ROLE")) kind = dboRole;
            break;
    }
    if (kind == dboUnknown && IsIdent("PACKAGE")) {
        NextSymbol();
        const bool body = IsIdent("BODY");
        if (body) NextSymbol();
        const std::string name = ReadName();
        // A body dropped takes its links along; a package dropped stays, as
        // every object a script drops does.
        if (TPkgData* p = body && Objs ? Objs->GetPackage(name) : nullptr) p->SetBody("");
        EndStatement(stStatement, name, dboPackage, odbDrop, "", true, true);
        return;
    }
    if (kind == dboUnknown) {
        if (Sy == syFUNCTION || Sy == syFILTER || Sy == syCHARACTER || Sy == syDATABASE || Sy == syGLOBAL ||
            (Sy == syIdent && IsLaterKindWord(Ident))) {
            ReadLaterStatement(odbDrop);
            return;
        }
        ErrMsg("Unknown DROP statement");
        // Unlike an unknown CREATE or ALTER, an unknown DROP is handed on after being reported.
        EndStatement(stStatement, "", dboUnknown, odbDrop, "", true, false);
        return;
    }
    NextSymbol();
    const std::string name = ReadName();
    EndStatement(stStatement, name, kind, odbDrop, "", true, true);
}

// --- GRANT, COMMENT ON, DESCRIBE ---------------------------------------------

void TIbParser::ReadGrant() {
    NextSymbol();
    auto g = std::make_unique<TGntData>(Objs);
    // understood falls to false as soon as something appears that the grant object cannot hold.
    // Nothing is recorded then, but the statement is still handed on, and its rest is not checked.
    bool roleGrant = false, understood = true;
    // The privileges, or the roles granted.
    std::vector<std::string> roles;
    for (;;) {
        if (Sy == syALL) {
            // ALL stands for the five privileges on a table or view; EXECUTE and USAGE are not
            // among them and have to be written out.
            for (TGrantPrivilege p : {gntInsert, gntUpdate, gntDelete, gntSelect, gntReferences}) g->Privilege.Include(p);
            NextSymbol();
            if (Sy == syPRIVILEGES) NextSymbol();
        } else if (Sy == syINSERT) {
            g->Privilege.Include(gntInsert);
            NextSymbol();
        } else if (Sy == syDELETE) {
            g->Privilege.Include(gntDelete);
            NextSymbol();
        } else if (Sy == sySELECT) {
            g->Privilege.Include(gntSelect);
            NextSymbol();
        } else if (Sy == syEXECUTE) {
            g->Privilege.Include(gntExecute);
            NextSymbol();
        } else if (Sy == syUPDATE || Sy == syREFERENCES) {
            g->Privilege.Include(Sy == syUPDATE ? gntUpdate : gntReferences);
            NextSymbol();
            // A column list narrows UPDATE or REFERENCES to the columns named; an empty Flds
            // stands for the whole table.
            if (Sy == syLParen) ReadNameList(g->Flds);
        } else if ((Sy == syCREATE || Sy == syALTER || Sy == syDROP) && g->Privilege.Empty() && roles.empty()) {
            // Tried just while nothing else has been read, so a DDL privilege has to come first.
            // It must also be followed directly by TO; a list of several is passed on and not
            // recorded.
            ReadDdlPrivilege(*g);
            if (g->DdlKind.empty() || Sy != syTO) understood = false;
        } else if (IsIdent("USAGE")) {
            g->Privilege.Include(gntUsage);
            NextSymbol();
        } else if (Sy == syDEFAULT && g->Privilege.Empty() && roles.empty()) {
            g->Default = true;
            NextSymbol();
        } else if (Sy == syON || Sy == syTO || Sy == syTerm || Sy == syEOF) {
            break;
        } else if (IsName()) {
            // A name that is none of the privileges above must be a role, which makes the whole
            // statement a grant of roles.
            roles.push_back(ReadName());
            roleGrant = true;
        } else {
            // The privileges of newer servers.
            understood = false;
            NextSymbol();
        }
        // The comma is passed when present and not demanded. The loop cannot stand still, as each
        // branch that does not leave it takes at least one symbol.
        if (Sy == syComma) NextSymbol();
    }
    if (Sy == syON) {
        NextSymbol();
        switch (Sy) {
            case syPROCEDURE: g->GntObjType = dboProcedure; NextSymbol(); break;
            case syTABLE: g->GntObjType = dboTable; NextSymbol(); break;
            case syTRIGGER: g->GntObjType = dboTrigger; NextSymbol(); break;
            case syVIEW: g->GntObjType = dboView; NextSymbol(); break;
            case syFUNCTION: g->GntObjType = dboFunction; NextSymbol(); break;
            case syEXCEPTION: g->GntObjType = dboException; NextSymbol(); break;
            case syGENERATOR: g->GntObjType = dboGenerator; NextSymbol(); break;
            default:
                if (IsIdent("PACKAGE")) {
                    g->GntObjType = dboPackage;
                    NextSymbol();
                } else if (IsIdent("SEQUENCE")) {
                    g->GntObjType = dboGenerator;
                    NextSymbol();
                } else if (Sy == syDOMAIN) {  // USAGE of later servers
                    understood = false;
                    NextSymbol();
                }
                break;
        }
        g->GntObjName = ReadName();
        // Without a word for the kind, the collection is asked: first the tables, then the views,
        // and a name found in neither counts as a table. System tables, which a script does not
        // create, get the right kind that way.
        if (g->GntObjType == dboUnknown && Objs) {
            if (Objs->GetTable(g->GntObjName)) g->GntObjType = dboTable;
            else if (Objs->GetView(g->GntObjName)) g->GntObjType = dboView;
            else if (StartsText("RDB$", g->GntObjName) && g->Privilege.Contains(gntSelect)) g->GntObjType = dboTable;
            else g->GntObjType = dboTable;
        }
    }
    if (Expect(syTO)) NextSymbol();
    switch (Sy) {
        case syPROCEDURE: g->GntUserType = dboProcedure; NextSymbol(); break;
        case syTRIGGER: g->GntUserType = dboTrigger; NextSymbol(); break;
        case syVIEW: g->GntUserType = dboView; NextSymbol(); break;
        case syUSER: g->GntUserType = dboUser; NextSymbol(); break;
        case syFUNCTION: g->GntUserType = dboFunction; NextSymbol(); break;
        default:
            if (IsWord(syROLE)) {
                g->GntUserType = dboRole;
                NextSymbol();
            } else if (IsIdent("PACKAGE")) {
                g->GntUserType = dboPackage;
                NextSymbol();
            } else if (IsIdent("GROUP")) {
                understood = false;
                NextSymbol();
            } else if (IsIdent("SYSTEM")) {
                g->GntUserType = dboSystemPrivilege;
                NextSymbol();
                if (IsIdent("PRIVILEGE")) NextSymbol();
                else ErrMsg("PRIVILEGE expected, but " + WordText() + " found.");
            } else if (IsName() && Objs && Objs->GetRole(NameText())) {
                // A bare name is a role when the collection holds a role of that name, so the role
                // must have been read before the grant. Otherwise the type keeps its initial
                // value. The name itself is not passed here; ReadName below takes it.
                g->GntUserType = dboRole;
            }
            break;
    }
    g->User = ReadName();
    while (Sy == syComma) {  // further grantees: the statement runs as written
        NextSymbol();
        ReadName();
    }
    if (Sy == syWITH) {
        NextSymbol();
        if (Sy == syGRANT || Sy == syADMIN || IsIdent("ADMIN")) g->Option = 1;
        else ErrMsg("Must be: with GRANT/ADMIN option");
        NextSymbol();
        if (Sy == syOPTION) NextSymbol();
    }
    if (IsIdent("GRANTED") || Sy == syAS) {  // GRANTED BY / AS grantor
        NextSymbol();
        if (Sy == syBY) NextSymbol();
        ReadName();
    }
    // The name reported is the first role for a grant of roles, and the object of ON otherwise.
    const std::string on = roleGrant ? (roles.empty() ? "" : roles.front()) : g->GntObjName;
    if (roleGrant && !roles.empty()) {
        // In a grant of roles there is no ON part. The role takes the place of the object, so both
        // sorts of grant are held in the same form.
        g->GntObjName = roles.front();
        g->GntObjType = dboRole;
    }
    if (understood && !g->User.empty()) {
        // Logged before AddGrant, which is given the owning pointer itself, so g need not hold the
        // grant afterwards.
        DoLogLine("Grant: " + g->Def());
        if (Objs) Objs->AddGrant(g);
    }
    // A privilege left out of a loaded script would be lost: the grant runs.
    EndStatement(stStatement, on, dboGrant, odbCreate, "", true, understood);
}

// Signals failure by an empty DdlKind and reports nothing itself: ReadGrant then treats the
// privilege as one it does not understand and lets the statement run as written.
void TIbParser::ReadDdlPrivilege(TGntData& g) {
    const unsigned char verb = Sy;
    NextSymbol();
    bool any = false;
    if (Sy == syANY) {
        any = true;
        NextSymbol();
    }
    std::string words;
    // Gathers the kind's words, as some kinds have more than one. A comma ends it too, which
    // ReadGrant then notices because TO does not follow.
    while (Sy != syTO && Sy != syComma && Sy != syTerm && Sy != syEOF) {
        words += (words.empty() ? "" : " ") + UpperCase(WordText());
        NextSymbol();
    }
    g.DdlKind = TGntData::DdlKindOf(words);
    // ALTER and DROP take ANY, except on the database, which is one object.
    const bool database = g.DdlKind == "DATABASE";
    // CREATE is refused with ANY or on the database. For ALTER and DROP exactly one of the two
    // must hold: ALTER ANY TABLE has any true and database false and passes, DROP DATABASE has the
    // reverse and passes, while ALTER TABLE (both false) and ALTER ANY DATABASE (both true) are
    // refused.
    if (verb == syCREATE ? any || database : any == database) g.DdlKind.clear();
    g.Privilege = {verb == syCREATE ? gntCreate : verb == syALTER ? gntAlterAny : gntDropAny};
}

// Works in stages: find the kind, read the name in its various forms, read the text, attach it to
// the object in the collection, and hand the statement on. An object that is not found is no
// error, as it may exist in the database alone.
void TIbParser::ReadCommentOn() {
    NextSymbol();
    if (Expect(syON)) NextSymbol();
    TDbObject kind = dboUnknown;
    std::string name, owner;
    TDbObj* target = nullptr;
    bool later = false;
    // Passes the kind word and both names, so Sy already stands behind the name. The plain kinds
    // just note their kind and are still on the kind word; that is why the code below passes it
    // for them and leaves out fields and parameters.
    auto qualified = [&](TDbObject k) {
        // table.column or procedure.parameter
        NextSymbol();
        owner = ReadName();
        if (Expect(syPeriod)) NextSymbol();
        name = ReadName();
        kind = k;
    };
    switch (Sy) {
        case syCOLUMN: qualified(dboField); break;
        case syPARAMETER: qualified(dboParam); break;
        case syDOMAIN: kind = dboDomain; break;
        case syEXCEPTION: kind = dboException; break;
        case syGENERATOR: kind = dboGenerator; break;
        case syINDEX: kind = dboIndex; break;
        case syPROCEDURE: kind = dboProcedure; break;
        case syROLE: kind = dboRole; break;
        case syTABLE: kind = dboTable; break;
        case syTRIGGER: kind = dboTrigger; break;
        case syVIEW: kind = dboView; break;
        case syDATABASE: kind = dboDatabase; break;
        case syFUNCTION: kind = dboFunction; break;
        case syEXTERNAL:
            NextSymbol();
            if (Expect(syFUNCTION)) kind = dboFunction;
            break;
        default:
            if (IsIdent("SEQUENCE")) kind = dboGenerator;
            else if (IsIdent("ROLE")) kind = dboRole;
            else if (IsIdent("COLLATION")) kind = dboCollation;
            else if (Sy == syCHARACTER || Sy == syFILTER ||
                     (Sy == syIdent && IsLaterKindWord(Ident)))
                later = true;
            break;
    }
    if (kind == dboUnknown && !later) {
        ErrMsg("Unknown Comment-statement");
        EndStatement(stStatement, "", dboUnknown, odbDescription, "", false, false);
        return;
    }
    // A package, or a routine of one (pkg.proc, pkg.proc.param): the package
    // keeps the comment.
    TPkgData* package = nullptr;
    std::string routine, param;
    bool function = false;
    if (later && IsIdent("PACKAGE")) {
        NextSymbol();
        // PACKAGE is among the later kind words, so it arrives with later set. Clearing the flag
        // makes the comment count as understood and lets it reach the package.
        name = ReadName();
        kind = dboPackage;
        later = false;
        package = Objs ? Objs->GetPackage(name) : nullptr;
    } else if (later) {
        // COMMENT ON CHARACTER SET, FILTER...: run as written.
        while (Sy != syIS && Sy != syTerm && Sy != syEOF) NextSymbol();
    } else if (kind != dboField && kind != dboParam) {
        NextSymbol();
        if (kind != dboDatabase) name = ReadName();
    }
    if (Sy == syPeriod && (kind == dboProcedure || kind == dboFunction || kind == dboParam)) {
        // PARAMETER reads "pkg.routine" as owner and name so far.
        NextSymbol();
        function = kind == dboFunction;
        if (kind == dboParam) {
            // Shifts the names by one level. PARAMETER p.r.x was read as owner p and name r; now r
            // becomes the routine, x the parameter and p the package's name, and the owner is
            // emptied because the package itself is the object reported.
            routine = name;
            param = ReadName();
            name = owner;
            owner.clear();
        } else {
            routine = ReadName();
        }
        package = Objs ? Objs->GetPackage(name) : nullptr;
        kind = dboPackage;
    }
    if (Sy == syPeriod) {
        // Nothing else of the kind takes a qualified name: run as written.
        later = true;
        while (Sy != syIS && Sy != syTerm && Sy != syEOF) NextSymbol();
    }
    if (Expect(syIS)) NextSymbol();
    std::string text;
    if (Sy == syString) {
        // For NULL the text stays empty, so COMMENT ON ... IS NULL clears the description of an
        // object that is found.
        text = StrVal;
        NextSymbol();
    } else if (Sy == syNULL) {
        NextSymbol();
    } else {
        ErrMsg("Invalid comment text");
    }
    if (package && routine.empty()) {
        package->Description = text;
    } else if (package) {
        // A parameter's routine is a function when the header says so.
        auto made = package->NewNote();
        // A comment on a routine or on its parameter becomes a note of the package, addressed by
        // these names, since the package does not hold its routines as objects that could carry a
        // description.
        made->Routine = routine;
        made->Param = param;
        // The statement says PROCEDURE or FUNCTION for a routine, but just PARAMETER for a
        // parameter, so the header is asked there. The next line needs this answer: a routine that
        // the header does not declare under that kind is private to the body.
        made->Function = param.empty() ? function : package->DeclaresRoutine(routine, true);
        made->Private = !package->DeclaresRoutine(routine, made->Function);
        made->Description = text;
        package->AddNote(std::move(made));
    }
    if (Objs && !later) {
        switch (kind) {
            case dboField:
                // Columns of tables and views share one form of the statement, so the owner is
                // looked up as a table first and then as a view.
                if (TTblData* t = Objs->GetTable(owner)) target = t->FindField(name);
                else if (TViwData* v = Objs->GetView(owner)) target = v->FindField(name);
                break;
            case dboParam:
                if (TPrcData* p = Objs->GetProcedure(owner)) {
                    // The statement does not tell input from output, so the inputs are searched
                    // first and then the outputs.
                    target = p->Params.Find(name);
                    if (!target) target = p->Returns.Find(name);
                } else if (auto* f = dynamic_cast<TFncData*>(Objs->GetFunction(owner))) {
                    target = f->Params.Find(name);
                }
                break;
            case dboDomain: target = Objs->GetDomain(name); break;
            case dboException: target = Objs->GetException(name); break;
            case dboGenerator: target = Objs->GetGenerator(name); break;
            case dboIndex: target = Objs->GetIndex(name); break;
            case dboProcedure: target = Objs->GetProcedure(name); break;
            case dboRole: target = Objs->GetRole(name); break;
            case dboTable: target = Objs->GetTable(name); break;
            case dboTrigger: target = Objs->GetTrigger(name); break;
            case dboView: target = Objs->GetView(name); break;
            case dboFunction: target = Objs->GetFunction(name); break;
            case dboCollation: target = Objs->Col.Find(name); break;
            default: break;
        }
        if (target) target->Description = text;
    }
    // Run as written: a description is part of what a script sets up.
    StatementDescription = text;
    EndStatement(stStatement, name, later ? dboUnknown : kind, odbDescription, owner, true, true);
    // Cleared once the event has run, so that the statements that follow do not carry this text.
    StatementDescription.clear();
}

// Reads the DESCRIBE form, where the object's name comes before its owner: DESCRIBE FIELD f TABLE
// t 'text'. Unlike COMMENT ON, it does not look the object up; the text travels to the event
// through StatementDescription, under the type stDescription.
void TIbParser::ReadDescribe() {
    NextSymbol();
    TDbObject kind = dboUnknown;
    std::string name, owner;
    if (IsIdent("FIELD")) {
        NextSymbol();
        name = ReadName();
        kind = dboField;
        if (Sy == syTABLE || Sy == syVIEW) NextSymbol();
        else ErrMsg("Unknown DESCRIBE statement.");
        owner = ReadName();
    } else {
        switch (Sy) {
            case syPARAMETER: kind = dboParam; break;
            case syDOMAIN: kind = dboDomain; break;
            case syEXCEPTION: kind = dboException; break;
            case syFUNCTION: kind = dboFunction; break;
            case syGENERATOR: kind = dboGenerator; break;
            case syINDEX: kind = dboIndex; break;
            case syPROCEDURE: kind = dboProcedure; break;
            case syROLE: kind = dboRole; break;
            case syTABLE: kind = dboTable; break;
            case syTRIGGER: kind = dboTrigger; break;
            case syVIEW: kind = dboView; break;
            default: break;
        }
        if (kind == dboUnknown) {
            ErrMsg("Unknown DESCRIBE statement.");
            EndStatement(stDescription, "", dboUnknown, odbDescription, "", false, false);
            return;
        }
        NextSymbol();
        name = ReadName();
        // The owner of a parameter is optional here. Without PROCEDURE the description is handed
        // on with an empty owner.
        if (kind == dboParam && (Sy == syPROCEDURE || IsIdent("PROCEDURE"))) {
            NextSymbol();
            owner = ReadName();
        }
    }
    std::string text;
    if (Expect(syString)) {
        text = StrVal;
        NextSymbol();
    }
    // Set just before EndStatement and cleared right after it, because the event has no argument
    // for the text and has to find it here while it runs.
    StatementDescription = text;
    EndStatement(stDescription, name, kind, odbDescription, owner, true, true);
    StatementDescription.clear();
}

}  // namespace dbc
