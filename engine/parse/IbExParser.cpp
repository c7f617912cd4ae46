// TIbExParser, body level: which text of an object is read and how, the
// declarations and statements of procedure and trigger bodies, and the
// messages that name the object whose body is being read.

#include "engine/core/TextHelpers.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/FldData.h"
#include "engine/kinds/FncData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PkgData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "engine/model/SourceMargins.h"
#include "engine/parse/IbParser.h"

namespace dbc {

namespace {

// Far deeper than any body a person writes, far shallower than the stack.
constexpr int kMaxDepth = 200;

// Compares exact upper case, so the name has to be upper-cased before it comes here.
bool IsNewOld(const std::string& name) { return name == "NEW" || name == "OLD"; }

}  // namespace

// Raises the depth for as long as the guard's reader is at work. Level 200 still passes and level
// 201 fails; the caller must test Ok() and return without reading when it fails.
TIbExParser::TDepthGuard::TDepthGuard(TIbExParser& p) : fP(p), fOk(++p.fDepth <= kMaxDepth) {
    if (fOk) return;
    if (!fP.fAbandoned) fP.ErrMsg("Text nested too deeply; the rest of it is not read.");
    // Set after the message, since ErrMsg is silent once the flag is up. SkipToEnd then makes the
    // current symbol syEOF, which ends the loops of all the readers still on the stack.
    fP.fAbandoned = true;
    fP.SkipToEnd();
}

TIbExParser::TIbExParser(TStructureExtractor* aExtractor) : TIbParser(aExtractor) {}

void TIbExParser::ErrMsg(const std::string& Msg) {
    // Once a text is abandoned, the readers still on the stack would each
    // report the symbol they miss; the one reason is enough.
    if (fAbandoned) return;
    // No object is being read, as inside EXECUTE BLOCK or in the script itself, so there is no
    // name to put in front.
    if (!ParsedObj) {
        TIbParser::ErrMsg(Msg);
        return;
    }
    std::string prefix;
    if (dynamic_cast<TPrcData*>(ParsedObj)) prefix = "Procedure " + ParsedObj->ObjName + ": ";
    else if (dynamic_cast<TFncData*>(ParsedObj)) prefix = "Function " + ParsedObj->ObjName + ": ";
    else if (dynamic_cast<TTrgData*>(ParsedObj)) prefix = "Trigger " + ParsedObj->ObjName + ": ";
    else if (dynamic_cast<TViwData*>(ParsedObj)) prefix = "View " + ParsedObj->ObjName + ": ";
    else if (dynamic_cast<TIdxData*>(ParsedObj)) prefix = "Index " + ParsedObj->ObjName + ": ";
    else if (dynamic_cast<TCtrData*>(ParsedObj)) prefix = "Check-constraint " + ParsedObj->ObjName + ": ";
    else if (ParsedObj->IsComputed()) prefix = "Field " + ParsedObj->OwnerName() + "/" + ParsedObj->ObjName + ": ";
    else prefix = ParsedObj->ObjName + ": ";
    const std::string text = prefix + Msg;
    if (!MsgManager()->IsErr()) DoError(text + GetScriptInfo());
    // Without a script file, a file position would mean nothing; the message is attached to the
    // object instead, with the position inside its own text.
    if (!ScriptFileName.empty()) MsgManager()->AddScriptMsg(text, ScriptFileName, PosX(), PosY(), mt_Err);
    else MsgManager()->AddObjMsg(text, ParsedObj, PosX(), PosY(), mt_Err);
    ++fErrorCount;
}

// --- Which text, and how it is read ---------------------------------------

void TIbExParser::ParseObjBody(TDbObj* aObj) {
    if (!aObj) {
        ErrMsg("Expression / body parsing not implemented.");
        return;
    }
    std::string text;
    auto* domain = dynamic_cast<TDmnData*>(aObj);
    if (domain) {
        text = domain->Data().CheckDef;
    } else if (auto* c = dynamic_cast<TCtrData*>(aObj)) {
        // Other kinds of constraint hold no expression to read, so they are left without a
        // message.
        if (c->ctType() != ctCheck) return;
        text = c->Body;
    } else if (dynamic_cast<TPrcData*>(aObj) || dynamic_cast<TFncData*>(aObj) || dynamic_cast<TTrgData*>(aObj) ||
               dynamic_cast<TViwData*>(aObj) ||
               dynamic_cast<TIdxData*>(aObj) || dynamic_cast<TFldData*>(aObj)) {
        text = aObj->Body;
    } else if (auto* pkg = dynamic_cast<TPkgData*>(aObj)) {
        // The header and the body of a package are two objects with a text each; this branch reads
        // the header only.
        text = pkg->Header;
    } else if (dynamic_cast<TPkgBodyData*>(aObj)) {
        text = aObj->Body;
    } else {
        ErrMsg("Body parsing for DB-Obj: (" + aObj->ClassName() + ") not implemented.");
        return;
    }
    // One text read from its start. NextSymbol must come before ParseObjTxt, which expects the
    // first symbol to be current already.
    auto parse = [&](const std::string& t) {
        SetTerm("^");  // ";" inside a body is an ordinary symbol
        LoadText(t);
        NextSymbol();
        ParseObjTxt(aObj);
    };
    // A blank text is passed over, because ParseObjTxt would report its missing BEGIN or
    // expression as an error.
    if (!Trim(text).empty()) parse(text);
    // A domain can have two texts, its check and its default. They are read separately, each with
    // the state reset by ParseObjTxt.
    if (domain && !Trim(domain->Data().FDefValue).empty()) parse(domain->Data().FDefValue);
}

// Entered with the first symbol of the text current. All the state that belongs to one body is
// reset here, so bodies can be read one after another with the same parser.
void TIbExParser::ParseObjTxt(TDbObj* aObj) {
    LocalVariables.clear();
    fLinkedInBody.clear();
    ParsedObj = aObj;
    // Each body answers for its own errors: an error in an earlier body must
    // not cost this one the second pass of its queries, and with it the links
    // to the columns it reads.
    fBodyErrorStart = fErrorCount;
    fAbandoned = false;
    fDepth = 0;
    fCollecting = 0;
    // The number of contexts open on entry. After an error a reader may leave some of its own
    // behind; they are popped down to this number at the end, and those of an enclosing reader are
    // kept.
    const int contexts = SelectCtxSize();
    if (dynamic_cast<TTrgData*>(aObj)) {
        // The stored text may begin with AS or directly with the declarations; both are accepted.
        if (Sy == syAS) NextSymbol();
        ReadDeclarations();
        ReadBlock();
    } else if (dynamic_cast<TPrcData*>(aObj)) {
        if (Sy == syAS) NextSymbol();
        ReadDeclarations();
        ReadBlock();
    } else if (auto* fn = dynamic_cast<TFncData*>(aObj)) {
        // The server records what the arguments' and the result's types name.
        for (auto& p : fn->Params) LinkDataType(*p.Obj);
        LinkDataType(fn->RtnFld());
        if (Sy == syAS) NextSymbol();
        ReadDeclarations();
        ReadBlock();
    } else if (dynamic_cast<TViwData*>(aObj)) {
        ReadQuery();
    } else if (dynamic_cast<TPkgData*>(aObj) || dynamic_cast<TPkgBodyData*>(aObj)) {
        ReadPackageText();
    } else if (dynamic_cast<TDmnData*>(aObj)) {
        // Up only while the domain's condition is read, so that the expression readers can tell it
        // from a condition over a table's columns.
        fDomainBody = true;
        ReadCondition();
        fDomainBody = false;
    } else if (aObj) {
        // A computed column, an expression index or a check: the expression
        // reads the columns of the object's own table.
        std::string table;
        if (auto* idx = dynamic_cast<TIdxData*>(aObj)) table = idx->TblName;
        else if (auto* c = dynamic_cast<TCtrData*>(aObj)) table = c->TblName;
        else table = aObj->OwnerName();
        TSelectContext& ctx = PushContext();
        AddContextTable(ctx, table, "");
        // There is no FROM clause to wait for: the table is entered before the expression is read,
        // so its columns can be resolved at once.
        ctx.SecondPass = true;
        // If the parenthesis is missing it is reported, yet the expression is still read for its
        // links.
        if (Expect(syLParen)) {
            NextSymbol();
            ReadCondition();
            if (Expect(syRParen)) NextSymbol();
        } else {
            ReadCondition();
        }
        PopContext();
    }
    while (SelectCtxSize() > contexts) PopContext();
    // Cleared rather than restored, so a caller that is itself reading an object must save
    // ParsedObj and put it back, as ReadBody does.
    ParsedObj = nullptr;
    LocalVariables.clear();
}

void TIbExParser::ParseAllBodies() {
    if (!Objs) return;
    for (TObjList* list : {&Objs->Dmn, &Objs->Prc, &Objs->Trg, &Objs->Viw, &Objs->Idx})
        for (auto& e : *list) ParseObjBody(e.Obj.get());
    // External functions share the list and have no body.
    for (auto& e : Objs->Udf)
        if (dynamic_cast<TFncData*>(e.Obj.get())) ParseObjBody(e.Obj.get());
    for (auto& e : Objs->Pkg) {
        auto* pkg = static_cast<TPkgData*>(e.Obj.get());
        ParseObjBody(pkg);
        // A package may have only a header, so the body is read only when there is one.
        if (TPkgBodyData* body = pkg->BodyObj()) ParseObjBody(body);
    }
    for (auto& e : Objs->Tbl) {
        TDbObj* t = e.Obj.get();
        // Of a table's fields, those with a text of their own are read; an ordinary column has an
        // empty Body and no expression.
        for (int i = 0; i < t->FieldCount(); ++i)
            if (TDbObj* f = t->FieldAt(i); f && !f->Body.empty()) ParseObjBody(f);
    }
    for (auto& e : Objs->Ctr) {
        auto* c = static_cast<TCtrData*>(e.Obj.get());
        if (c->ctType() == ctCheck && !c->Body.empty()) ParseObjBody(c);
    }
}

// Reads a body in the middle of a script and leaves its text in obj. Without a start position, the
// text begins at the current symbol.
void TIbExParser::ReadBody(TDbObj* obj, int start) {
    if (start <= 0) start = SyBegPos;
    const std::string term = TermStr();
    // Done before the next symbol is read: under the terminator ";" the first semicolon inside the
    // body would end the statement. A script that has set another terminator keeps it.
    if (term == ";") SetTerm("^");
    // A field is already standing on its expression; for the other kinds the current symbol still
    // belongs to what precedes the body.
    if (!dynamic_cast<TFldData*>(obj)) NextSymbol();
    TDbObj* outer = ParsedObj;
    ParseObjTxt(obj);
    ParsedObj = outer;
    SetTerm(term);
    if (obj) obj->Body = TextFrom(start);
    // What the script sends after AS is what the server stores.
    if (TSourceMargins* m = obj ? obj->SourceMargins() : nullptr) m->Take(SubText(start, SyBegPos - start));
    // The semicolon behind the body was scanned while "^" was the terminator and so came as an
    // ordinary symbol. With ";" back in force it is turned into the terminator that the script
    // reader looks for.
    if (Sy == sySemicolon && term == ";") Sy = syTerm;
}

// A default in parentheses is an expression and goes through ReadCondition, so that what it uses
// is linked; other defaults are left to the base reader. The returned text begins at the opening
// parenthesis.
std::string TIbExParser::ReadDefault(TDbObj* obj) {
    if (Sy != syLParen) return TIbParser::ReadDefault(obj);
    const int start = SyBegPos;
    NextSymbol();
    ReadCondition();
    if (Expect(syRParen)) NextSymbol();
    return TextFrom(start);
}

std::string TIbExParser::ReadParenExpr(TDbObj* /*obj*/) {
    const int start = SyBegPos;
    NextSymbol();
    // Saved and put back, because this can be called while another expression is being read. In
    // between, fDomainBody follows whether the script is defining a domain.
    const bool domain = fDomainBody;
    fDomainBody = fReadingDomain;
    ReadCondition();
    fDomainBody = domain;
    if (Expect(syRParen)) NextSymbol();
    return TextFrom(start);
}

// --- Declarations and blocks ----------------------------------------------

void TIbExParser::LinkDataType(const TFldData& t) {
    // Built-in types name no other object, so there is nothing to link. A type taken from a column
    // links to that column's relation, if it is found; otherwise the domain's name is linked.
    if (t.FieldType != iftDomain) return;
    if (!t.Extras().TypeOfTbl.empty()) {
        if (TDbObj* o = FindRelation(t.Extras().TypeOfTbl)) LinkDependObj(ParsedObj, o, t.Extras().TypeOfFld);
    } else if (!t.DomainName.empty()) {
        LinkDepend(ParsedObj, t.DomainName, TDbObjectSet{dboDomain});
    }
}

// Entered on the period after the package's name. For PKG.PROC the link goes to PKG as a whole,
// and the routine's name is only stepped over.
void TIbExParser::ReadPackagedName(const std::string& package) {
    LinkDepend(ParsedObj, package, TDbObjectSet{dboPackage});
    NextSymbol();
    if (IsName()) NextSymbol();
    else Expect(syIdent);
}

void TIbExParser::ReadPackageText() {
    // The header declares, the body implements: BEGIN, then routines, each
    // ending in ";" (a declaration) or in its own AS ... END, then END.
    if (Sy == syAS) NextSymbol();
    if (Expect(syBEGIN)) NextSymbol();
    // Both the end of the text and the abandoned state must end the loop, since an unfinished
    // package never reaches its END.
    while (Sy != syEND && Sy != syEOF && !fAbandoned) {
        if (Sy != syPROCEDURE && Sy != syFUNCTION) {
            ErrMsg("PROCEDURE or FUNCTION expected, but " + SymbolName(Sy) + " found.");
            // Resumes at the next routine or at END. A semicolon is stepped over, or the loop
            // would meet the same symbol again and never advance.
            SkipToSymbol({sySemicolon, syPROCEDURE, syFUNCTION, syEND});
            if (Sy == sySemicolon) NextSymbol();
            continue;
        }
        const bool function = Sy == syFUNCTION;
        NextSymbol();
        if (IsName()) NextSymbol();
        else Expect(syIdent);
        // The server records what the parameters' types name.
        TNamedList<TFldData> params{false, true};
        if (Sy == syLParen) ReadParams(nullptr, params, ioIn, {});
        if (Sy == syRETURNS) {
            NextSymbol();
            if (function) {
                TFldData result(Objs);
                ReadDataType(result, false);
                LinkDataType(result);
            } else {
                // The output parameters go into the same list as the input ones, so the single
                // loop below links the types of both.
                ReadParams(nullptr, params, ioOut, {});
            }
        }
        for (auto& p : params) LinkDataType(*p.Obj);
        if (IsIdent("DETERMINISTIC")) NextSymbol();
        if (Sy == syAS) {
            NextSymbol();
            // Each routine has its own variables; those of the routine before must not hide column
            // names in this one.
            LocalVariables.clear();
            ReadDeclarations();
            ReadBlock();
        } else if (Sy == syEXTERNAL) {
            // A routine of an external engine: the server reads the rest.
            SkipToSymbol({sySemicolon, syEND});
        }
        // Optional here: a declaration ends in ";", while a routine with a body may end in its END
        // alone.
        if (Sy == sySemicolon) NextSymbol();
    }
    if (Expect(syEND)) NextSymbol();
}

// Reads any number of declarations and stops at the first symbol that is not DECLARE. The word
// VARIABLE may be left out. Variables and cursors are told apart after the name, by the word
// CURSOR.
void TIbExParser::ReadDeclarations() {
    while (Sy == syDECLARE) {
        NextSymbol();
        if (Sy == syVARIABLE) NextSymbol();
        if (IsName()) {
            const std::string name = NameText();
            // Entered before the rest is read, in upper case so that later lookups do not depend
            // on how it was written. Cursor names share the set with the variables.
            LocalVariables.insert(UpperCase(name));
            NextSymbol();
            if (IsIdent("SCROLL")) NextSymbol();
            if (Sy == syCURSOR) {
                NextSymbol();
                if (Expect(syFOR)) NextSymbol();
                if (Expect(syLParen)) NextSymbol();
                // A cursor's query goes through the same reader as any SELECT, so the tables and
                // columns it reads count as used by the body.
                ReadQuery();
                if (Expect(syRParen)) NextSymbol();
            } else {
                TempVar = std::make_unique<TFldData>(Objs);
                TempVar->ObjName = name;
                ReadDataType(*TempVar, false);
                LinkDataType(*TempVar);
                // The initial value may follow "=" or DEFAULT and may be a full expression, hence
                // ReadCondition.
                if (Sy == syEqual || Sy == syDEFAULT) {
                    NextSymbol();
                    ReadCondition();
                }
            }
        } else {
            Expect(syIdent);
        }
        // If the semicolon is missing, Expect reports it and reading goes on at the next
        // semicolon, BEGIN or DECLARE, so one bad declaration does not cost the ones after it.
        if (Sy == sySemicolon) NextSymbol();
        else if (Expect(sySemicolon)) NextSymbol();
        else SkipToSymbol({sySemicolon, syBEGIN, syDECLARE});
        if (Sy == sySemicolon) NextSymbol();
    }
}

void TIbExParser::ReadBlock() {
    if (Expect(syBEGIN)) NextSymbol();
    while (Sy != syEND && Sy != syEOF) {
        // Guards against a statement that consumes nothing: if the symbol still begins at the same
        // index, it is stepped over, or the loop would never end.
        const int before = SyBegPos;
        ReadStatement();
        if (SyBegPos == before && Sy != syEND && Sy != syEOF) NextSymbol();
    }
    if (Expect(syEND)) NextSymbol();
}

// --- Statements -----------------------------------------------------------

void TIbExParser::ReadStatement() {
    // Statements nest through BEGIN, IF, WHILE, FOR and WHEN, and each level is one more call on
    // the stack. When the limit is passed nothing is read, as the scanner already stands at the
    // end.
    TDepthGuard guard(*this);
    if (!guard.Ok()) return;
    // A case that breaks goes on to the optional semicolon at the bottom. IF, IN, WHILE and WHEN
    // return instead, since the statement nested in them has already taken its own. A label
    // returns so that the caller's loop reads the labelled statement next.
    switch (Sy) {
        case syIdent: {
            // These words can arrive as plain identifiers as well as with symbols of their own.
            // The symbol after the word decides: "OPEN C" concerns a cursor, "OPEN = 1" sets a
            // variable named OPEN.
            if (IsWord(syOPEN) || IsWord(syCLOSE) || IsWord(syFETCH)) {
                const bool fetch = IsWord(syFETCH);
                const std::string name = NameText();
                NextSymbol();
                if (IsName()) {  // a cursor statement, not an assignment to a variable of that name
                    ReadCursorStatement(fetch);
                    break;
                }
                ReadAssignment(name);
                break;
            }
            if (IsIdent("BREAK") || IsIdent("LEAVE") || IsIdent("CONTINUE")) {
                NextSymbol();
                // LEAVE and CONTINUE may name the label of the loop they refer to.
                if (Sy == syIdent) NextSymbol();
                break;
            }
            if (IsIdent("RETURN")) {
                NextSymbol();
                ReadCondition();
                break;
            }
            // The name is copied before stepping on, since the next symbol overwrites Ident, and
            // only that symbol tells a label (":"), a call ("(") and an assignment apart.
            const std::string name = NameText();
            NextSymbol();
            if (Sy == syColon) {  // a label; its statement follows
                NextSymbol();
                return;
            }
            if (Sy == syLParen) {  // an external function called as a statement
                LinkDepend(ParsedObj, name, TDbObjectSet{dboFunction});
                ReadArgs();
                break;
            }
            ReadAssignment(name);
            break;
        }
        case syBEGIN: ReadBlock(); break;
        case syDECLARE: ReadDeclarations(); break;
        case syALTER:
            NextSymbol();
            if (IsIdent("SEQUENCE")) {
                NextSymbol();
                // A sequence is linked under the generator kind, the same as in SET GENERATOR.
                LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboGenerator});
                NextSymbol();
                if (IsIdent("RESTART")) NextSymbol();
                if (Sy == syWITH) {
                    NextSymbol();
                    ReadExpr();
                }
            } else {
                ErrMsg("Unknown ALTER-statement");
            }
            break;
        case syDELETE: ReadDelete(); break;
        case syEXCEPTION:
            NextSymbol();
            // A bare EXCEPTION, which raises the current one again, has no name and is accepted
            // without a link.
            if (IsName()) {
                LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboException});
                NextSymbol();
                if (IsWord(syUSING)) {
                    NextSymbol();
                    // After the name comes nothing, a USING list or a message expression. The end
                    // symbols are tested first so that "EXCEPTION E;" is not read as having a
                    // message.
                    if (Sy == syLParen) ReadArgs();
                } else if (Sy != sySemicolon && Sy != syEND && Sy != syEOF && Sy != syTerm) {
                    ReadExpr();
                }
            }
            break;
        case syEXECUTE: ReadExecute(); break;
        case syEXIT:
        case sySUSPEND: NextSymbol(); break;
        case syFOR: ReadFor(); break;
        case syIF:
            NextSymbol();
            if (Expect(syLParen)) NextSymbol();
            ReadCondition();
            if (Expect(syRParen)) NextSymbol();
            if (Expect(syTHEN)) NextSymbol();
            ReadStatement();
            // A semicolon still standing after the first branch would hide the ELSE behind it.
            if (Sy == sySemicolon) NextSymbol();
            // The THEN branch has been read completely by now, so an IF inside it has already
            // taken the nearest ELSE; this one belongs to the outer IF.
            if (Sy == syELSE) {
                NextSymbol();
                ReadStatement();
            }
            return;
        case syIN:
            NextSymbol();
            if (IsIdent("AUTONOMOUS")) NextSymbol();
            else ErrMsg("AUTONOMOUS expected, but " + SymbolName(Sy) + " found.");
            if (IsIdent("TRANSACTION")) NextSymbol();
            else ErrMsg("TRANSACTION expected, but " + SymbolName(Sy) + " found.");
            if (Expect(syDO)) NextSymbol();
            ReadStatement();
            return;
        case syINSERT: ReadInsert(); break;
        case syMERGE: ReadMerge(); break;
        case syPOST_EVENT:
            NextSymbol();
            ReadExpr();
            break;
        case sySELECT:
        case syWITH:
            ReadQuery();
            // ReadQuery stops before INTO, because the targets are variables and not part of the
            // query.
            if (Sy == syINTO) {
                NextSymbol();
                ReadTargets();
            }
            break;
        case sySET: ReadSet(); break;
        case syUPDATE:
            NextSymbol();
            if (Sy == syOR) {
                NextSymbol();
                // ReadInsert steps over the word INSERT itself, whereas ReadUpdate expects to
                // stand on the table's name; hence the extra step in one branch only.
                if (Expect(syINSERT)) ReadInsert();
            } else {
                ReadUpdate();
            }
            break;
        case syWHEN: ReadWhen(); return;
        case syWHILE:
            NextSymbol();
            if (Expect(syLParen)) NextSymbol();
            ReadCondition();
            if (Expect(syRParen)) NextSymbol();
            if (Expect(syDO)) NextSymbol();
            ReadStatement();
            return;
        case syFETCH:
        case syOPEN:
        case syCLOSE: {
            // Noted before stepping on, as Sy changes with the next symbol.
            const bool fetch = Sy == syFETCH;
            NextSymbol();
            ReadCursorStatement(fetch);
            break;
        }
        case sySemicolon: break;
        default:
            // A reserved word that is allowed as a name can be a variable, so it is tried as an
            // assignment before the statement is called invalid.
            if (IsName()) {
                const std::string name = NameText();
                NextSymbol();
                ReadAssignment(name);
            } else {
                ErrMsg("Invalid statement (" + SymbolName(Sy) + ")");
                // Steps over the offending symbol, so that the next statement does not start on it
                // again.
                NextSymbol();
            }
            break;
    }
    if (Sy == sySemicolon) NextSymbol();
}

