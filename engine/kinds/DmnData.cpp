#include "engine/kinds/DmnData.h"

#include "engine/model/CompareContext.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/ScriptHolder.h"

#include "engine/kinds/SystemTableGuard.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

namespace dbc {

// A domain keeps its type, default and check in a TFldData of its own, the class that table
// columns use too; OwnObj points back to the domain.
TDmnData::TDmnData(TCustomObjs* aObjs) : TDbObj(aObjs), fData(std::make_unique<TFldData>(aObjs)) {
    SetObjType(dboDomain);
    fData->OwnObj = this;
}

TDmnData::~TDmnData() = default;

std::string TDmnData::Def() const {
    return "CREATE DOMAIN " + QuoteIdent(ObjName) + " AS " + fData->ColumnDef(true);
}

std::string TDmnData::DropDef() const { return TDbObj::DropDef(); }

void TDmnData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    // Domains this one uses are written first, or CREATE DOMAIN would name something not yet
    // there. Clearing Active keeps a link from being followed twice.
    for (auto& e : UseOf()) {
        TDependObj* L = e.Obj.get();
        if (L->Active && dynamic_cast<TDmnData*>(L->Obj)) {
            L->Obj->CreateDependDef();
            L->Active = false;
        }
    }
}

void TDmnData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    // Count() is read afresh on each turn, so the loop follows the list if its length changes
    // while dependents are dropped.
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (!L->Active || !L->Obj) continue;
        // Other domains and views that use this one are dropped themselves. A table stays: just
        // its column, looked up by name in the target structure, gets its own pre-drop step.
        if (dynamic_cast<TDmnData*>(L->Obj) || dynamic_cast<TViwData*>(L->Obj)) {
            L->Obj->DropDependDef();
            L->Active = false;
        } else if (dynamic_cast<TTblData*>(L->Obj) && !L->ObjField.empty()) {
            // Without a target, or without such a column in it, there is nothing to prepare, yet
            // the link still counts as handled.
            if (TFldData* f = target ? target->GetTableField(L->Obj->ObjName, L->ObjField) : nullptr) f->DoBeforeDrop();
            L->Active = false;
        } else if (dynamic_cast<TFldData*>(L->Obj)) {
            L->Obj->DoBeforeDrop();
            L->Active = false;
        }
    }
}

void TDmnData::DoAfterDrop() { TDbObj::DoAfterDrop(); }

// ---- Comparison passes ----------------------------------------------------

