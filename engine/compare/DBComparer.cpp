#include "engine/compare/DBComparer.h"

#include <iostream>
#include <typeinfo>

#include "engine/core/TextHelpers.h"
#include "engine/exec/SQLExec.h"
#include "engine/model/CompareContext.h"
#include "engine/extract/CustomExtract.h"
#include "engine/kinds/ColData.h"
#include "engine/kinds/CtrData.h"
#include "engine/kinds/DbsData.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/FncData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/GntData.h"
#include "engine/kinds/IdxData.h"
#include "engine/kinds/PkgData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/RolData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/DBStructure.h"
#include "engine/core/IbReservedWords.h"

namespace dbc {

namespace {

enum class Needs { Always, Kind, AnyConstraint, AnyGrant };

struct TPassRow {
    int number;
    Needs needs;
    TCmpObjType kind;  // when needs == Kind
    TComparePass pass; // none: a pass of another dialect, a kind not built yet, or one the comparer runs itself
};

// The one place where the order of the comparison passes lives. Dependants are
// emptied or dropped before what they use changes, new base objects are created
// before what uses them, and emptied bodies are restored at the end.
const TPassRow kPasses[] = {
    {1, Needs::Always, coTable, &TTblData::PreCompare},
    {2, Needs::Always, coTable, nullptr},  // script header: run by CompareDatabases itself
    {3, Needs::Always, coTable, nullptr},  // database character set: run by CompareDatabases itself
    {4, Needs::Always, coTable, nullptr},  // schemas: other dialects
    {5, Needs::AnyConstraint, coTable, &TCtrData::DropConstraints},
    // Passes added after the numbered ones take the next numbers, wherever
    // they run: collations before anything can use them, dropped last.
    {46, Needs::Kind, coCollation, &TColData::CreateCollations},
    {47, Needs::Kind, coCollation, &TColData::SetCharSetDefaults},
    {6, Needs::Kind, coDomain, &TDmnData::CreateDomains},
    {7, Needs::Kind, coFunction, &TUdfData::DeclareFunctions},
    {8, Needs::Kind, coTrigger, &TTrgData::EmptyBeforeDrop},
    {9, Needs::Kind, coProcedure, &TPrcData::DropProcedures},
    // PSQL functions follow the procedures through the whole run: they are
    // routines with bodies that call and are called by procedures, triggers,
    // views and other functions, so they are emptied, dropped, created empty
    // and restored at the same points, each right after the procedures.
    {9, Needs::Kind, coFunction, &TFncData::DropFunctions},
    // Packages are called by the routines above and call them: a package that
    // goes or changes its header goes once the routines that go are empty,
    // releasing what still calls it; a changed body goes too, since nothing
    // depends on a body. All before the tables and domains they use change.
    {9, Needs::Kind, coPackage, &TPkgData::DropPackages},
    {10, Needs::Kind, coTrigger, &TTrgData::DropTriggers},
    {11, Needs::Kind, coIndex, &TIdxData::DropIndices},
    {12, Needs::Kind, coView, &TViwData::DropViews},
    {13, Needs::Kind, coFunction, &TUdfData::RedeclareFunctions},
    {14, Needs::Kind, coException, &TExcData::DropExceptions},
    {15, Needs::Kind, coFunction, &TUdfData::DropFunctions},
    {16, Needs::Kind, coDomain, &TDmnData::AlterDomains},
    // Unlike a procedure, a function is called from computed columns, checks
    // and views, which the next passes write: new arguments must be there first.
    {16, Needs::Kind, coFunction, &TFncData::AlterSignatures},
    {17, Needs::Kind, coTable, &TTblData::CreateTables},
    {18, Needs::Kind, coTable, &TTblData::AlterTables},
    {19, Needs::Kind, coTable, &TTblData::DropTables},
    {20, Needs::Kind, coProcedure, &TPrcData::CreateProcedures},
    {20, Needs::Kind, coFunction, &TFncData::CreateFunctions},
    // Headers with the routines: the tables they declare types of exist now,
    // and what is created from here on may call them.
    {20, Needs::Kind, coPackage, &TPkgData::CreatePackages},
    {21, Needs::Kind, coDomain, &TDmnData::DropDomains},
    {22, Needs::Kind, coView, &TViwData::CreateViews},
    {23, Needs::Kind, coView, &TViwData::AlterViews},
    {24, Needs::Kind, coRule, nullptr},  // rules: other dialects
    {25, Needs::Kind, coIndex, &TIdxData::CreateIndices},
    {26, Needs::Kind, coIndex, &TIdxData::AlterIndices},
    {27, Needs::Kind, coGenerator, &TGnrData::CreateGenerators},
    {28, Needs::Kind, coException, &TExcData::CreateExceptions},
    {29, Needs::Kind, coException, &TExcData::AlterExceptions},
    {30, Needs::AnyConstraint, coTable, &TCtrData::CreateConstraints},
    {31, Needs::Kind, coProcedure, &TPrcData::AlterProceduresAndCreateDefaults},
    // After the procedures: a procedure whose parameters change has emptied
    // the functions that call it, which get their new bodies against it here.
    {31, Needs::Kind, coFunction, &TFncData::AlterFunctions},
    {32, Needs::Kind, coTrigger, &TTrgData::CreateTriggers},
    {33, Needs::Kind, coView, &TViwData::CreateViews},
    {34, Needs::Kind, coTrigger, &TTrgData::AlterTriggers},
    {35, Needs::Kind, coGenerator, &TGnrData::DescribeAndDropGenerators},
    {36, Needs::Kind, coProcedure, &TPrcData::AlterProcedures},
    {36, Needs::Kind, coFunction, &TFncData::AlterFunctions},
    // The bodies once every routine and table has its final shape: a body may
    // use any of them, and nothing waits for a body.
    {37, Needs::Kind, coPackage, &TPkgData::CreatePackageBodies},
    {38, Needs::Kind, coTable, &TTblData::UpdateFieldPositions},
    {39, Needs::Kind, coTable, &TDbsData::AlterPublication},
    {40, Needs::Kind, coRole, &TRolData::CreateRoles},
    {40, Needs::Kind, coRole, &TRolData::AlterRoles},
    {41, Needs::Always, coTable, nullptr},  // events: other dialects
    {42, Needs::Always, coTable, nullptr},  // schema dropping: other dialects
    {43, Needs::AnyGrant, coTable, &TGntData::RevokeAndGrant},
    {44, Needs::Kind, coRole, &TRolData::DropRoles},
    {48, Needs::Kind, coCollation, &TColData::DropCollations},
    // The database's own properties depend on no object; they come last.
    {45, Needs::Always, coTable, &TDbsData::AlterDatabase},
};

bool PassSelected(const TPassRow& row, const TCmpObjSetType& objs) {
    switch (row.needs) {
        case Needs::Always: return true;
        case Needs::Kind: return objs.Contains(row.kind);
        case Needs::AnyConstraint:
            return objs.Contains(coPrimaryKey) || objs.Contains(coForeignKey) || objs.Contains(coUnique) ||
                   objs.Contains(coCheck);
        case Needs::AnyGrant:
            return objs.Contains(coGrant) || objs.Contains(coRoleGrant) || objs.Contains(coUserGrant);
    }
    return false;
}

// What the passes of the kinds see of the comparer that runs them.
class TComparerContext final : public TCompareContext {
public:
    explicit TComparerContext(TDBComparer& c) : fC(c) {}
    TCustomObjs* MObjs() const override { return fC.MObjs(); }
    TCustomObjs* TObjs() const override { return fC.TObjs(); }
    TScriptHolder* SQLExec() const override { return fC.SQLExec(); }
    TCmpObjSetType CompareObjects() const override { return fC.CompareObjects; }
    TDatabaseType DatabaseType() const override { return fC.DatabaseType; }
    TIBComparerOptions& IBServerOptions() override { return fC.IBServerOptions(); }
    std::string QuoteIdent(const std::string& ident) const override { return fC.QuoteIdent(ident); }
    void AddWarning(const std::string& text, TStatement* statement) override { fC.AddWarning(text, statement); }
    void DoErrorMessage(const std::string& text) override { fC.DoErrorMessage(text); }

private:
    TDBComparer& fC;
};

}  // namespace

TCustomDBComparer::TCustomDBComparer(TComponent* owner) : TComponent(owner) {}

TCustomDBComparer::~TCustomDBComparer() {
    // The structures stay: they must not point at each other through us, nor
    // at our own script holder.
    if (TCustomObjs* m = MObjs()) m->SetLinkedObjs(nullptr);
    ForgetScriptHolder(fInternalSQLExec.get());
}

void TCustomDBComparer::ForgetScriptHolder(TCustomSQLExec* exec) {
    if (!exec) return;
    for (TCustomObjs* o : {MObjs(), TObjs()})
        if (o && o->SQLExec() == exec) o->SetSQLExec(nullptr);
}

void TCustomDBComparer::SetShowFullLog(bool v) {
    fShowFullLog = v;
    for (TDBStructure* s : {fDBMaster.get(), fDBTarget.get()})
        if (s && s->Extractor()) s->Extractor()->ShowFullLog = v;
}

void TCustomDBComparer::LinkStructure(TDBStructure* s, TCompareRoleType role) {
    if (!s) return;
    if (s->Extractor()) {
        s->Extractor()->ShowFullLog = fShowFullLog;
        DatabaseType = s->Extractor()->DatabaseType();
    }
    s->Objs()->SetCompareRole(role);
}

void TCustomDBComparer::SetDBStructureMaster(TDBStructure* s) {
    TDBStructure* old = fDBMaster.get();
    if (old && old != s && old->Objs()) old->Objs()->SetLinkedObjs(nullptr);
    fDBMaster = s;
    LinkStructure(s, crMasterRole);
    LinkStructures();
}

void TCustomDBComparer::SetDBStructureTarget(TDBStructure* s) {
    TDBStructure* old = fDBTarget.get();
    if (old && old != s && old->Objs()) old->Objs()->SetLinkedObjs(nullptr);
    fDBTarget = s;
    LinkStructure(s, crTargetRole);
    LinkStructures();
}

void TCustomDBComparer::LinkStructures() {
    if (!fDBMaster.get() || !fDBTarget.get()) return;
    MObjs()->SetCompareRole(crMasterRole);
    TObjs()->SetCompareRole(crTargetRole);
    MObjs()->SetLinkedObjs(TObjs());
}

void TCustomDBComparer::Notification(TComponent* aComponent, TOperation operation) {
    TComponent::Notification(aComponent, operation);
    // A structure that went away leaves its partner unlinked.
    if (operation == TOperation::opRemove) {
        if (aComponent == fLinkedExecComponent) {
            ForgetScriptHolder(fLinkedExec);
            fLinkedExec = nullptr;
            fLinkedExecComponent = nullptr;
        }
        if (!fDBMaster.get() && fDBTarget.get()) fDBTarget->Objs()->SetLinkedObjs(nullptr);
        if (!fDBTarget.get() && fDBMaster.get()) fDBMaster->Objs()->SetLinkedObjs(nullptr);
    }
}

void TCustomDBComparer::SetExtractorMaster(TCustomExtract* e) { fExtractorMaster = e; }
void TCustomDBComparer::SetExtractorTarget(TCustomExtract* e) { fExtractorTarget = e; }
void TCustomDBComparer::SetSQLExec(TCustomSQLExec* e) {
    fSQLExec = e;
    fLinkedExec = e;
    fLinkedExecComponent = e;
}

TCustomSQLExec* TCustomDBComparer::SQLExec() const {
    if (fSQLExec.get()) return fSQLExec.get();
    return fInternalSQLExec.get();
}

TSQLExec* TCustomDBComparer::InternalSQLExec() {
    if (!fInternalSQLExec) {
        fInternalSQLExec = std::make_unique<TSQLExec>(this);
        fInternalSQLExec->OnErrorMessage = OnErrorMessage;
        fInternalSQLExec->OnLogNextLine = OnLogNextLine;
        fInternalSQLExec->OnProgressUpdate = OnProgressUpdate;
    }
    return fInternalSQLExec.get();
}

TCustomObjs* TCustomDBComparer::MObjs() const { return fDBMaster.get() ? fDBMaster->Objs() : nullptr; }
TCustomObjs* TCustomDBComparer::TObjs() const { return fDBTarget.get() ? fDBTarget->Objs() : nullptr; }

std::string TCustomDBComparer::QuoteIdent(const std::string& ident) const {
    if (DatabaseType != dbInterBase) return ident;
    return IbQuoteIdent(ident, fIBServerOptions.SQLDialect, fIBServerOptions.SQLServerVersion);
}

void TCustomDBComparer::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

void TCustomDBComparer::DoErrorMessage(const std::string& text) {
    if (OnErrorMessage) OnErrorMessage(this, text);
    else std::cerr << text << std::endl;
}

void TCustomDBComparer::AddWarning(const std::string& text, TStatement* statement) {
    WrnScript.push_back(TWrnLine{text, statement});
}

void TCustomDBComparer::PairObjects() {
    TCustomObjs* m = MObjs();
    TCustomObjs* t = TObjs();
    if (!m || !t) return;
    auto mLists = m->KindLists();
    auto tLists = t->KindLists();
    // Forget an earlier comparison first: a stale counterpart would be wrong.
    for (TCustomObjs* objs : {m, t})
        for (TObjList* l : objs->KindLists())
            for (auto& e : *l) {
                e.Obj->SetRefObj(nullptr);
                for (int i = 0; i < e.Obj->FieldCount(); ++i)
                    if (TDbObj* f = e.Obj->FieldAt(i)) f->SetRefObj(nullptr);
            }
    // The columns of two paired tables, or of two paired views, pair by name.
    auto pairFields = [](TDbObj* a, TDbObj* b) {
        if (a->CollectionKind() != b->CollectionKind()) return;
        for (int i = 0; i < a->FieldCount(); ++i) {
            TDbObj* f = a->FieldAt(i);
            if (!f) continue;
            if (TDbObj* g = b->FindField(f->ObjName)) {
                f->SetRefObj(g);
                g->SetRefObj(f);
            }
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        auto& firstLists = pass == 0 ? mLists : tLists;
        auto& otherLists = pass == 0 ? tLists : mLists;
        for (size_t k = 0; k < firstLists.size(); ++k) {
            for (auto& e : *firstLists[k]) {
                TDbObj* a = e.Obj.get();
                TDbObj* b = otherLists[k]->Find(a->ObjKeyDef());
                // One list may hold kinds that share a name space (external and
                // PSQL functions): one of each is a drop and a create, no pair.
                if (!b || typeid(*a) != typeid(*b)) continue;
                a->SetRefObj(b);
                b->SetRefObj(a);
                pairFields(a, b);
            }
        }
    }
    if (m->DatabaseType() == dbInterBase && t->DatabaseType() == dbInterBase) {
        static const std::string kCheck = "WITH CHECK OPTION";
        for (auto& e : m->Viw) {
            TDbObj* mv = e.Obj.get();
            TDbObj* tv = mv->RefObj();
            if (!tv || mv->Body.size() < kCheck.size() || tv->Body.size() < kCheck.size()) continue;
            std::string mt = mv->Body.substr(mv->Body.size() - kCheck.size());
            std::string tt = tv->Body.substr(tv->Body.size() - kCheck.size());
            if (SameText(mt, kCheck) && SameText(tt, kCheck) && mt != tt)
                tv->Body.replace(tv->Body.size() - kCheck.size(), kCheck.size(), mt);
        }
    }
    m->SetSourceDefinition();
    t->SetSourceDefinition();
    for (TCustomObjs* objs : {m, t}) {
        const bool master = objs == m;
        for (TObjList* l : objs->KindLists())
            for (auto& e : *l) {
                TDbObj* o = e.Obj.get();
                o->SetObjCreated(master ? o->RefObj() != nullptr : true);
                if (o->CollectionKind() == dboTable)
                    for (int i = 0; i < o->FieldCount(); ++i) {
                        TDbObj* f = o->FieldAt(i);
                        f->SetObjCreated(master ? f->RefObj() != nullptr : true);
                    }
            }
    }
}

TDBComparer::TDBComparer(TComponent* owner) : TCustomDBComparer(owner) {
    AllowExtractMaster = true;
    AllowExtractTarget = true;
    AllowCompare = true;
}

TDBComparer::~TDBComparer() = default;

void TDBComparer::CompareDatabases() {
    if (!AllowCompare) return;
    if (!DBStructureTarget()) {
        DoErrorMessage(ClassName() + "(" + Name + "): property DBStructureTarget not assigned.");
        return;
    }
    if (!DBStructureMaster()) {
        DoErrorMessage(ClassName() + "(" + Name + "): property DBStructureMaster not assigned.");
        return;
    }
    WrnScript.clear();
    fMsgMngr.Clear();
    for (TCustomObjs* o : {MObjs(), TObjs()}) {
        o->CurrentSchema.clear();
        o->CurrentSchemaPath.clear();
    }
    LinkStructures();
    PairObjects();
    if (OnBeforeCompare) OnBeforeCompare(this);

    TCustomSQLExec* exec = SQLExec();
    if (!exec) exec = InternalSQLExec();
    exec->Clear();
    if (auto* sqlExec = dynamic_cast<TSQLExec*>(exec)) {
        sqlExec->SetIBServerOptions(TObjs()->IBServerOptions());
        sqlExec->SetConnectionOptions(TObjs()->ConnectionOptions());
    }
    for (TCustomObjs* o : {MObjs(), TObjs()}) {
        o->IBServerOptions().IBCompareOptions.Assign(IBServerOptions().IBCompareOptions);
        o->SetSQLExec(exec);
    }
    ConnectionOptions.Assign(TObjs()->ConnectionOptions());

    DoLogNextLine("Comparing databases...");
    TComparerContext context(*this);
    for (const TPassRow& row : kPasses) {
        if (row.number == 2) {
            AddScriptHeader();
            continue;
        }
        if (row.number == 3) {
            CompareDatabaseCharSet();
            continue;
        }
        if (!row.pass || !PassSelected(row, CompareObjects)) continue;
        if (row.number == 22) {
            // A failing view creation must not end the comparison.
            try {
                row.pass(context);
            } catch (const std::exception& e) {
                DoErrorMessage(e.what());
            }
            continue;
        }
        row.pass(context);
    }
    if (OnAfterCompare) OnAfterCompare(this);
}

void TDBComparer::AddScriptHeader() {
    TCustomSQLExec* exec = SQLExec();
    TCustomObjs* t = TObjs();
    if (!exec || !t) return;
    const TIBServerOptions& to = t->IBServerOptions();
    if (!Trim(to.DBInfoDef()).empty()) exec->AddComment(to.DBInfoDef() + CRLF);
    std::string names = to.DBCharSetDef();
    if (!Trim(names).empty()) exec->Add(names, stSetNames, to.DBCharSet(), dboUnknown, odbUnknown, "", "");
    if (to.SQLDialect == 2 || to.SQLDialect == 3)
        exec->Add(to.SQLDialectDef(), stSqlDialect, IntToStr(to.SQLDialect), dboUnknown, odbUnknown, "", "");
    std::string con = IBServerOptions().ConnectDatabaseDef(t->ConnectionOptions());
    if (!con.empty()) exec->Add(con, stConnect, "", dboUnknown, odbUnknown, "", "");
    if (!IBServerOptions().IBCompareOptions.GenerateCOMMIT)
        exec->Add("SET AUTODDL ON", stSet, "", dboUnknown, odbUnknown, "", "");
}

void TDBComparer::CompareDatabaseCharSet() {
    if (DatabaseType != dbInterBase || !IBServerOptions().IBCompareOptions.DbCharsetCompare) return;
    const std::string ms = MObjs()->IBServerOptions().DBCharSet();
    if (ms == TObjs()->IBServerOptions().DBCharSet()) return;
    TCustomSQLExec* exec = SQLExec();
    if (!ms.empty()) {
        exec->Add("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = " + QuoteLiteral(ms), stStatement, "",
                  dboUnknown, odbUnknown, "", "");
        exec->Add("SET NAMES " + ms, stCharSet, "", dboUnknown, odbUnknown, "", "");
    } else {
        exec->Add("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = Null", stStatement, "", dboUnknown, odbUnknown,
                  "", "");
        exec->Add("SET NAMES NONE", stCharSet, "", dboUnknown, odbUnknown, "", "");
    }
    exec->AddReConnect();
}

bool TDBComparer::ExtractSide(bool master) {
    TCustomExtract* ex = master ? ExtractorMaster() : ExtractorTarget();
    TDBStructure* s = master ? DBStructureMaster() : DBStructureTarget();
    if (TNotifyEvent& before = master ? OnBeforeExtractMaster : OnBeforeExtractTarget) before(this);
    const char* side = master ? "Master" : "Target";
    if (!ex) {
        DoErrorMessage(ClassName() + "(" + Name + "): property Extractor" + side + " not assigned.");
        return false;
    }
    if (!s) {
        DoErrorMessage(ClassName() + "(" + Name + "): property DBStructure" + side + " not assigned.");
        return false;
    }
    ex->SetDBStructure(s);
    ex->ShowFullLog = ShowFullLog();
    s->Objs()->IBServerOptions().IBCompareOptions.Assign(IBServerOptions().IBCompareOptions);
    DatabaseType = ex->DatabaseType();
    ex->ExtractObjects = IBServerOptions().IBCompareOptions.ExtractOnlyComparedObjects ? CompareObjects
                                                                                      : AllCmpObjTypes();
    s->Objs()->CompareObjects = CompareObjects;
    if (master && fMsgMngr.IsErr()) {
        AllowCompare = false;
    } else {
        ex->ExtractDatabase();
        if (!master) {
            ConnectionOptions.Assign(s->Objs()->ConnectionOptions());
            IBServerOptions().IBDatabaseOptions.Assign(s->Objs()->IBServerOptions().IBDatabaseOptions);
        }
        fMsgMngr.CopyFrom(ex->MsgManager());
    }
    if (TNotifyEvent& after = master ? OnAfterExtractMaster : OnAfterExtractTarget) after(this);
    return true;
}

bool TDBComparer::ExtractDatabases() {
    fMsgMngr.Clear();
    AllowExtractTarget = AllowExtractMaster = AllowCompare = true;
    WrnScript.clear();
    fMsgMngr.Clear();
    if (OnBeforeExtract) OnBeforeExtract(this);
    if (AllowExtractTarget && !ExtractSide(false)) return false;
    if (AllowExtractMaster && !ExtractSide(true)) return false;
    if (fMsgMngr.IsErr()) AllowCompare = false;
    TDBStructure* from = AllowExtractTarget ? DBStructureTarget() : DBStructureMaster();
    if (from && from->Objs()) {
        DatabaseType = from->Objs()->DatabaseType();
        ConnectionOptions.Assign(from->Objs()->ConnectionOptions());
        if (DatabaseType == dbInterBase) {
            const TIBServerOptions& o = from->Objs()->IBServerOptions();
            IBServerOptions().IBDatabaseOptions.Assign(o.IBDatabaseOptions);
            IBServerOptions().SQLDialect = o.SQLDialect;
            IBServerOptions().SetDBCharSet(o.DBCharSet());
        }
    }
    LinkStructures();
    PairObjects();
    if (OnAfterExtract) OnAfterExtract(this);
    return !fMsgMngr.IsErr();
}

void TDBComparer::ExtractAndCompareDatabases() {
    if (ExtractDatabases()) CompareDatabases();
}

}  // namespace dbc