// Standing on the cursor's name after OPEN, CLOSE or FETCH.
void TIbExParser::ReadCursorStatement(bool fetch) {
    if (IsName()) NextSymbol();
    // Only FETCH delivers values, so an INTO after OPEN or CLOSE is left unread. The cursor's name
    // itself makes no link.
    if (fetch && Sy == syINTO) {
        NextSymbol();
        ReadTargets();
    }
}

// Entered with the name already read and the scanner on the symbol after it, because ReadStatement
// had to look that far to know this is an assignment.
void TIbExParser::ReadAssignment(const std::string& name) {
    if (Sy == syPeriod) {
        NextSymbol();
        // The scanner upper-cases identifiers but leaves reserved words as written, so a column
        // named by a reserved word is upper-cased here.
        const std::string col = Sy == syIdent ? Ident : UpperCase(Ident);
        if (IsNewOld(name)) {
            // NEW and OLD stand for a row of the trigger's table: NEW.TOTAL in a trigger on SALES
            // links the trigger to SALES.TOTAL. In any other object they are an error. With no
            // current object, as in EXECUTE BLOCK, there is neither link nor message.
            if (!dynamic_cast<TTrgData*>(ParsedObj) && ParsedObj)
                ErrMsg("NEW./OLD. context variable is not into trigger body.");
            else if (ParsedObj) LinkDependObj(ParsedObj, ParsedObj->OwnerObj(), col);
        } else {
            ResolveField(ParsedObj, name, col);
        }
        NextSymbol();
    } else if (InnerContext()) {
        ResolveField(ParsedObj, "", name);
    }
    if (Sy == syLBracket) SkipSubscript();
    if (Sy == syEqual) {
        NextSymbol();
        ReadCondition();
    } else {
        ErrMsg("Invalid statement (? assignment)");
        // Stops on the semicolon or END without taking it, so ReadStatement or ReadBlock finishes
        // normally after the error.
        SkipToSymbol({sySemicolon, syEND});
    }
}

