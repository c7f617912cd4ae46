/*
 * Writes the script statements that declare, redeclare and drop external functions, and gets what
 * depends on them out of the way first. The passes split the functions by RefObj(): a master
 * function without a counterpart is declared, one whose Def() differs from its counterpart's is
 * dropped and declared again, and a target function without a counterpart is dropped. ObjCreated()
 * keeps the declare and drop passes from handling a function that was dealt with earlier.
 * DoBeforeDrop and DoAfterDrop surround the drop of a single function, while a redeclaration
 * releases its users through ReleaseUsersForRedeclare.
 */
#include "engine/kinds/UdfData.h"

#include "engine/core/TextHelpers.h"
#include "engine/kinds/RoutineData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/CompareContext.h"
#include "engine/model/Objs.h"
#include "engine/model/ScriptHolder.h"

namespace dbc {

TUdfData::TUdfData(TCustomObjs* aObjs) : TDbObj(aObjs), fRtnFld(std::make_unique<TFldData>(aObjs)) {
    SetObjType(dboFunction);
    // The result is held apart from PrmList, so it is told here which function it belongs to.
    fRtnFld->OwnObj = this;
}

TUdfData::~TUdfData() = default;

// RedeclareFunctions compares these texts, so a change to the wording here must apply to both
// sides alike. Arguments stand on one line without parentheses, and the line is left out when
// there are none: arguments a and b give the name, "a, b", RETURNS and ENTRY_POINT on four lines.
std::string TUdfData::Def() const {
    std::string s = "DECLARE EXTERNAL FUNCTION " + QuoteIdent(ObjName) + CRLF;
    if (!PrmList.Empty()) {
        for (int i = 0; i < PrmList.Count(); ++i) {
            if (i) s += ", ";
            s += PrmList[i]->Def();
        }
        s += CRLF;
    }
    s += "RETURNS " + fRtnFld->Def();
    if (FreeIt) s += " FREE_IT";
    s += CRLF;
    s += "ENTRY_POINT " + QuoteLiteral(EntryPoint) + " MODULE_NAME " + QuoteLiteral(ModuleName);
    return s;
}

// Walks the links to the users and drops the target's views and computed columns that call this
// function. A link whose user was dropped becomes inactive, which marks it as settled.
void TUdfData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
    for (int i = 0; i < UseIn().Count(); ++i) {
        TDependObj* L = UseIn()[i];
        if (!L->Obj) continue;
        if (auto* f = dynamic_cast<TFldData*>(L->Obj)) {
            // The owner name of a field may be that of a view; then the whole view goes, and the
            // field is tested as a computed column only when the target has no such view.
            if (TViwData* v = target ? target->GetView(f->OwnName) : nullptr) {
                v->DropDependDef();
                L->Active = false;
            } else if (f->Computed() && f->ObjCreated()) {
                f->DropDependDef();
                L->Active = false;
            }
        } else if (auto* t = dynamic_cast<TTblData*>(L->Obj); t && !L->ObjField.empty()) {
            // Here the link names a table and a column, so the column is looked up in the target
            // by both names.
            TFldData* f = target ? target->GetTableField(t->ObjName, L->ObjField) : nullptr;
            if (f && f->Computed() && f->ObjCreated()) {
                f->DropDependDef();
                L->Active = false;
            }
        }
    }
}

// The reverse of DoBeforeDrop: views and computed columns the master still wants are created again
// if they are not marked as created. Without a master collection nothing is restored.
void TUdfData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
    if (!master) return;
    for (int i = 0; i < UseIn().Count(); ++i) {
        auto* F = dynamic_cast<TFldData*>(UseIn()[i]->Obj);
        if (!F) continue;
        if (TViwData* v = master->GetView(F->OwnName); v && !v->ObjCreated()) v->CreateDependDef();
        if (F->Computed()) {
            TFldData* mf = master->GetTableField(F->OwnName, F->ObjName);
            if (mf && !mf->ObjCreated()) mf->CreateDependDef();
        }
    }
}

// ---- Comparison passes ----------------------------------------------------

