/*
 * Writes the statements that bring the live database's tables (TObjs) to the state of the master's
 * (MObjs), and answers the dependency walk when another object needs a table or stands in its way.
 * PreCompare runs first: it records on each pair what exists and what differs, and the create,
 * alter, drop and position passes act on those marks. ObjCreated is the state they share: it says
 * whether an object exists at that point of the script, so it is changed along with the
 * statements. Computed columns are held back through fSkipComputedDef until what they read exists.
 * Column changes are noted along the way, so that UpdateFieldPositions, run after them, can tell
 * whether the order still needs statements.
 */
#include "engine/kinds/TblData.h"

#include <algorithm>

#include "engine/model/CompareContext.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/ScriptHolder.h"
#include "engine/kinds/FldAlteration.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DbsData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"

namespace dbc {

TTblData::TTblData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    SetObjType(dboTable);
    // On Sybase and SQL Server two column names that differ only in case are the same column;
    // elsewhere they are two. Without a collection the list keeps its default.
    if (aObjs) Flds.SetCaseSensitive(!(aObjs->DatabaseType() == dbSybaseASA || aObjs->DatabaseType() == dbMSSQL ||
                                       aObjs->DatabaseType() == dbSybaseASE));
}

TTblData::~TTblData() = default;

void TTblData::SetUpdateFieldPosition(bool v) {
    fUpdFldPos = v;
    RaiseCounterpartMark();
    // A position asked for this way means more than columns added at the end, so the shortcut of
    // OrderReachedByAppending is ruled out for both sides.
    if (v) MarkOrderDisturbed();
}

void TTblData::RaiseCounterpartMark() {
    if (auto* ref = dynamic_cast<TTblData*>(RefObj())) ref->fUpdFldPos = true;
}

void TTblData::MarkOrderDisturbed() {
    fOrderDisturbed = true;
    if (auto* ref = dynamic_cast<TTblData*>(RefObj())) ref->fOrderDisturbed = true;
}

// Asks for positions without marking the order as disturbed. The names are kept in the order their
// ADD statements were written, which is the order the server appends them in and the one
// OrderReachedByAppending checks.
void TTblData::NoteAppendedColumn(const std::string& name) {
    fUpdFldPos = true;
    RaiseCounterpartMark();
    fAppended.push_back(name);
}

// Leaves fUpdFldPos alone: only the evidence about how the order came about is cleared, not the
// request for positions.
void TTblData::ForgetColumnChanges() {
    fAppended.clear();
    fOrderDisturbed = false;
}

// Builds the order the live table ends up with, its old columns followed by the appended ones, and
// compares it with the master's name by name. Live A, B with C appended gives A, B, C: a master of
// A, B, C needs no position statements, while a master of A, C, B fails at the second column.
bool TTblData::OrderReachedByAppending() const {
    const auto* live = dynamic_cast<const TTblData*>(RefObj());
    if (fOrderDisturbed || fAppended.empty() || !live || !live->ObjCreated()) return false;
    // Besides catching columns missing on either side, the equal counts keep the index i below
    // inside Flds.
    if (static_cast<size_t>(live->Flds.Count()) + fAppended.size() != static_cast<size_t>(Flds.Count())) return false;
    std::vector<const TFldData*> kept;
    for (const auto& e : live->Flds) kept.push_back(e.Obj.get());
    // The server's order is given by Position, which the list need not follow.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TFldData* a, const TFldData* b) { return a->Position < b->Position; });
    size_t i = 0;
    for (const TFldData* f : kept)
        if (Flds[static_cast<int>(i++)]->ObjName != f->ObjName) return false;
    for (const std::string& name : fAppended)
        if (Flds[static_cast<int>(i++)]->ObjName != name) return false;
    return true;
}