void TIbExParser::ReadTargets() {
    for (;;) {
        // The colon before a variable is optional, so ":A, B" is read as two targets.
        if (Sy == syColon) NextSymbol();
        if (!IsName()) {
            Expect(syIdent);
            break;
        }
        const std::string name = NameText();
        NextSymbol();
        if (Sy == syPeriod) {
            NextSymbol();
            const std::string col = Sy == syIdent ? Ident : UpperCase(Ident);
            // Unlike ReadAssignment, this does not report NEW or OLD outside a trigger; the name
            // then goes to ResolveField like any other qualifier.
            if (IsNewOld(name) && dynamic_cast<TTrgData*>(ParsedObj))
                LinkDependObj(ParsedObj, ParsedObj->OwnerObj(), col);
            else ResolveField(ParsedObj, name, col);
            NextSymbol();
        } else {
            ResolveField(ParsedObj, "", name);
        }
        if (Sy == syLBracket) SkipSubscript();
        if (Sy != syComma) break;
        NextSymbol();
    }
    // A FOR loop may name its cursor behind the targets, as in "INTO :A AS CURSOR C". It is read
    // here because it follows the last target directly.
    if (Sy == syAS) {
        NextSymbol();
        if (Sy == syCURSOR) NextSymbol();
        if (IsName()) NextSymbol();
    }
}