void TUdfData::DeclareFunctions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Udf) {
        auto* m = dynamic_cast<TUdfData*>(e.Obj.get());
        // A function may have been created earlier by something that needed it; ObjCreated() keeps
        // it from being declared twice.
        if (!m || m->CompExclude || m->RefObj() || m->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Declare UDF */");
        any = true;
        m->CreateDependDef();
        if (describe && !m->Description.empty()) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

void TUdfData::ReleaseUsersForRedeclare(TDbObj& function, TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    TCustomObjs* target = c.TObjs();
    auto dropView = [&](TViwData* v, const char* why) {
        exec->AddComment(function.GenComment(why));
        v->DropDependDef();
        // Marks the master view too, so that AlterViews builds the view again even when both
        // definitions are equal.
        v->SetReCreate(true);
    };
    for (int i = 0; i < function.UseIn().Count(); ++i) {
        TDependObj* L = function.UseIn()[i];
        TDbObj* user = L->Obj;
        if (!user) continue;
        // Procedures and triggers get their bodies back in their own passes,
        // computed columns in the table pass, views in the view pass.
        if (auto* p = dynamic_cast<TRoutineData*>(user)) {
            // A routine that already has the empty body gets no second statement, for instance
            // when it uses two changed functions; its link is settled either way.
            if (p->ObjCreated() && p->Body != p->EmptyBody()) {
                const char* kind = p->CollectionKind() == dboProcedure ? "procedure" : "function";
                exec->AddComment(std::string("/* Empty dependent ") + kind +
                                 " body before Function Alter (Drop/Create) */");
                p->AssignEmptyBody(true);
            }
            L->Active = false;
        } else if (auto* t = dynamic_cast<TTrgData*>(user)) {
            if (t->ObjCreated() && t->Body != t->EmptyBody()) {
                exec->AddComment("/* Empty dependent trigger body before Function Alter (Drop/Create) */");
                t->AssignEmptyBody();
            }
            L->Active = false;
        } else if (auto* tbl = dynamic_cast<TTblData*>(user)) {
            TFldData* f = L->ObjField.empty() ? nullptr : tbl->FieldByName(L->ObjField);
            if (f && f->Computed()) {
                exec->AddComment("/* Drop Computed field before Function Alter (Drop/Create) */");
                f->DropDependDef();
            }
        } else if (auto* f = dynamic_cast<TFldData*>(user)) {
            if (f->Computed()) {
                exec->AddComment(function.GenComment("drop calc-field for UDF alter"));
                f->DropDependDef();
            } else if (TViwData* v = target->GetView(f->OwnName)) {
                dropView(v, "drop view (field) for UDF alter");
            }
        } else if (auto* v = dynamic_cast<TViwData*>(user)) {
            dropView(v, "drop view for UDF alter");
        }
    }
}

void TUdfData::RedeclareFunctions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    const bool describe = c.CompareObjects().Contains(coDescription);
    bool any = false;
    for (auto& e : c.MObjs()->Udf) {
        auto* m = dynamic_cast<TUdfData*>(e.Obj.get());
        auto* t = m ? dynamic_cast<TUdfData*>(m->RefObj()) : nullptr;
        if (!t || m->CompExclude) continue;
        // The declarations are compared as whole text, so a different module name alone is enough
        // to redeclare.
        if (m->Def() != t->Def()) {
            if (!any) exec->AddComment("/* Alter UDF(Drop/Declare) */");
            any = true;
            // Must come before the DROP, which the server refuses while other objects still use
            // the function. Both statements below are added directly, not through DropDependDef
            // and CreateDependDef.
            ReleaseUsersForRedeclare(*t, c);
            exec->Add("DROP EXTERNAL FUNCTION " + t->ObjFullName(), stStatement, t->ObjName, dboFunction, odbDrop, "", "");
            exec->Add(m->Def(), stStatement, m->ObjName, dboFunction, odbCreate, "", "");
        }
        if (describe && m->Description != t->Description) exec->AddDescription(m);
    }
    if (any) exec->AddComment(CRLF);
}

void TUdfData::DropFunctions(TCompareContext& c) {
    TScriptHolder* exec = c.SQLExec();
    bool any = false;
    for (auto& e : c.TObjs()->Udf) {
        auto* t = dynamic_cast<TUdfData*>(e.Obj.get());
        if (!t || t->CompExclude || t->RefObj() || !t->ObjCreated()) continue;
        if (!any) exec->AddComment("/* Drop UDF */");
        any = true;
        t->DropDependDef();
    }
    if (any) exec->AddComment(CRLF);
}

}  // namespace dbc