std::string TTblData::Def() const {
    std::string s = "CREATE ";
    if (GlobalTemporary) s += "GLOBAL TEMPORARY ";
    s += "TABLE " + ObjFullName();
    if (!ExternalFile.empty()) s += std::string(CRLF) + "EXTERNAL FILE " + QuoteLiteral(ExternalFile) + CRLF;
    if (!Flds.Empty()) {
        std::string cols;
        for (const auto& e : Flds) {
            // Left out while the table is made ahead of what its computed columns use; they are
            // added by statements of their own later.
            if (fSkipComputedDef && e.Obj->Computed()) continue;
            cols += e.Obj->ColumnDef(true) + "," + CRLF;
        }
        // Takes off the last comma and line break, three characters in all. When no column was
        // written the text is empty, and without the size test the subtraction would wrap around
        // and erase would throw.
        if (cols.size() >= 3) cols.erase(cols.size() - 3);
        s += "(" + cols + ")";
    }
    if (TblOnCommit == tocDelete) s += std::string(CRLF) + " ON COMMIT DELETE ROWS";
    else if (TblOnCommit == tocPreserve) s += std::string(CRLF) + " ON COMMIT PRESERVE ROWS";
    // A temporary table's options are a list.
    if (!SqlSecurity.empty()) s += (TblOnCommit == tocDelete || TblOnCommit == tocPreserve ? "," : "") + SqlSecurityClause();
    return s + PublicationClause();
}

// An unpublished table needs a clause only where the database includes new tables by itself;
// elsewhere leaving it out already gives the wanted state.
std::string TTblData::PublicationClause() const {
    if (GlobalTemporary) return "";
    if (Published) return " ENABLE PUBLICATION";
    return TDbsData::AutoEnablesPublication(Objs()) ? " DISABLE PUBLICATION" : "";
}

// A written clause decides the outcome; without one the new table follows autoEnable, the setting
// of the database it is created in.
bool TTblData::PublishedOnCreation(bool autoEnable) const {
    return PublicationClause().empty() ? autoEnable : Published;
}

// Only a global temporary table can need this, since its CREATE statement carries no clause:
// unpublished in a database that includes new tables, it gets DISABLE afterwards. For other tables
// the clause, or its absence, already matches Published.
std::string TTblData::ScriptFollowUpDef() const {
    return PublishedOnCreation(TDbsData::AutoEnablesPublication(Objs())) == Published ? "" : PublicationDef();
}

std::string TTblData::PublicationDef() const {
    return "ALTER TABLE " + ObjFullName() + (Published ? " ENABLE" : " DISABLE") + " PUBLICATION";
}

std::string TTblData::DropDef() const { return "DROP TABLE " + ObjFullName(); }

const char* const TTblData::kFirstPointerPagesSQL =
    "SELECT P.RDB$RELATION_ID FROM RDB$PAGES P WHERE P.RDB$PAGE_TYPE = 4 AND P.RDB$PAGE_SEQUENCE = 0";

// The name goes into the text unchanged, so the caller passes it as a finished SQL literal or
// expression. A row comes back only for a table whose relation has no first pointer page.
std::string TTblData::LostPagesSQL(const std::string& name) {
    // Views and external tables have no pages. A temporary table has none
    // that last, nor rows that do: it is counted as holding none.
    return "SELECT 1 AS LOST FROM RDB$RELATIONS R WHERE R.RDB$RELATION_NAME = " + name +
           " AND R.RDB$VIEW_BLR IS NULL AND R.RDB$EXTERNAL_FILE IS NULL"
           " AND R.RDB$RELATION_ID NOT IN (" + kFirstPointerPagesSQL + ")";
}

// Asks first whether the table lost its pages, and if so answers 0 without ever selecting from it.
// The name is needed twice: as a literal to look up in the system tables, and quoted as an
// identifier to count from.
long long TTblData::CountRows(const std::string& name, const std::string& quotedName, const TCountQuery& count,
                              std::string& why) {
    // Where that cannot be asked, the table is counted as before.
    if (count("SELECT COUNT(*) FROM (" + LostPagesSQL(QuoteLiteral(name)) + ")", why) > 0) return 0;
    // Whatever the first query left here must not be taken for the outcome of the real count.
    why.clear();
    return count("SELECT COUNT(*) FROM " + quotedName, why);
}

// The columns come into being with the CREATE TABLE statement, so they are marked before it is
// written. Computed columns that are held back stay unmarked, which is how later steps find them
// and add them.
void TTblData::DoBeforeCreate() {
    for (auto& e : Flds) {
        TFldData* f = e.Obj.get();
        if (f->Computed() && fSkipComputedDef) continue;
        f->SetObjCreated(true);
        if (f->Computed()) f->DoBeforeCreate();
    }
}

void TTblData::DoAfterCreate() { TDbObj::DoAfterCreate(); }