void TIbExParser::ReadExecute() {
    NextSymbol();
    if (Sy == syPROCEDURE) {
        NextSymbol();
        if (IsName()) {
            const std::string name = NameText();
            NextSymbol();
            // A period means the procedure belongs to a package, and then the package is what gets
            // linked.
            if (Sy == syPeriod) ReadPackagedName(name);
            else LinkDepend(ParsedObj, name, TDbObjectSet{dboProcedure});
        } else {
            Expect(syIdent);
        }
        // Arguments may stand with or without parentheses. In the second form the end symbols are
        // tested first, so that "EXECUTE PROCEDURE P;" does not try to read an expression from the
        // semicolon.
        if (Sy == syLParen) ReadArgs();
        else if (Sy != syRETURNING_VALUES && Sy != sySemicolon && Sy != syEND && Sy != syEOF && Sy != syTerm)
            for (;;) {
                ReadCondition();
                if (Sy != syComma) break;
                NextSymbol();
            }
        if (Sy == syRETURNING_VALUES) {
            NextSymbol();
            // Remembered, so that a closing parenthesis is demanded only if one was opened.
            const bool paren = Sy == syLParen;
            if (paren) NextSymbol();
            ReadTargets();
            if (paren && Expect(syRParen)) NextSymbol();
        }
    } else if (IsIdent("STATEMENT")) {
        ReadExecuteStatement();
        // Read here and not in ReadExecuteStatement, since ReadFor calls that method too and
        // handles INTO itself.
        if (Sy == syINTO) {
            NextSymbol();
            ReadTargets();
        }
    } else if (IsIdent("BLOCK")) {
        ReadExecuteBlock();
    } else {
        ErrMsg("Must be: PROCEDURE / STATEMENT.");
    }
}

