/*
 * Writes the CREATE INDEX text of an index and runs the three passes that bring the target's
 * indices in line with the master's. The drop pass removes target indices without a counterpart,
 * the create pass writes master indices whose counterpart is missing or already dropped, and the
 * alter pass handles the remaining differences within pairs. They share the ObjCreated state of
 * both sides, and CreatedInScript, which the create pass sets and the alter pass reads, so
 * creation has to run before alteration.
 */
#include "engine/kinds/IdxData.h"

#include "engine/model/CompareContext.h"
#include "engine/core/TextHelpers.h"
#include "engine/model/ScriptHolder.h"
#include "engine/model/Objs.h"

namespace dbc {

TIdxData::TIdxData(TCustomObjs* aObjs) : TDbObj(aObjs) { SetObjType(dboIndex); }

TIdxData::~TIdxData() { ClearFlds(); }

void TIdxData::ClearFlds() {
    Flds.Clear();
    IncludeCols.Clear();
}

std::string TIdxData::FieldsSeq() const {
    std::string s;
    for (int i = 0; i < Flds.Count(); ++i) {
        if (i) s += ", ";
        s += QuoteIdent(Flds.Key(i));
        // Only sort type 2 adds a word: columns A and B with type 2 on B give A, B DESC.
        if (Flds[i] && Flds[i]->Extras().IndexSortType == 2) s += " DESC";
    }
    return s;
}

// The active state is not part of this text, so the alter pass can tell a changed definition,
// which needs a new index, from a mere switch of activity. Body follows COMPUTED BY directly and
// must bring its own parentheses.
std::string TIdxData::Def() const {
    std::string s = "CREATE ";
    if (Unique) s += "UNIQUE ";
    if (Desc) s += "DESC ";
    s += "INDEX " + QuoteIdent(ObjName) + " ON " + QuoteIdent(TblName);
    if (Body.empty()) s += "(" + FieldsSeq() + ")";
    else s += " COMPUTED BY" + Body;
    if (!Condition.empty()) s += " WHERE " + Condition;
    return s;
}

unsigned TIdxData::KeyBytes(const TCustomObjs* objs, const std::string& table,
                            const std::vector<std::string>& columns) {
    // A record number and the node's header beside the key; a column the
    // structure does not know (an expression's) counts as a wide one.
    const unsigned kEntryOverhead = 12, kUnknownColumn = 64;
    unsigned bytes = kEntryOverhead;
    for (const std::string& c : columns) {
        const TFldData* f = objs ? objs->GetTableField(table, c) : nullptr;
        // Columns of lengths 4 and 20 give 12 + 5 + 21 = 38 bytes; a single unknown column, or one
        // of length zero, gives 12 + 64 = 76.
        bytes += f && f->FieldLength > 0 ? static_cast<unsigned>(f->FieldLength) + 1 : kUnknownColumn;
    }
    return bytes;
}

TDbObj::TRowWork TIdxData::CreateWork() const {
    std::vector<std::string> columns;
    for (int i = 0; i < Flds.Count(); ++i) columns.push_back(Flds.Key(i));
    // A computed index keys one expression.
    if (columns.empty()) columns.emplace_back();
    return {TblName, KeyBytes(Objs(), TblName, columns)};
}

void TIdxData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    if (DatabaseType() == dbInterBase) AddReConnect();
}

std::string TIdxData::DropDef() const { return TDbObj::DropDef(); }

// ---- Comparison passes ----------------------------------------------------

void TIdxData::DropIndices(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    bool any = false;
    TObjList& list = c.TObjs()->Idx;
    for (int i = 0; i < list.Count(); ++i) {
        TDbObj* t = list[i];
        // A paired index is left to the later passes even if its definition differs.
        if (t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Drop Index... */");
        any = true;
        t->DropDependDef();
    }
    if (any) exec->AddComment(CRLF);
}

void TIdxData::CreateIndices(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    // Reset for the whole list first, because the loop below skips some indices and a stale flag
    // would make the alter pass pass over them.
    for (auto& e : c.MObjs()->Idx) static_cast<TIdxData*>(e.Obj.get())->CreatedInScript = false;
    for (auto& e : c.MObjs()->Idx) {
        auto* m = static_cast<TIdxData*>(e.Obj.get());
        if (m->CompExclude) continue;
        if (m->RefObj() && m->RefObj()->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Create index... */");
        any = true;
        // The index may exist before its turn comes, so only a change from absent to created
        // during this call sets the flag.
        const bool wasCreated = m->ObjCreated();
        m->CreateDependDef();
        m->CreatedInScript = !wasCreated && m->ObjCreated();
        // CREATE INDEX cannot state inactivity, so a second statement is needed.
        if (m->CreatedInScript && !m->Active)
            exec->Add("ALTER INDEX " + m->QuoteIdent(m->ObjName) + " INACTIVE", stStatement, m->ObjName, dboIndex,
                      odbAlter, "", "");
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

void TIdxData::AlterIndices(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    auto heading = [&] {
        if (!any) exec->AddComment("/* Alter index (Drop, Create)... */");
        any = true;
    };
    auto activity = [&](TIdxData* m) {
        TStatement* st = exec->Add("ALTER INDEX " + m->ObjFullName() + (m->Active ? " ACTIVE" : " INACTIVE"),
                                   stStatement, m->ObjName, dboIndex, odbAlter, "", "");
        // Made active, the index is built again from every row.
        if (st && m->Active) {
            const TRowWork work = m->CreateWork();
            exec->SetRowWork(st, work.Table, work.BytesPerRow);
        }
    };
    for (auto& e : c.MObjs()->Idx) {
        auto* m = static_cast<TIdxData*>(e.Obj.get());
        auto* t = dynamic_cast<TIdxData*>(m->RefObj());
        if (m->CompExclude || !t) continue;
        // The create pass has already written definition and activity, leaving only the
        // description to compare.
        if (m->CreatedInScript) {
            if (describe && m->Description != t->Description) exec->AddDescription(m);
            continue;
        }
        if (m->Def() != t->Def()) {
            heading();
            // Each half checks its own side's state, so nothing is dropped or created twice.
            if (t->ObjCreated()) t->DropDependDef();
            if (!m->ObjCreated()) {
                m->CreateDependDef();
                // A recreated index comes back active; keep the master's state.
                if (m->ObjCreated() && !m->Active) activity(m);
            }
        } else if (m->Active != t->Active) {
            heading();
            activity(m);
            // Keeps the target's record in step with the statement just written.
            t->Active = m->Active;
        }
        if (describe && m->Description != t->Description) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

}  // namespace dbc