void TTblData::ProvideFor(TDbObj& user, TDependObj& L) {
    // A link to a single column is not answered by the table, so it stays active.
    if (!L.ObjField.empty()) return;
    if (user.IsComputed()) {
        // A computed column needs its table, but the table's other computed
        // columns only when the column reads one of them.
        const bool remembered = fSkipComputedDef;
        // Example: for a user column C computed from plain A, the table is made without its
        // computed columns. If C reads computed B of the same table, the loop clears the flag, and
        // B is included or added too. The former value is put back afterwards because a pass may
        // have set the flag for its own walk.
        fSkipComputedDef = true;
        for (auto& e : user.UseOf()) {
            TDbObj* f = e.Obj->Obj;
            if (f && f->OwnerObj() == this && f->IsComputed()) {
                fSkipComputedDef = false;
                break;
            }
        }
        CreateDependDef();
        // A table that refers to itself, as a self-referencing key does, must not set off its own
        // creation; its link is just closed below.
        fSkipComputedDef = remembered;
    } else if (user.ObjType() != dboTable || ObjName != user.ObjName) {
        CreateDependDef();
    }
    L.Active = false;
}

// Works in two ways: a table that does not exist yet is created, and one that does gets its
// missing computed columns. The guard ends a walk that comes back to this table through a cycle of
// dependencies.
void TTblData::CreateDependDef() {
    TWalkGuard guard(fCreating);
    if (!guard.Entered()) return;
    if (ObjCreated()) {
        if (fSkipComputedDef) return;
        for (auto& e : Flds) {
            TFldData* f = e.Obj.get();
            // A column that still has an active dependency is passed over rather than forced, and
            // stays unmarked so that a later call can add it.
            if (f->Computed() && !f->ObjCreated() && !f->UseOfActive()) {
                f->CreateDependDef();
                SetUpdateFieldPosition(true);
            }
        }
        return;
    }
    DoBeforeCreate();
    // Asked again because preparing the computed columns walks their dependencies; a table that
    // came into being meanwhile must not get a second CREATE.
    if (ObjCreated()) return;
    AddStatement(CreateDef(), stStatement, ObjName, dboTable, odbCreate);
    AddComment(CRLF);
    SetObjCreated(true);
    DoAfterCreate();
}

// Clears the way for DROP TABLE: triggers and indices first, then constraints and computed columns
// that use this table from elsewhere, and last its own computed columns.
void TTblData::DoBeforeDrop() {
    // A table made again stands in the order of its CREATE statement.
    MarkOrderDisturbed();
    if (TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr) {
        // The count is read anew on each turn, so a list that changes size while the drops run is
        // not read past its end.
        for (int i = 0; i < target->Trg.Count(); ++i) {
            auto* t = static_cast<TTrgData*>(target->Trg[i]);
            if (t->OwnName() == ObjName && t->ObjCreated()) t->DropDependDef();
        }
        for (int i = 0; i < target->Idx.Count(); ++i) {
            auto* x = static_cast<TIdxData*>(target->Idx[i]);
            if (x->TblName == ObjName) x->DropDependDef();
        }
    }
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (!L->Active || !L->Obj) continue;
        if (dynamic_cast<TCtrData*>(L->Obj)) {
            L->Obj->DropDependDef();
            L->Active = false;
        } else if (auto* f = dynamic_cast<TFldData*>(L->Obj); f && f->Computed()) {
            f->DropDependDef();
        }
    }
    // These go with the table, so only what depends on them is dealt with; no statement drops the
    // columns themselves.
    for (auto& e : Flds)
        if (e.Obj->Computed() && e.Obj->ObjCreated()) e.Obj->DoBeforeDrop();
    TDbObj::DoBeforeDrop();
}

// Altering or dropping columns can take computed columns away, so this runs after both. The tables
// exist already, so CreateDependDef only adds what is missing.
void TTblData::RestoreComputedFields(TCompareContext& c) {
    for (auto& e : c.MObjs()->Tbl) {
        auto* m = static_cast<TTblData*>(e.Obj.get());
        if (m->CompExclude || !m->RefObj() || !m->HasComputedColumns()) continue;
        m->SetSkipComputedDef(false);
        m->CreateDependDef();
    }
}