// Reads the index expressions instead of jumping to the bracket, so that names used in them are
// still resolved. Several dimensions or bounds, as in "[1:3, I]", are separated by commas and
// colons.
void TIbExParser::SkipSubscript() {
    NextSymbol();
    while (Sy != syRBracket && Sy != syEOF) {
        // If the expression reader did not move, the symbol is stepped over to keep the loop
        // going. If it moved but stopped on something unexpected, the loop ends and the missing
        // bracket is reported.
        const int before = SyBegPos;
        ReadExpr();
        if (Sy == syColon || Sy == syComma) NextSymbol();
        else if (SyBegPos == before) NextSymbol();
        else if (Sy != syRBracket) break;
    }
    if (Expect(syRBracket)) NextSymbol();
}

void TIbExParser::ReadExecuteStatement() {
    NextSymbol();
    // The statement to run is an expression whose value exists only at run time. What is linked is
    // what the expression itself uses, not what the resulting statement would touch.
    ReadExpr();
    // The parameter list is passed over as a group, without resolving the names in it.
    if (Sy == syLParen) SkipParenGroup();
    // The clauses are accepted in any order and any number; the first symbol that starts none of
    // them ends the loop and stays current for the caller.
    for (;;) {
        if (Sy == syWITH) {
            NextSymbol();
            if (IsIdent("AUTONOMOUS") || IsIdent("COMMON")) {
                NextSymbol();
                if (IsIdent("TRANSACTION")) NextSymbol();
            } else if (IsIdent("CALLER")) {
                NextSymbol();
                if (Sy == syPRIVILEGES) NextSymbol();
            }
        } else if (Sy == syAS) {
            NextSymbol();
            if (Sy == syUSER) NextSymbol();
            ReadExpr();
        } else if (Sy == syPASSWORD || Sy == syROLE) {
            NextSymbol();
            ReadExpr();
        } else if (Sy == syON) {
            NextSymbol();
            if (Sy == syEXTERNAL) NextSymbol();
            if (IsIdent("DATA")) {
                NextSymbol();
                if (IsIdent("SOURCE")) NextSymbol();
            }
            ReadExpr();
        } else {
            break;
        }
    }
}