void TDmnData::CreateDomains(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Dmn) {
        TDbObj* m = e.Obj.get();
        // RefObj is the counterpart in the target, and a domain that has one belongs to
        // AlterDomains. ObjCreated passes over a domain already written, for instance by
        // DoBeforeCreate of an earlier one.
        if (m->CompExclude || m->RefObj() || m->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Create Domains... */");
        any = true;
        m->CreateDependDef();
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
}

void TDmnData::AlterDomains(TCompareContext& c) {
    const bool describe = c.CompareObjects().Contains(coDescription);
    for (auto& e : c.MObjs()->Dmn) {
        auto* m = static_cast<TDmnData*>(e.Obj.get());
        auto* t = dynamic_cast<TDmnData*>(m->RefObj());
        // A master domain without a counterpart is CreateDomains' work and is passed over here.
        if (m->CompExclude || !t) continue;
        m->AlterFrom(*t, c);
        if (describe && m->Description != t->Description) c.SQLExec()->AddDescription(m);
    }
}

namespace {

// Writes the statements of one domain's alteration, each with its warning.
class TDomainAlteration {
public:
    TDomainAlteration(TCompareContext& cmp, TDmnData& master, TDmnData& target)
        : c(cmp), M(master), T(target), MD(master.Data()), TD(target.Data()), name(master.ObjName),
          q(cmp.QuoteIdent(master.ObjName)) {
        const TIBSQLServerVersionType v = cmp.IBServerOptions().SQLServerVersion;
        // These flags steer the choices in Run. On oldServer, type and length changes become
        // updates of RDB$FIELDS instead of ALTER DOMAIN ... TYPE; with statementsOnly the system
        // tables cannot be written, and with guarded an update that could harm stored values is
        // wrapped in a test of them.
        oldServer = v == st_InterBase_4x || v == st_InterBase_5x;
        statementsOnly = RefusesSystemTableWrites(v);
        guarded = GuardsSystemTableWrites(v);
        collations = cmp.IBServerOptions().CollationStatements();
        adc = cmp.IBServerOptions().IBCompareOptions.AllowDataTypeConversion;
    }

    // Compares one property after another: type or length first, then character set and collation,
    // BLOB settings, check, default and nullability. A rebuild ends the run early, because the new
    // domain is made from the master's whole definition and brings all of these with it.
    void Run() {
        const bool charType = [&] {
            // A length change needs the same character type on both sides: CHAR(10) to VARCHAR(20)
            // is not one and goes by the type branch below.
            auto ct = [](TDBFieldType t) { return t == iftChar || t == iftVarchar || t == iftCstring; };
            return MD.FieldType == TD.FieldType && ct(MD.FieldType);
        }();
        const bool lengthChange = charType && MD.CharLength != TD.CharLength;
        if (collations && NeedsRebuild(charType && MD.CharLength < TD.CharLength)) return Rebuild();
        // A default, NOT NULL or check alone changes no value: what uses the
        // domain stays, and each rule is altered in place below.
        if (!lengthChange && M.Data().ValueTypeDef() != T.Data().ValueTypeDef()) {
            T.DoBeforeDrop();
            if (oldServer) OldServerTypeConversion();
            else TypeAlteration();
        } else if (lengthChange) {
            // For 10 to 20 characters the type is altered, except on an old server, which gets the
            // system-table update. For 20 to 10 the change is refused where system tables cannot
            // be written; elsewhere AllowDataTypeConversion chooses the update, and without it
            // ALTER DOMAIN ... TYPE is written and the server decides.
            T.DoBeforeDrop();
            if (oldServer) LengthUpdate();
            else if (MD.CharLength >= TD.CharLength) TypeAlteration();
            else if (statementsOnly) ShorteningRefused();
            else if (adc) LengthUpdate();
            else TypeAlteration();
        }
        if (c.IBServerOptions().IBCompareOptions.FldCharsetCompare && statementsOnly) {
            // The system tables cannot be written here, so a different character set is reported
            // and not carried out.
            if (MD.CharSet != TD.CharSet) Refused("character set");
        } else if (c.IBServerOptions().IBCompareOptions.FldCharsetCompare) {
            if (MD.CharSet != TD.CharSet) CharSetUpdate();
            if (MD.Collation != TD.Collation) CollationUpdate();
        }
        if (MD.FieldType == iftBlob && TD.FieldType == iftBlob && statementsOnly) {
            if (MD.BlobSubType != TD.BlobSubType || MD.BlobSegSize != TD.BlobSegSize) Refused("BLOB sub type or segment");
        } else if (MD.FieldType == iftBlob && TD.FieldType == iftBlob) {
            if (MD.BlobSubType != TD.BlobSubType)
                Warned("Update Rdb$Fields set RDB$FIELD_SUB_TYPE = " + IntToStr(MD.BlobSubType) + CRLF +
                           "where Rdb$Field_Name=" + QuoteLiteral(name),
                       "Blob SUB_TYPE difference");
            if (MD.BlobSegSize != TD.BlobSegSize)
                Warned("Update Rdb$Fields set RDB$SEGMENT_LENGTH = " + IntToStr(MD.BlobSegSize) + CRLF +
                           "where Rdb$Field_Name=" + QuoteLiteral(name),
                       "Blob SEGMENT SIZE difference");
        }
        if (MD.CheckDef != TD.CheckDef) {
            if (c.IBServerOptions().SQLServerVersion <= st_InterBase_6x) {
                TemporaryDomainCheck();
            } else {
                Comment("Alter Domain: " + q + " - Check(...)");
                // The old check goes first because a domain holds one CHECK at a time. A check on
                // the target alone is just dropped, one on the master alone just added.
                if (!TD.CheckDef.empty()) Statement("ALTER DOMAIN " + q + " DROP CONSTRAINT");
                if (!MD.CheckDef.empty())
                    Statement("ALTER DOMAIN " + q + " ADD " +
                              (MD.CheckSource.empty() ? "CHECK" + MD.CheckDef : MD.CheckSource.str()));
            }
        }
        // On newer servers SET DEFAULT replaces a default already there, so DROP DEFAULT is
        // written just when the master has none.
        if (MD.DefValue() != TD.DefValue()) {
            if (oldServer) TemporaryDomainDefault();
            else if (MD.DefValue().empty()) Statement("ALTER DOMAIN " + q + " DROP DEFAULT");
            else Statement("ALTER DOMAIN " + q + " SET " + MD.DefaultClause(true));
        }
        // With NULLs in a column of the domain the server refuses, and the
        // failure is logged and counted.
        if (MD.Nullable != TD.Nullable && statementsOnly)
            Statement("ALTER DOMAIN " + q + (MD.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
        else if (MD.Nullable != TD.Nullable)
            Guarded(std::string("Update Rdb$Fields set Rdb$Null_Flag = ") + (MD.Nullable ? "NULL" : "1") + CRLF +
                        "where Rdb$Field_Name=" + QuoteLiteral(name),
                    "Nullable difference", "", !MD.Nullable);
    }

private:
    // Files the text under the domain's name as an alteration and returns the statement, so that a
    // warning or a value loss can be tied to it.
    TStatement* Statement(const std::string& text) {
        return c.SQLExec()->Add(text, stStatement, name, dboDomain, odbAlter, "", "");
    }
    void Comment(const std::string& text) { c.SQLExec()->AddComment("/* " + text + " */"); }
    void Warn(const std::string& what, TStatement* st) { c.AddWarning("Domain " + q + ": " + what, st); }
    void Warned(const std::string& text, const std::string& what) { Warn(what, Statement(text)); }
    // A system-table update that Firebird 2.x runs only when every value of
    // the domain's columns reads as newType and, for notNull, none is NULL.
    void Guarded(const std::string& text, const std::string& what, const std::string& newType, bool notNull) {
        TSystemTableGuard g{{}, newType, notNull};
        for (auto& [table, f] : Columns()) g.Columns.push_back({table, f->ObjName});
        // The update goes in plain when the server is not a guarded one, no live column uses the
        // domain, or there is nothing to test. Dropping NOT NULL is such a case: newType is empty
        // and notNull is false. Setting NOT NULL passes true and gets the guard.
        if (!guarded || g.Columns.empty() || (newType.empty() && !notNull)) return Warned(text, what);
        const std::string block =
            GuardedSystemTableUpdate(g, {text}, [this](const std::string& n) { return c.QuoteIdent(n); });
        Warn(what, c.SQLExec()->Add(block, stProcedure, name, dboDomain, odbAlter, "", ""));
    }
    // The live columns of the domain, with their tables.
    std::vector<std::pair<std::string, TFldData*>> Columns() const {
        // The pointers lead into the target structure itself, so what a caller changes through
        // them, as Rebuild does with Collation, is seen by later passes. Computed columns are left
        // out, as their values are not stored.
        std::vector<std::pair<std::string, TFldData*>> columns;
        for (auto& e : c.TObjs()->Tbl)
            for (auto& fe : static_cast<TTblData*>(e.Obj.get())->Flds) {
                TFldData* f = fe.Obj.get();
                if (f->FieldType == iftDomain && f->DomainName == name && !f->Computed())
                    columns.emplace_back(e.Obj->ObjName, f);
            }
        return columns;
    }
    std::string Literal() const { return QuoteLiteral(name); }

    // Firebird 3 has no statement that gives a domain another collation, and
    // its ALTER DOMAIN ... TYPE takes the domain's collation away: such a
    // domain is made anew. A shorter text is left to the refusal that says so.
    bool NeedsRebuild(bool shortening) const {
        if (shortening || MD.Computed() || TD.Computed()) return false;
        // Where character sets are compared, a changed one is left to the steps in Run that update
        // or refuse it.
        if (c.IBServerOptions().IBCompareOptions.FldCharsetCompare && MD.CharSet != TD.CharSet) return false;
        const bool withCollation = !MD.Collation.empty() || !TD.Collation.empty();
        if (MD.FieldType == iftBlob && TD.FieldType == iftBlob) return false;
        // With a collation on either side, a different type calls for a rebuild. With equal types
        // the last test still asks for one when the collation alone differs, provided collations
        // are compared and the type is a character type.
        if (withCollation && MD.FieldTypeDef() != TD.FieldTypeDef()) return true;
        return c.IBServerOptions().CollationCompare() && MD.Collation != TD.Collation && MD.IsCharType();
    }

    // The columns of the domain move to a stand-in of the master's definition
    // (ALTER COLUMN ... TYPE keeps their rows), the domain is dropped and made
    // as the master has it, and the columns come back to it. Only the domain
    // changes: its default, check and nullability come with the new one.
    void Rebuild() {
        T.DoBeforeDrop();
        Comment("Alter Domain: " + q + " - made anew: " + T.TypeDef() + " -> " + M.TypeDef());
        // Gathered once, before anything moves, because the same list serves both moves and the
        // clearing of collations at the end.
        const std::vector<std::pair<std::string, TFldData*>> columns = Columns();
        auto moveTo = [&](const std::string& domain) {
            for (auto& [table, f] : columns)
                Statement("ALTER TABLE " + c.QuoteIdent(table) + " ALTER COLUMN " + c.QuoteIdent(f->ObjName) +
                          " TYPE " + domain);
        };
        // The order matters: the server refuses to drop a domain that columns still use, so they
        // move to IBC$TEMP first. The name is then free for the master's definition, and once the
        // columns are back IBC$TEMP can go.
        Statement(TemporaryDef());
        moveTo("IBC$TEMP");
        Statement("DROP DOMAIN " + q);
        TStatement* st = Statement(M.Def());
        moveTo(q);
        Statement("DROP DOMAIN IBC$TEMP");
        Warn("made anew (" + T.TypeDef() + " -> " + M.TypeDef() + ")", st);
        // A column's own collation does not survive the change of its type:
        // the column alteration gives it back by a copy.
        for (auto& [table, f] : columns) f->Collation.clear();
        // The old description went with the dropped domain, so the master's is written even when
        // both sides had the same one.
        if (c.CompareObjects().Contains(coDescription) && !M.Description.empty()) c.SQLExec()->AddDescription(&M);
        // AlterDomains compares descriptions after this returns; made equal here, the description
        // is not written a second time.
        T.Description = M.Description;
    }

    void TypeAlteration() {
        // BLOB sub type and segment size have their own step in Run, which follows this one.
        if (MD.FieldType == iftBlob && TD.FieldType == iftBlob) return;
        // What is not made anew would lose its collation to ALTER DOMAIN ... TYPE.
        if (collations && (!MD.Collation.empty() || !TD.Collation.empty()) && MD.FieldTypeDef() != TD.FieldTypeDef())
            return Refused("type of a domain with a collation");
        // Run has already made this call; links that were marked as handled then are passed over.
        T.DoBeforeDrop();
        // Run compares ValueTypeDef, the statement writes FieldTypeDef. When the latter is equal
        // on both sides, there is no type to alter.
        if (MD.FieldTypeDef() == TD.FieldTypeDef()) return;
        // One statement converts the values of all columns of the domain, so each column that may
        // lose some adds its own loss to this same statement.
        TStatement* st = Statement("ALTER DOMAIN " + q + " TYPE " + MD.FieldTypeDef());
        Warn("DataType conversion " + T.TypeDef() + " -> " + MD.FieldTypeDef(), st);
        // The domain's type is every column's that it types.
        for (auto& [table, f] : Columns())
            if (const std::optional<TValueLoss> loss = f->ValueLossTo(MD)) c.SQLExec()->AddValueLoss(st, *loss);
    }

    // Firebird 3 changes none of these in place and a domain has no rows of
    // its own to copy: the script says what stays as it is.
    void Refused(const std::string& what) {
        // AddComment returns a statement as well, so the warning has a place in the script to
        // point to although nothing is run.
        TStatement* st = c.SQLExec()->AddComment("/* WARNING:" + std::string(CRLF) + "Domain " + q + ": the " + what +
                                                 " cannot be changed on this server */");
        Warn(what + " difference not changed", st);
    }

    // A shorter text would cut the values of every column of the domain.
    void ShorteningRefused() {
        // The ALTER DOMAIN text stands inside the comment: the reader sees which change was held
        // back, and the server does not run it.
        TStatement* st = c.SQLExec()->AddComment("/* String-length truncation not supported:" + std::string(CRLF) +
                                                 "ALTER DOMAIN " + q + " TYPE " + MD.FieldTypeDef() + " */");
        Warn("DataType conversion " + T.TypeDef() + " -> " + MD.FieldTypeDef() + ": the values would be cut", st);
    }

    void OldServerTypeConversion() {
        auto dateLike = [](TDBFieldType t) { return t == iftDate || t == iftTime || t == iftTimeStamp; };
        auto numeric = [](TDBFieldType t) { return t == iftNumeric || t == iftDecimal; };
        // The new code comes from the type table, so DATE to TIMESTAMP in dialect 3 writes 35.
        // Only the type code is updated.
        if (dateLike(MD.FieldType) && dateLike(TD.FieldType) && c.IBServerOptions().SQLDialect == 3) {
            Warned("UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=" + IntToStr(DataTypeOf(MD.FieldType).Code) + CRLF + "  WHERE RDB$FIELD_NAME = " +
                       Literal(),
                   "Date/Time/TimeStamp conversion");
        } else if (numeric(MD.FieldType) && numeric(TD.FieldType)) {
            // RDB$FIELD_SCALE holds the scale negated, so a scale of 2 is written as -2. Scale and
            // precision are separate updates, each with its own warning: NUMERIC(9,2) to
            // NUMERIC(8,2) writes the precision alone.
            if (MD.Scale != TD.Scale) {
                Comment("Alter Domain: " + q + " - scale conversion");
                Warned("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + IntToStr(-MD.Scale) + CRLF +
                           "  WHERE RDB$FIELD_NAME = " + Literal(),
                       "Scale conversion");
            }
            if (MD.Precision != TD.Precision) {
                Comment("Alter Domain: " + q + " - precision conversion");
                Warned("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + IntToStr(MD.Precision) + CRLF +
                           "  WHERE RDB$FIELD_NAME = " + Literal(),
                       "Precision conversion");
            }
        }
    }

    void LengthUpdate() {
        // Byte length and character length are set together, as they differ in a multi-byte
        // character set. Going from 20 to 10 characters passes the new type, so that a guarded
        // server tests the stored values first; going from 10 to 20 passes an empty one and needs
        // no test.
        Guarded("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + IntToStr(MD.FieldLength) + ", " + "RDB$CHARACTER_LENGTH=" +
                    IntToStr(MD.CharLength) + CRLF + "  WHERE RDB$FIELD_NAME=" + QuoteLiteral(name),
                "character length alter", MD.CharLength < TD.CharLength ? MD.FieldTypeWithCharSetDef() : "", false);
    }

    // The id is looked up by name when the script runs, so the script does not depend on the
    // numbers a server gives its character sets.
    void CharSetUpdate() {
        TStatement* st = nullptr;
        if (MD.CharSet.empty() && TD.CharSet != "NONE")
            st = Statement(std::string("Update Rdb$Fields set Rdb$Character_Set_ID = NULL") + CRLF +
                           "where Rdb$Field_Name=" + QuoteLiteral(name));
        else if (!MD.CharSet.empty() && MD.CharSet != "NONE")
            st = Statement(std::string("Update Rdb$Fields set Rdb$Character_Set_ID =") + CRLF +
                           "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
                           "where C.Rdb$Character_Set_Name=" + QuoteLiteral(MD.CharSet) + ")" + CRLF +
                           "where Rdb$Field_Name=" + QuoteLiteral(name));
        Warn("CharSet difference", st);
    }

    void CollationUpdate() {
        // As with the character set, the id is found by name on the server. A master without a
        // collation sets the column to NULL instead.
        if (!MD.Collation.empty())
            Warned(std::string("Update Rdb$Fields set Rdb$Collation_ID =") + CRLF +
                       "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF +
                       "where C.Rdb$Collation_Name=" + QuoteLiteral(MD.Collation) + ")" + CRLF +
                       "where Rdb$Field_Name=" + Literal(),
                   "Collation difference");
        else
            Warned(std::string("Update Rdb$Fields set Rdb$Collation_ID = NULL") + CRLF + "where Rdb$Field_Name = " +
                       Literal(),
                   "Collation difference");
    }

    // The master's definition under the name IBC$TEMP; the name comes back at once.
    std::string TemporaryDef() {
        // Def reads ObjName from the object, so the name has to be swapped for the call and put
        // back, or later statements and look-ups would take the master's domain for IBC$TEMP. The
        // copies in name and q are not touched by the swap.
        std::string own = M.ObjName;
        M.ObjName = "IBC$TEMP";
        std::string def = M.Def();
        M.ObjName = own;
        return def;
    }

    void TemporaryDomainCheck() {
        Comment("Alter Domain: " + q + " - Check(...)");
        Statement(TemporaryDef());
        TStatement* st =
            Statement(std::string("Update RDB$Fields set Rdb$Validation_Source =") + CRLF +
                      "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," + CRLF +
                      "Rdb$Validation_BLR =" + CRLF +
                      "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                      "where RDB$FIELD_NAME=" + QuoteLiteral(name));
        // Dropped at once, since a changed default in the same run creates a domain of this name
        // again.
        Statement("DROP DOMAIN IBC$TEMP");
        Warn("check expression alter", st);
    }

    // Works as TemporaryDomainCheck does, with the default's source and compiled value. Both
    // columns are copied in one update, so the text shown and the value used stay in step.
    void TemporaryDomainDefault() {
        Statement(TemporaryDef());
        TStatement* st = Statement(std::string("Update RDB$Fields set Rdb$Default_Source =") + CRLF +
                                   "(Select Rdb$Default_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," +
                                   CRLF + "Rdb$Default_Value =" + CRLF +
                                   "(Select Rdb$Default_Value from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" +
                                   CRLF + "where RDB$FIELD_NAME=" + QuoteLiteral(name));
        Statement("DROP DOMAIN IBC$TEMP");
        Warn("Default-value alter", st);
    }

    TCompareContext& c;
    TDmnData& M;
    TDmnData& T;
    // MD and TD are the field data inside M and T, not copies; name and q are copies, the second
    // one quoted for use in statements.
    TFldData& MD;
    TFldData& TD;
    std::string name;
    std::string q;
    bool oldServer = false;
    bool statementsOnly = false;
    bool guarded = false;
    bool collations = false;
    bool adc = false;
};

}  // namespace

void TDmnData::AlterFrom(TDmnData& target, TCompareContext& c) { TDomainAlteration(c, *this, target).Run(); }

void TDmnData::DropDomains(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    TCustomObjs* master = c.MObjs();
    TCustomObjs* target = c.TObjs();
    // Target domains that are still there and have no counterpart in the master. They are
    // collected first, so that the views using them can be marked before the first drop.
    std::vector<TDmnData*> gone;
    for (auto& e : target->Dmn) {
        auto* t = static_cast<TDmnData*>(e.Obj.get());
        if (!t->CompExclude && !t->RefObj() && t->ObjCreated()) gone.push_back(t);
    }
    // A view on a dropped domain has to go with it. If the master has a view of that name, it is
    // marked here to be made again after the drops; otherwise it gets no mark.
    for (TDmnData* t : gone)
        for (auto& u : t->UseIn())
            if (auto* v = dynamic_cast<TViwData*>(u.Obj->Obj); v && master->GetView(v->ObjName)) v->SetReCreate(true);
    for (size_t i = 0; i < gone.size(); ++i) {
        if (i == 0) exec->AddComment("/* Drop domains... */");
        // Goes through the dependency step, so what still uses the domain is dropped ahead of it.
        gone[i]->DropDependDef();
    }
    // Takes up all marked views of the target, including those marked before this pass, and not
    // just the ones marked above.
    for (auto& e : target->Viw) {
        auto* tv = static_cast<TViwData*>(e.Obj.get());
        if (!tv->ReCreate()) continue;
        tv->DropDependDef();
        // Made again from the master's definition, which is then recorded as the target's current
        // one, so that the structure in memory matches what the script leaves behind.
        if (auto* mv = dynamic_cast<TViwData*>(tv->RefObj())) {
            mv->CreateDependDef();
            tv->CurrentDefinition = mv->CurrentDefinition;
            mv->SetReCreate(false);
        }
        // Both marks are cleared, so that the view is not made a second time by a later pass that
        // looks at them.
        tv->SetReCreate(false);
    }
}

}  // namespace dbc