// Unlike CreateDependDef, this does not look at active dependencies and asks for no positions.
void TTblData::CreateComputedFields() {
    for (auto& e : Flds)
        if (e.Obj->Computed() && !e.Obj->ObjCreated()) e.Obj->CreateDependDef();
}

void TTblData::SetViewsReCreateFlag() {
    for (auto& e : UseIn())
        if (auto* v = dynamic_cast<TViwData*>(e.Obj->Obj)) v->SetReCreate(true);
}

bool TTblData::HasIdentity() const {
    for (const auto& e : Flds)
        if (e.Obj->Identity) return true;
    return false;
}

bool TTblData::HasComputedColumns() const {
    for (const auto& e : Flds)
        if (e.Obj->Computed()) return true;
    return false;
}

}  // namespace dbc

// ---- Comparison passes ----------------------------------------------------

namespace dbc {

namespace {

TTblData* AsTable(TDbObj* o) { return static_cast<TTblData*>(o); }

// Writes a heading comment before the first object a pass acts on.
class THeading {
public:
    THeading(TScriptHolder* exec, std::string text) : fExec(exec), fText(std::move(text)) {}
    void Write() {
        if (fWritten) return;
        fWritten = true;
        fExec->AddComment(fText);
    }
    bool Written() const { return fWritten; }

private:
    TScriptHolder* fExec;
    std::string fText;
    bool fWritten = false;
};

}  // namespace

// Must come before the other passes. A master table without a counterpart keeps ObjCreated as it
// was, which CreateTables reads as still to be created. Columns that only the live table has do
// not clear Compare here; DropTables looks for them itself.
void TTblData::PreCompare(TCompareContext& c) {
    for (auto& e : c.MObjs()->Tbl) {
        TTblData* m = AsTable(e.Obj.get());
        m->ForgetColumnChanges();
        auto* t = dynamic_cast<TTblData*>(m->RefObj());
        if (!t) continue;
        m->Exists = true;
        m->SetObjCreated(true);
        m->Compare = m->Description == t->Description &&
                     (m->DatabaseType() != dbInterBase ||
                      (m->GlobalTemporary == t->GlobalTemporary && m->TblOnCommit == t->TblOnCommit));
        for (auto& fe : m->Flds) {
            TFldData* mf = fe.Obj.get();
            TFldData* tf = t->FieldByName(mf->ObjName);
            if (!tf) {
                // The column is left unmarked, and AlterTables adds it for that reason.
                m->Compare = false;
                continue;
            }
            mf->Exists = true;
            mf->SetObjCreated(true);
            tf->SetObjCreated(true);
            mf->PositionTarget = tf->Position;
            tf->PositionTarget = mf->Position;
            // A computed column is judged by its expression alone and a pair of domain columns by
            // the domain's name alone, as the type follows from these. Others must agree in
            // everything: a length of 20 against 10 makes both the column and its table differ.
            if (mf->Computed()) mf->Compare = mf->Body == tf->Body;
            else if (mf->FieldType == iftDomain && tf->FieldType == iftDomain)
                mf->Compare = mf->DomainName == tf->DomainName;
            else
                mf->Compare = mf->FieldTypeDef() == tf->FieldTypeDef() && mf->FieldLength == tf->FieldLength &&
                              mf->Nullable == tf->Nullable && mf->DomainName == tf->DomainName &&
                              mf->DefValue() == tf->DefValue();
            if (!mf->Compare) m->Compare = false;
        }
    }
}

void TTblData::DropDamagedTables(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    THeading heading(exec, "/* Drop damaged tables... */");
    for (auto& e : c.TObjs()->Tbl) {
        TTblData* t = AsTable(e.Obj.get());
        if (!t->Damaged || !t->ObjCreated()) continue;
        heading.Write();
        // The master's table no longer has a counterpart: it is created whole.
        if (TDbObj* m = t->RefObj()) {
            // The links are cut from both ends, columns included; a link left over would make a
            // later pass alter a table that is about to be dropped.
            for (auto& f : AsTable(m)->Flds) {
                if (TDbObj* tf = f.Obj->RefObj()) tf->SetRefObj(nullptr);
                f.Obj->SetRefObj(nullptr);
                f.Obj->SetObjCreated(false);
            }
            t->SetRefObj(nullptr);
            m->SetRefObj(nullptr);
            AsTable(m)->Exists = false;
            m->SetObjCreated(false);
        }
        t->DoBeforeDrop();
        // With the table and its columns marked as gone, DropTables does not drop them a second
        // time.
        for (auto& f : t->Flds) f.Obj->SetObjCreated(false);
        exec->Add(t->DropDef(), stStatement, t->ObjName, dboTable, odbDrop, "", "");
        t->SetObjCreated(false);
    }
    if (heading.Written()) exec->AddComment(CRLF);
}

void TTblData::CreateTables(TCompareContext& c) {
    // Has to precede the loop, which then finds the masters of the dropped tables unmarked and
    // creates them like new ones.
    DropDamagedTables(c);
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    THeading heading(exec, "/* Create Table... */");
    for (auto& e : c.MObjs()->Tbl) {
        TTblData* m = AsTable(e.Obj.get());
        if (m->CompExclude || m->ObjCreated()) continue;
        heading.Write();
        // Called twice on purpose. For A and B computed from A, the first call writes CREATE TABLE
        // with A only; the second finds the table created and adds B. A computed column whose
        // dependencies are still open waits for the second round of AlterTables.
        m->SetSkipComputedDef(true);
        m->CreateDependDef();
        m->SetSkipComputedDef(false);
        m->CreateDependDef();
        if (describe) {
            if (!m->Description.empty()) exec->AddDescription(m);
            for (auto& f : m->Flds)
                if (!f.Obj->Description.empty()) exec->AddDescription(f.Obj.get());
        }
    }
    if (heading.Written()) exec->AddComment(CRLF);
}

void TTblData::AlterTables(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    // New columns: plain ones of existing tables first, then computed ones of
    // every table, so an expression finds the columns it reads.
    for (bool skipComputed : {true, false}) {
        for (auto& e : c.MObjs()->Tbl) {
            TTblData* m = AsTable(e.Obj.get());
            // In the first round a table without a counterpart is skipped, as its plain columns
            // came with its CREATE statement. The second round includes it, for computed columns
            // that had to wait.
            if (m->CompExclude || (skipComputed && !m->RefObj())) continue;
            m->SetSkipComputedDef(skipComputed);
            for (auto& fe : m->Flds) {
                TFldData* f = fe.Obj.get();
                if (f->CompExclude || f->ObjCreated() || (skipComputed && f->Computed())) continue;
                // A column that fails is reported and the rest go on, so one bad column does not
                // end the whole pass.
                try {
                    f->CreateDependDef();
                    // A column whose statement was not written is not where
                    // an ADD would have put it.
                    if (f->ObjCreated()) m->NoteAppendedColumn(f->ObjName);
                    else m->SetUpdateFieldPosition(true);
                } catch (const std::exception& ex) {
                    c.DoErrorMessage("Create field: " + m->ObjName + "/" + f->ObjName + ": " + ex.what());
                }
            }
            m->SetSkipComputedDef(false);
        }
    }

    for (auto& e : c.MObjs()->Tbl) {
        TTblData* m = AsTable(e.Obj.get());
        auto* t = dynamic_cast<TTblData*>(m->RefObj());
        if (!t || !m->Exists || m->Compare) continue;
        if (describe && m->Description != t->Description) exec->AddDescription(m);
        if (m->GlobalTemporary != t->GlobalTemporary) {
            if (t->GlobalTemporary) {
                // A temporary table holds no lasting rows: it may be recreated.
                // Dropping it takes its keys, indices and triggers along; their
                // passes then create them again.
                TCustomObjs* target = c.TObjs();
                for (TObjList* l : {&target->Ctr, &target->Idx})
                    for (auto& o : *l) {
                        auto* ctr = dynamic_cast<TCtrData*>(o.Obj.get());
                        auto* idx = dynamic_cast<TIdxData*>(o.Obj.get());
                        if ((ctr && ctr->TblName == t->ObjName) || (idx && idx->TblName == t->ObjName))
                            o.Obj->SetObjCreated(false);
                    }
                for (auto& o : target->Trg)
                    if (static_cast<TTrgData*>(o.Obj.get())->OwnName() == t->ObjName) o.Obj->SetObjCreated(false);
                // Its privileges go with it too: the grant pass gives them again.
                for (auto& o : target->Gnt)
                    if (static_cast<TGntData*>(o.Obj.get())->GntObjName == t->ObjName) o.Obj->SetObjCreated(false);
                exec->Add(t->DropDef(), stStatement, t->ObjName, dboTable, odbDrop, "", "");
                // The skip flag is off again by now, so this statement includes the computed
                // columns as well.
                exec->Add(m->Def(), stStatement, m->ObjName, dboTable, odbCreate, "", "");
                if (describe)
                    for (auto& f : m->Flds)
                        if (!f.Obj->Description.empty()) exec->AddDescription(f.Obj.get());
            } else {
                // Recreating a table that holds rows as a temporary one would lose them.
                std::string text = "WARNING:\r\nTable " + c.QuoteIdent(m->ObjName) +
                                   " holds rows: not recreated as a GLOBAL TEMPORARY table";
                c.AddWarning(text, exec->AddComment("/* " + text + " */"));
            }
        }
    }

    for (auto& e : c.MObjs()->Tbl) {
        TTblData* m = AsTable(e.Obj.get());
        auto* t = dynamic_cast<TTblData*>(m->RefObj());
        // Compare is not consulted here: PreCompare does not look at SQL security or at the
        // identity options, so a pair it calls equal may still differ in them.
        if (!t || m->CompExclude) continue;
        if (m->SqlSecurity != t->SqlSecurity)
            exec->Add("ALTER TABLE " + c.QuoteIdent(m->ObjName) +
                          (m->SqlSecurity.empty() ? " DROP SQL SECURITY" : " ALTER" + m->SqlSecurityClause()),
                      stStatement, m->ObjName, dboTable, odbAlter, "", "");
        // Firebird 4 changes an identity in place; the column is then the
        // master's in that respect, and its alteration sees the rest.
        for (auto& fe : m->Flds) {
            TFldData* tf = t->FieldByName(fe.Key);
            if (!tf || fe.Obj->CompExclude) continue;
            const std::vector<std::string> texts = fe.Obj->IdentityAlterations(*tf, m->ObjName);
            for (const std::string& text : texts)
                exec->Add(text, stStatement, fe.Obj->ObjName, dboField, odbAlter, m->ObjName, "");
            // Nothing is copied when no statement was written, so a difference that could not be
            // settled in place remains visible to AlterFields.
            if (texts.empty()) continue;
            tf->Identity = fe.Obj->Identity;
            const TFldExtras& from = fe.Obj->Extras();
            TFldExtras& to = tf->EditExtras();
            to.IdentityAlways = from.IdentityAlways;
            to.IdentityIncrement = from.IdentityIncrement;
            to.IdentityStart = from.IdentityStart;
        }
    }

    // Comes after the new columns and the identity changes, so that it compares against the live
    // columns as they then stand. Computed columns lost on the way are restored right after.
    TFldAlteration::AlterFields(c);
    RestoreComputedFields(c);

    for (auto& e : c.MObjs()->Tbl) {
        TTblData* m = AsTable(e.Obj.get());
        auto* t = dynamic_cast<TTblData*>(m->RefObj());
        // Positions are compared only when both sides hold the same columns. Live A at 0 and B at
        // 1 against a master with B at 0 and A at 1 counts as moved, which requests positions for
        // the whole table.
        if (!t || t->Flds.Count() != m->Flds.Count()) continue;
        bool allPaired = true, moved = false;
        for (auto& fe : m->Flds) {
            TFldData* tf = t->FieldByName(fe.Key);
            if (!tf) {
                allPaired = false;
                break;
            }
            if (tf->Position != fe.Obj->Position) moved = true;
        }
        if (allPaired && moved) m->SetUpdateFieldPosition(true);
    }
}

void TTblData::DropTables(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    THeading fields(exec, "/* Drop table-fields... */");
    for (auto& e : c.TObjs()->Tbl) {
        TTblData* t = AsTable(e.Obj.get());
        auto* m = dynamic_cast<TTblData*>(t->RefObj());
        if (t->CompExclude || !m) continue;
        for (int i = 0; i < t->Flds.Count(); ++i) {
            TFldData* f = t->Flds[i];
            // Columns already dropped on behalf of another object are unmarked and get no second
            // statement.
            if (!f->ObjCreated() || m->Flds.Contains(f->ObjName)) continue;
            fields.Write();
            f->DropDependDef();
            // What follows a dropped column moves up, so appending alone no longer explains the
            // order.
            m->SetUpdateFieldPosition(true);
        }
    }
    if (fields.Written()) {
        exec->AddComment(CRLF);
        RestoreComputedFields(c);
    }

    bool any = false;
    for (auto& e : c.TObjs()->Tbl) {
        TTblData* t = AsTable(e.Obj.get());
        if (!t->ObjCreated() || t->RefObj()) continue;
        if (!any) {
            // Written once, before the first table goes, so that the drops run on a new
            // connection.
            exec->AddReConnect();
            exec->AddComment("/* Drop tables... */");
            any = true;
        }
        t->DropDependDef();
    }
    if (any) exec->AddComment(CRLF);
}

// Works out how each table stands after the script so far and writes a statement only where that
// differs from the master. autoEnableBefore is the database's setting while tables were being
// created; autoEnableNow has a value only if that setting was since applied to the tables.
void TTblData::AlterPublications(TCompareContext& c, bool autoEnableBefore, std::optional<bool> autoEnableNow) {
    TScriptHolder* exec = c.SQLExec();
    THeading heading(exec, "/* Alter table publication... */");
    for (auto& e : c.MObjs()->Tbl) {
        TTblData* m = AsTable(e.Obj.get());
        auto* t = dynamic_cast<TTblData*>(m->RefObj());
        if (m->CompExclude || !m->ObjCreated()) continue;
        // A table created or recreated by this script is as its statement
        // and the live database's inclusion at the time made it.
        const bool recreated = t && t->GlobalTemporary && !m->GlobalTemporary;
        bool published = t && !recreated ? t->Published : m->PublishedOnCreation(autoEnableBefore);
        // Example: a live table is unpublished and so is the master's, but the new setting is true
        // and covers it; it now counts as published, and DISABLE is written.
        if (autoEnableNow && m->IncludedByAll()) published = *autoEnableNow;
        if (published == m->Published) continue;
        heading.Write();
        exec->Add(m->PublicationDef(), stStatement, m->ObjName, dboTable, odbAlter, "", "");
        // The live side is kept in step with the script, so the same difference is not found
        // again.
        if (t) t->Published = m->Published;
    }
    if (heading.Written()) exec->AddComment(CRLF);
}

void TTblData::UpdateFieldPositions(TCompareContext& c) {
    if (c.DatabaseType() != dbInterBase || !c.IBServerOptions().IBCompareOptions.UpdateFieldPosition) return;
    TScriptHolder* exec = c.SQLExec();
    const TIBSQLServerVersionType v = c.IBServerOptions().SQLServerVersion;
    for (auto& e : c.MObjs()->Tbl) {
        TTblData* m = AsTable(e.Obj.get());
        if (m->CompExclude || !m->UpdateFieldPosition()) continue;
        // A release that only appends columns where the reference has them
        // last needs no position statement: one per column of every such
        // table would otherwise be most of its script.
        const bool reached = m->OrderReachedByAppending();
        m->ForgetColumnChanges();
        if (reached) {
            // Set directly, because the setter also touches the counterpart's mark.
            m->fUpdFldPos = false;
            continue;
        }
        // Every column gets a statement, not just those that moved, counting from 1 in the
        // master's order: B, A, C become 1, 2, 3. Going through them in this order leaves the
        // earlier ones settled while the later ones are placed.
        int p = 0;
        for (auto& fe : m->Flds) {
            ++p;
            const std::string& col = fe.Obj->ObjName;
            std::string text;
            // For these versions the position is written into the system table, where names are
            // compared as values and are therefore quoted as literals, not as identifiers.
            if (v == st_InterBase_4x || v == st_InterBase_5x)
                text = "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = " + IntToStr(p) + CRLF +
                       " WHERE RDB$RELATION_NAME = " + QuoteLiteral(m->ObjName) +
                       " AND RDB$FIELD_NAME = " + QuoteLiteral(col);
            else
                text = "ALTER TABLE " + c.QuoteIdent(m->ObjName) + " ALTER COLUMN " + c.QuoteIdent(col) +
                       " POSITION " + IntToStr(p);
            exec->Add(text, stStatement, col, dboField, odbAlter, m->ObjName, "");
        }
        m->fUpdFldPos = false;
    }
}

}  // namespace dbc