void TIbExParser::ReadExecuteBlock() {
    // Read as an object of its own: what it uses is not the enclosing body's,
    // and its declarations end with it.
    TDbObj* outer = ParsedObj;
    // A copy, because ReadDeclarations adds the block's own variables to the same set; putting it
    // back at the end removes them again.
    auto variables = LocalVariables;
    // While this is null, errors are recorded without an object's name. It must be set back after
    // ReadBlock, or the rest of the enclosing body would lose its links.
    ParsedObj = nullptr;
    NextSymbol();
    if (Sy == syLParen) SkipParenGroup();
    if (Sy == syRETURNS) {
        NextSymbol();
        if (Sy == syLParen) SkipParenGroup();
    }
    if (Expect(syAS)) NextSymbol();
    ReadDeclarations();
    ReadBlock();
    ParsedObj = outer;
    LocalVariables = std::move(variables);
}

// Reads the source of the rows, then the targets, then the loop's statement. After a wrong source
// the reader still looks for INTO and DO, so the statement in the loop is read if they follow.
void TIbExParser::ReadFor() {
    NextSymbol();
    if (Sy == sySELECT || Sy == syWITH) {
        ReadQuery();
    } else if (Sy == syEXECUTE) {
        NextSymbol();
        if (IsIdent("STATEMENT")) ReadExecuteStatement();
        else ErrMsg("Must be: SELECT / EXECUTE / WITH");
    } else {
        ErrMsg("Must be: SELECT / EXECUTE / WITH");
    }
    if (Sy == syINTO) {
        NextSymbol();
        ReadTargets();
    }
    if (Expect(syDO)) NextSymbol();
    ReadStatement();
}

