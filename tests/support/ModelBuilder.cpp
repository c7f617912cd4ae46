/*
 * Turns short DDL-like texts into in-memory schema objects, so that a test can set up a master and
 * a target structure, compare them and read the statements that result. A builder fills a fresh
 * object, reading type texts through ApplyType where it has them, and gives it up to the chosen
 * collection, keeping only a plain pointer for the caller. The comparer and both collections write
 * into one executor, which is what Statements and Script read back. Objects have to be added
 * before Compare, since it links both structures first. Pair sets partner pointers and existence
 * marks without running the comparer.
 */
#include "tests/support/ModelBuilder.h"

#include <regex>
#include <stdexcept>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/DataTypes.h"
#include "engine/parse/IbParser.h"
#include "platform/rtl/StringList.h"

using namespace dbc;

namespace testsupport {

// Eats the text from the left: first the type, then attributes until nothing remains. "VARCHAR(10)
// NOT NULL" loses "VARCHAR(10)" in the type branch and "NOT NULL" in the loop. An empty text
// matches no branch and leaves the field as it was.
void ApplyType(TFldData& f, const std::string& text) {
    std::string t = Trim(text);
    std::smatch m;
    // Trimming after each cut lets the next pattern, anchored at the start, meet a word and not a
    // blank. A match result points into t, so its groups must be read before take replaces the
    // string.
    auto take = [&t](size_t n) { t = Trim(t.substr(n)); };
    // The greedy match runs to the last closing parenthesis, so nested ones stay in the body:
    // "COMPUTED BY ((A + 1) * B)" stores "((A + 1) * B)". The early return means no type or
    // attribute is read for such a column.
    if (std::regex_search(t, m, std::regex(R"(^COMPUTED BY\s*(\(.*\)))", std::regex::icase))) {
        f.Body = m[1];
        f.FieldType = iftUnknown;
        return;
    }
    // The word boundary keeps a domain such as INTEGER_ID from being read as INTEGER. Groups 3 and
    // 5 hold the numbers: NUMERIC(15,2) gives 15 and 2.
    static const std::regex typeRx(
        R"(^(SMALLINT|INTEGER|BIGINT|INT128|FLOAT|DOUBLE PRECISION|DATE|TIMESTAMP|TIME|BLOB|CHAR|VARCHAR|NUMERIC|DECIMAL|BOOLEAN)\b(\s*\((\d+)(\s*,\s*(\d+))?\))?)",
        std::regex::icase);
    if (std::regex_search(t, m, typeRx)) {
        // The pattern ignores case but the comparison with the type table is exact, hence the
        // upper-casing.
        std::string name = UpperCase(m[1].str());
        // A number left out becomes 0, which the branches below replace by a default where one is
        // needed.
        int a = m[3].matched ? std::stoi(m[3]) : 0, b = m[5].matched ? std::stoi(m[5]) : 0;
        for (TDBFieldType type : {iftSmallInt, iftInteger, iftBigInt, iftInt128, iftFloat, iftDoublePrecision, iftDate,
                                  iftTime, iftTimeStamp, iftBlob, iftChar, iftVarchar, iftNumeric, iftDecimal,
                                  iftBoolean}) {
            const TDataType& row = DataTypeOf(type);
            if (name != row.Name) continue;
            f.FieldType = type;
            f.FldType = row.Code;
            f.FieldLength = row.Length;
        }
        if (f.FieldType == iftChar || f.FieldType == iftVarchar) {
            // Without a length the type holds one character. FieldLength counts four bytes per
            // character, so VARCHAR(10) gets CharLength 10 and FieldLength 40.
            f.CharLength = a ? a : 1;
            f.FieldLength = f.CharLength * 4;
        }
        if (f.FieldType == iftNumeric || f.FieldType == iftDecimal) {
            // A bare NUMERIC or DECIMAL gets precision 9 and scale 0. The precision selects the
            // storage type, whose code and length replace those set from the type table above.
            f.Precision = a ? a : 9;
            f.Scale = b;
            const TDataType& storage = NumericStorage(f.Precision, true);
            f.NumericFieldType = storage.Type;
            f.FldType = storage.Code;
            f.FieldLength = storage.Length;
        }
        take(m[0].length());
        // Only a numeric subtype is read. A word such as TEXT would stay in the string and end in
        // the exception below.
        if (f.FieldType == iftBlob && std::regex_search(t, m, std::regex(R"(^SUB_TYPE\s+(\d+))", std::regex::icase))) {
            f.BlobSubType = std::stoi(m[1]);
            take(m[0].length());
        }
    } else if (std::regex_search(t, m, std::regex(R"(^([A-Za-z_][A-Za-z0-9_$]*))"))) {
        // Any identifier that is not a built-in type name counts as a domain, with its spelling
        // kept as written.
        f.FieldType = iftDomain;
        f.DomainName = m[1];
        take(m[0].length());
    }
    // Attributes may come in either order. A pass either shortens the text or throws, so the loop
    // ends.
    while (!t.empty()) {
        if (StartsText("NOT NULL", t)) {
            f.Nullable = false;
            take(8);
        } else if (StartsText("DEFAULT ", t)) {
            take(8);
            // The value runs up to a following NOT NULL: "DEFAULT 0 NOT NULL" stores "0" and
            // leaves "NOT NULL" for the next pass. Without one, the whole rest is the value. The
            // search uses an upper-cased copy, but the value is cut from the original text.
            size_t end = UpperCase(t).find(" NOT NULL");
            f.FDefValue = Trim(t.substr(0, end));
            t = end == std::string::npos ? "" : Trim(t.substr(end));
        } else {
            throw std::invalid_argument("cannot read column attributes: " + t);
        }
    }
}

ModelFixture::ModelFixture() {
    for (TCustomObjs* o : {&Master(), &Target()}) {
        o->SetDatabaseType(dbInterBase);
        o->SetSQLExec(&fExec);
    }
    Master().SetCompareRole(crMasterRole);
    Target().SetCompareRole(crTargetRole);
    Master().SetLinkedObjs(&Target());
    fExec.IBServerOptions().SQLServerVersion = st_Firebird_25;
    fComparer.DatabaseType = dbInterBase;
    fComparer.SetDBStructureMaster(&fMaster);
    fComparer.SetDBStructureTarget(&fTarget);
    fComparer.SetSQLExec(&fExec);
    fComparer.IBServerOptions().SQLServerVersion = st_Firebird_25;
    fComparer.IBServerOptions().IBCompareOptions.ModifySystemTables = true;
    fComparer.IBServerOptions().IBCompareOptions.AllowDataTypeConversion = true;
    fComparer.SetShowFullLog(false);
}

// Runs a separate parser over each collection, handing it that collection's server options before
// Link_Depend.
void ModelFixture::Link() {
    for (TCustomObjs* o : {&Master(), &Target()}) {
        TIbExParser parser(nullptr);
        parser.Objs = o;
        parser.IBServerOptions().Assign(o->IBServerOptions());
        parser.Link_Depend();
    }
}

std::vector<std::string> ModelFixture::Compare() {
    Link();
    fComparer.CompareDatabases();
    return Statements();
}

// The plain pointer is taken before ownership moves into the base-class unique_ptr that AddObj
// works on. It is usable as long as the collection keeps the object. A refused object raises
// logic_error, so a test does not go on with a structure that lacks it.
template <class T>
T* ModelFixture::Add(TCustomObjs& objs, std::unique_ptr<T> obj) {
    T* raw = obj.get();
    std::unique_ptr<TDbObj> base(obj.release());
    if (!objs.AddObj(base, true)) throw std::logic_error("object not added: " + raw->ObjName);
    return raw;
}

// Splits at the first blank: "ID INTEGER NOT NULL" becomes the name ID and the type text "INTEGER
// NOT NULL". OwnName is copied from the owner here, so the owner must be named before its columns
// are built.
static std::unique_ptr<TFldData> Column(TCustomObjs& objs, TDbObj* owner, const std::string& text) {
    auto f = std::make_unique<TFldData>(&objs);
    std::string t = Trim(text);
    size_t sp = t.find(' ');
    f->ObjName = t.substr(0, sp);
    f->OwnName = owner->ObjName;
    f->OwnObj = owner;
    ApplyType(*f, sp == std::string::npos ? "" : t.substr(sp + 1));
    return f;
}

TTblData* ModelFixture::Table(TCustomObjs& objs, const std::string& name, const std::vector<std::string>& columns) {
    auto t = std::make_unique<TTblData>(&objs);
    t->ObjName = name;
    int pos = 0;
    for (const std::string& c : columns) {
        auto f = Column(objs, t.get(), c);
        f->Position = pos++;
        // The key is copied in a statement of its own because function arguments have no fixed
        // order of evaluation, and f could already be empty when its name is read.
        std::string key = f->ObjName;
        t->Flds.Add(key, std::move(f));
    }
    return Add(objs, std::move(t));
}

// The type text lands in the field record inside the domain, so NOT NULL and DEFAULT work here as
// they do for a column.
TDmnData* ModelFixture::Domain(TCustomObjs& objs, const std::string& name, const std::string& typeText) {
    auto d = std::make_unique<TDmnData>(&objs);
    d->ObjName = name;
    d->Data().SysName = name;
    ApplyType(d->Data(), typeText);
    return Add(objs, std::move(d));
}

TViwData* ModelFixture::View(TCustomObjs& objs, const std::string& name, const std::string& body,
                             const std::vector<std::string>& columns) {
    auto v = std::make_unique<TViwData>(&objs);
    v->ObjName = name;
    v->Body = body;
    for (const std::string& c : columns) {
        // View columns get a name and an owner but no type.
        auto f = std::make_unique<TFldData>(&objs);
        f->ObjName = c;
        f->OwnName = name;
        f->OwnObj = v.get();
        v->Flds.Add(c, std::move(f));
    }
    return Add(objs, std::move(v));
}

TPrcData* ModelFixture::Procedure(TCustomObjs& objs, const std::string& name, const std::string& body,
                                  const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    auto p = std::make_unique<TPrcData>(&objs);
    p->ObjName = name;
    p->Body = body;
    // Inputs and outputs take the same steps, and the address of the list decides whether a
    // parameter goes to Params or Returns.
    for (auto* list : {&inputs, &outputs}) {
        for (const std::string& c : *list) {
            auto f = Column(objs, p.get(), c);
            f->SetParamKind();
            std::string key = f->ObjName;
            (list == &inputs ? p->Params : p->Returns).Add(key, std::move(f));
        }
    }
    return Add(objs, std::move(p));
}

TFncData* ModelFixture::Function(TCustomObjs& objs, const std::string& name, const std::string& body,
                                 const std::vector<std::string>& inputs, const std::string& result) {
    auto fn = std::make_unique<TFncData>(&objs);
    fn->ObjName = name;
    fn->Body = body;
    for (const std::string& c : inputs) {
        auto f = Column(objs, fn.get(), c);
        f->SetParamKind();
        std::string key = f->ObjName;
        fn->Params.Add(key, std::move(f));
    }
    // The result has no name, so its text goes straight to ApplyType without the split that Column
    // makes.
    ApplyType(fn->RtnFld(), result);
    return Add(objs, std::move(fn));
}

TTrgData* ModelFixture::Trigger(TCustomObjs& objs, const std::string& name, const std::string& table,
                                long long typ, const std::string& body) {
    auto t = std::make_unique<TTrgData>(&objs);
    t->ObjName = name;
    t->SetOwnName(table);
    // The number is stored as passed, so the caller supplies the finished trigger type code.
    t->Typ = typ;
    t->Body = body;
    return Add(objs, std::move(t));
}

TIdxData* ModelFixture::Index(TCustomObjs& objs, const std::string& name, const std::string& table,
                              const std::vector<std::string>& columns, bool unique) {
    auto x = std::make_unique<TIdxData>(&objs);
    x->ObjName = name;
    x->TblName = table;
    x->Unique = unique;
    for (const std::string& c : columns) {
        auto f = std::make_unique<TFldData>(&objs);
        f->ObjName = c;
        x->Flds.Add(c, std::move(f));
    }
    // The segment count is kept beside the column list and has to agree with it: two columns give
    // 2.
    x->SegmentCount = static_cast<int>(columns.size());
    return Add(objs, std::move(x));
}

TCtrData* ModelFixture::Constraint(TCustomObjs& objs, TConstraintType type, const std::string& name,
                                   const std::string& table, const std::vector<std::string>& columns,
                                   const std::string& refTable, const std::vector<std::string>& refColumns) {
    auto c = std::make_unique<TCtrData>(&objs);
    c->SetCtType(type);
    // Firebird gives unnamed constraints names that begin with INTEG_. Such a name goes to
    // SysName, and ObjName is not set.
    if (StartsStr("INTEG_", name)) c->SysName = name;
    else c->ObjName = name;
    c->TblName = table;
    // For a check constraint the first entry of columns is the check text itself, and Flds is not
    // filled.
    if (type == ctCheck) c->Body = columns.empty() ? "" : columns.front();
    else c->Flds = columns;
    c->RefTblName = refTable;
    c->RefFlds = refColumns;
    return Add(objs, std::move(c));
}

TGntData* ModelFixture::Grant(TCustomObjs& objs, const std::string& privileges, const std::string& on,
                              TDbObject onKind, const std::string& to) {
    auto g = std::make_unique<TGntData>(&objs);
    // Handles a DDL privilege: "ALTER ANY VIEW" loses its verb and then "ANY ", which leaves the
    // kind VIEW with gntAlterAny. "CREATE TABLE" gives TABLE with gntCreate.
    for (const char* verb : {"CREATE ", "ALTER ", "DROP "}) {
        if (!StartsStr(verb, privileges)) continue;
        std::string kind = privileges.substr(std::string(verb).size());
        if (StartsStr("ANY ", kind)) kind = kind.substr(4);
        g->DdlKind = kind;
        g->Privilege = {verb[0] == 'C' ? gntCreate : verb[0] == 'A' ? gntAlterAny : gntDropAny};
    }
    // "SELECT, UPDATE" becomes two lines, and each adds one member to the set. Words outside the
    // list add nothing, so a DDL text passes through without changing what the loop above stored.
    for (const std::string& p : rtl::SplitLines(ReplaceAll(privileges, ",", "\n"))) {
        std::string w = UpperCase(Trim(p));
        if (w == "SELECT") g->Privilege.Include(gntSelect);
        else if (w == "INSERT") g->Privilege.Include(gntInsert);
        else if (w == "UPDATE") g->Privilege.Include(gntUpdate);
        else if (w == "DELETE") g->Privilege.Include(gntDelete);
        else if (w == "REFERENCES") g->Privilege.Include(gntReferences);
        else if (w == "EXECUTE") g->Privilege.Include(gntExecute);
        else if (w == "USAGE") g->Privilege.Include(gntUsage);
    }
    g->GntObjName = on;
    g->GntObjType = onKind;
    g->User = to;
    // Taken before AddGrant, which may empty g. A false result is treated as a merge into another
    // grant, with no separate object to return.
    TGntData* raw = g.get();
    if (!objs.AddGrant(g)) throw std::logic_error("grant merged");
    return raw;
}

void ModelFixture::Pair() {
    for (TCustomObjs* first : {&Master(), &Target()}) {
        TCustomObjs* other = first == &Master() ? &Target() : &Master();
        // Lists are matched by their index, so both collections must return their kinds in the
        // same order.
        auto firstLists = first->KindLists();
        auto otherLists = other->KindLists();
        for (size_t k = 0; k < firstLists.size(); ++k) {
            for (auto& e : *firstLists[k]) {
                TDbObj* twin = otherLists[k]->Find(e.Obj->ObjKeyDef());
                if (!twin) continue;
                e.Obj->SetRefObj(twin);
                twin->SetRefObj(e.Obj.get());
                auto* t1 = dynamic_cast<TTblData*>(e.Obj.get());
                auto* t2 = dynamic_cast<TTblData*>(twin);
                // Only tables have their fields paired, by name. A field without a namesake keeps
                // the partner it had.
                if (t1 && t2)
                    for (auto& f : t1->Flds)
                        if (TFldData* g = t2->FieldByName(f.Key)) {
                            f.Obj->SetRefObj(g);
                            g->SetRefObj(f.Obj.get());
                        }
            }
        }
    }
    // Marks are set in a second pass because a master object's mark depends on its partner, which
    // the pass above must have set. A master table without a twin is marked as not existing, while
    // its target counterpart would be marked as existing.
    for (TCustomObjs* objs : {&Master(), &Target()}) {
        const bool master = objs == &Master();
        for (TObjList* l : objs->KindLists())
            for (auto& e : *l) {
                e.Obj->SetObjCreated(master ? e.Obj->RefObj() != nullptr : true);
                if (auto* t = dynamic_cast<TTblData*>(e.Obj.get()))
                    for (auto& f : t->Flds) f.Obj->SetObjCreated(master ? f.Obj->RefObj() != nullptr : true);
            }
    }
}

std::vector<std::string> ModelFixture::Statements() const {
    std::vector<std::string> r;
    for (int i = 0; i < fExec.StatementsCount(); ++i) r.push_back(JoinLines(fExec.GetStatement(i)->Text, "\n"));
    return r;
}

std::vector<std::string> ModelFixture::StatementsAfterHeader() const {
    std::vector<std::string> r;
    for (int i = 0; i < fExec.StatementsCount(); ++i) {
        const TStatement& s = *fExec.GetStatement(i);
        // Header statements are recognised by type and not by position, so a SET further down the
        // script is left out too.
        if (s.Typ == stSet || s.Typ == stSqlDialect || s.Typ == stSetNames || s.Typ == stConnect) continue;
        r.push_back(JoinLines(s.Text, "\n"));
    }
    return r;
}

std::string ModelFixture::Script() {
    std::vector<std::string> lines;
    // The executor renders this text itself, whereas Statements joins the stored lines of each
    // statement.
    fExec.GetScript(lines, false);
    return JoinLines(lines, "\n");
}

void ModelFixture::UseServerVersion(dbc::TIBSQLServerVersionType version) {
    // The casts bring the option objects to one pointer type, which a braced list needs. All four
    // have to change together, or parts of one comparison would work for different server
    // versions.
    for (dbc::TIBServerOptions* o : {static_cast<dbc::TIBServerOptions*>(&fComparer.IBServerOptions()),
                                     static_cast<dbc::TIBServerOptions*>(&fExec.IBServerOptions()),
                                     &Master().IBServerOptions(), &Target().IBServerOptions()})
        o->UseServerVersion(version);
}

}  // namespace testsupport