// Entered on the table's name. With pushScope the table becomes a context in which its columns
// resolve, and the caller must close it with PopContext; without it the result is null and nothing
// needs closing.
TSelectContext* TIbExParser::ReadDmlTarget(bool pushScope) {
    std::string name;
    if (IsName()) {
        name = NameText();
        LinkDepend(ParsedObj, name, TDbObjectSet{dboTable, dboView});
        NextSymbol();
    } else {
        Expect(syIdent);
    }
    std::string alias;
    if (Sy == syAS) NextSymbol();
    // These words are not reserved in every setting and could pass for an alias: in "DELETE FROM T
    // RETURNING A" the table would be called RETURNING and the clause lost.
    if (AtAlias() && !IsIdent("MATCHING") && !IsIdent("RETURNING") && !IsIdent("DEFAULT")) {
        alias = NameText();
        NextSymbol();
    }
    if (!pushScope) return nullptr;
    TSelectContext& ctx = PushContext();
    AddContextTable(ctx, name, alias);
    ctx.SecondPass = true;
    return &ctx;
}

TDbObj* TIbExParser::DmlTargetObj(const std::string& name) const {
    // Tables are searched before views. The result is null for an empty or unknown name, for
    // example after a syntax error, and the callers go on reading with it.
    if (!Objs || name.empty()) return nullptr;
    if (TDbObj* t = Objs->GetTable(name)) return t;
    return Objs->GetView(name);
}

void TIbExParser::ReadColumnList(TDbObj* target) {
    // With no parenthesis nothing is consumed; the message is enough and the caller continues from
    // the same symbol.
    if (!Expect(syLParen)) return;
    NextSymbol();
    while (Sy != syRParen && Sy != syEOF) {
        std::string col = NameText();
        NextSymbol();
        // In "T.A" the first name read was the qualifier; it is replaced, so that column A is what
        // gets linked.
        if (Sy == syPeriod) {  // qualified by the target's name or alias
            NextSymbol();
            col = Sy == syIdent ? Ident : UpperCase(Ident);
            NextSymbol();
        }
        LinkDependObj(ParsedObj, target, col);
        if (Sy != syComma) break;
        NextSymbol();
    }
    if (Expect(syRParen)) NextSymbol();
}

void TIbExParser::ReadSetList(TDbObj* target) {
    // One round for each "column = value". In "A = B, C = 1" the comma after the first value
    // starts the second round; any other symbol ends the list and is left for the caller.
    for (;;) {
        if (!IsName()) {
            Expect(syIdent);
            return;
        }
        std::string col = NameText();
        NextSymbol();
        if (Sy == syPeriod) {
            NextSymbol();
            col = Sy == syIdent ? Ident : UpperCase(Ident);
            NextSymbol();
        }
        // The column is linked to the target directly, not looked up in the context, so a source
        // table with a column of the same name cannot take its place.
        LinkDependObj(ParsedObj, target, col);
        if (Expect(syEqual)) NextSymbol();
        ReadCondition();
        if (Sy != syComma) return;
        NextSymbol();
    }
}

void TIbExParser::ReadReturning(TDbObj* target, const std::string& table) {
    NextSymbol();
    // A context of its own with the target table and no alias, so that the method works after
    // INSERT too, where ReadDmlTarget opened none.
    TSelectContext& ctx = PushContext();
    AddContextTable(ctx, table, "");
    ctx.SecondPass = true;
    (void)target;
    ReadExprList(false);
    // Closed before INTO, because it serves the returned expressions only.
    PopContext();
    if (Sy == syINTO) {
        NextSymbol();
        ReadTargets();
    }
}

void TIbExParser::ReadInsert() {
    NextSymbol();
    if (Expect(syINTO)) NextSymbol();
    // Taken before ReadDmlTarget steps past the name; it is needed again for the target object and
    // for RETURNING.
    const std::string table = IsName() ? NameText() : std::string();
    // No context: the values of an INSERT cannot refer to columns of the row being made.
    ReadDmlTarget(false);
    TDbObj* target = DmlTargetObj(table);
    if (Sy == syLParen) ReadColumnList(target);
    if (Sy == syVALUES) {
        NextSymbol();
        ReadParenQueryOrList();
    } else if (Sy == sySELECT || Sy == syWITH) {
        ReadQuery();
    } else if (Sy == syDEFAULT) {
        NextSymbol();
        if (Sy == syVALUES) NextSymbol();
    }
    // Belongs to UPDATE OR INSERT, which ends up here as well. Its columns are the target's, hence
    // the same reader as for the column list.
    if (IsIdent("MATCHING")) {
        NextSymbol();
        ReadColumnList(target);
    }
    if (IsIdent("RETURNING")) ReadReturning(target, table);
}

void TIbExParser::ReadWhereTail(TDbObj* target, const std::string& table) {
    if (Sy == syWHERE) {
        NextSymbol();
        // WHERE CURRENT OF names a cursor and not a condition; reading it as an expression would
        // look for a column called CURRENT.
        if (Sy == syCURRENT) {
            NextSymbol();
            if (Expect(syOF)) NextSymbol();
            if (IsName()) NextSymbol();
        } else {
            ReadCondition();
        }
    }
    // The clauses are tried in the order they are written in, and each may be missing. The
    // caller's context is still open, so unqualified names in them resolve to the target's
    // columns.
    if (Sy == syPLAN) ReadPlan();
    ReadOrderAndRows();
    if (IsIdent("RETURNING")) ReadReturning(target, table);
}

void TIbExParser::ReadUpdate() {
    const std::string table = IsName() ? NameText() : std::string();
    // The context is opened before SET and closed only after the tail, as the assigned values and
    // the WHERE condition both read the table's columns.
    ReadDmlTarget(true);
    TDbObj* target = DmlTargetObj(table);
    if (Expect(sySET)) NextSymbol();
    ReadSetList(target);
    ReadWhereTail(target, table);
    PopContext();
}

void TIbExParser::ReadDelete() {
    NextSymbol();
    if (Expect(syFROM)) NextSymbol();
    const std::string table = IsName() ? NameText() : std::string();
    ReadDmlTarget(true);
    // RETURNING is part of this tail, so PopContext must wait until it has been read.
    ReadWhereTail(DmlTargetObj(table), table);
    PopContext();
}

void TIbExParser::ReadMerge() {
    NextSymbol();
    if (Expect(syINTO)) NextSymbol();
    const std::string table = IsName() ? NameText() : std::string();
    // The context is kept because the source table is added to it below, so that ON and the WHEN
    // branches see the columns of both tables.
    TSelectContext* ctx = ReadDmlTarget(true);
    TDbObj* target = DmlTargetObj(table);
    if (IsWord(syUSING)) NextSymbol();
    else Expect(syUSING);
    if (Sy == syLParen) {
        NextSymbol();
        ReadQuery();
        if (Expect(syRParen)) NextSymbol();
        if (Sy == syAS) NextSymbol();
        if (IsName()) NextSymbol();
    } else if (IsName()) {
        const std::string source = NameText();
        // The source may be a selectable procedure, so procedures are among the kinds looked for,
        // unlike for the target.
        LinkDepend(ParsedObj, source, TDbObjectSet{dboTable, dboView, dboProcedure});
        NextSymbol();
        if (Sy == syAS) NextSymbol();
        std::string alias;
        if (IsName()) {
            alias = NameText();
            NextSymbol();
        }
        AddContextTable(*ctx, source, alias);
    }
    if (Expect(syON)) NextSymbol();
    ReadCondition();
    while (Sy == syWHEN) {
        NextSymbol();
        // NOT is optional and makes no difference to the reading: each branch accepts any of the
        // three actions.
        if (Sy == syNOT) NextSymbol();
        if (ExpectIdent("MATCHED")) NextSymbol();
        if (Sy == syAND) {
            NextSymbol();
            ReadCondition();
        }
        if (Expect(syTHEN)) NextSymbol();
        if (Sy == syUPDATE) {
            NextSymbol();
            if (Expect(sySET)) NextSymbol();
            // Same reader as in UPDATE: columns left of "=" belong to the target, while values may
            // come from either table.
            ReadSetList(target);
        } else if (Sy == syDELETE) {
            NextSymbol();
        } else if (Sy == syINSERT) {
            // An INSERT inside MERGE names no table, so ReadInsert, which demands INTO, cannot be
            // used.
            NextSymbol();
            if (Sy == syLParen) ReadColumnList(target);
            if (Sy == syVALUES) {
                NextSymbol();
                ReadParenQueryOrList();
            }
        } else {
            ErrMsg("Must be: UPDATE / DELETE / INSERT");
            // Leaves the loop but not the method, so that the context opened above is still
            // popped.
            break;
        }
    }
    PopContext();
}

void TIbExParser::ReadWhen() {
    NextSymbol();
    // ANY stands alone; otherwise a list of conditions separated by commas is read.
    if (Sy == syANY) {
        NextSymbol();
    } else {
        for (;;) {
            if (Sy == syEXCEPTION) {
                NextSymbol();
                if (IsName()) {
                    LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboException});
                    NextSymbol();
                }
            } else if (Sy == syGDSCODE || Sy == sySQLCODE || IsIdent("SQLSTATE")) {
                NextSymbol();
                // A code can be negative, and the minus is a symbol of its own: for "SQLCODE -803"
                // one step passes the word, one the minus and one the number.
                if (Sy == syMinus) NextSymbol();
                NextSymbol();
            } else {
                ErrMsg("Must be: EXCEPTION / GDSCODE / SQLCODE / ANY");
                break;
            }
            if (Sy != syComma) break;
            NextSymbol();
        }
    }
    if (Expect(syDO)) NextSymbol();
    // The handler is a statement like any other, often a BEGIN block, and takes its own semicolon;
    // ReadStatement therefore returns right after this method.
    ReadStatement();
}

void TIbExParser::ReadSet() {
    NextSymbol();
    if (Sy == syGENERATOR) {
        NextSymbol();
        // In "SET GENERATOR G TO 10" the link goes to G, and the new value is read as an
        // expression, so it may use variables.
        LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboGenerator});
        NextSymbol();
        if (Expect(syTO)) NextSymbol();
        ReadExpr();
    } else if (Sy == sySTATISTICS) {
        NextSymbol();
        if (Expect(syINDEX)) NextSymbol();
        // Recomputing statistics names an index, so the body depends on that index and not on its
        // table.
        LinkDepend(ParsedObj, NameText(), TDbObjectSet{dboIndex});
        NextSymbol();
    } else {
        ErrMsg("Unknown SET-statement");
    }
}

}  // namespace dbc
