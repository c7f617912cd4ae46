// Readers of the objects that carry source text or stand alone: external
// functions, views, generators, procedures with their parameters, triggers and
// exceptions.

#include <algorithm>
#include <unordered_map>

#include "engine/core/TextHelpers.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/DmnData.h"
#include "engine/kinds/ExcData.h"
#include "engine/kinds/FncData.h"
#include "engine/kinds/GnrData.h"
#include "engine/kinds/PrcData.h"
#include "engine/kinds/TblData.h"
#include "engine/kinds/TrgData.h"
#include "engine/kinds/UdfData.h"
#include "engine/kinds/ViwData.h"
#include "engine/model/Objs.h"
#include "platform/db/DataSet.h"

namespace dbc {

namespace {

// Each condition passed here begins with "and", so the call has to come after the where clause is
// in the list and before the order by is added. With ignore false the list stays as it is.
void AppendIBECondition(std::vector<std::string>& lines, bool ignore, const char* line) {
    if (ignore) lines.emplace_back(line);
}

// A procedure, trigger or view source as the kinds keep it.
std::string SourceText(const db::TField* f) { return Trim(NormalizeLineBreaks(f->AsString())); }

// The server gives the lengths of these three types in bytes. DecodeArgument divides by the width
// of a character for them alone; for the others the length is taken over as it is.
bool IsCharType(TDBFieldType t) { return t == iftVarchar || t == iftChar || t == iftCstring; }

// Firebird 3 keeps packaged routines, PSQL functions and routines of external
// engines in the same system tables. They are kinds of their own, which the
// readers here must not take for procedures or external functions: a PSQL
// function read as one would be dropped and declared as an external function.
bool HasPackages(const TCustomObjs& objs) { return objs.IBServerOptions().IBDatabaseOptions.ODSMajorVersion >= 12; }

// Expects a type above 8191 that is not a DDL trigger's: ExtractTriggers tests the form first, as
// DDL types are large numbers too. For example 8194 gives TRANSACTION START, while 8200 matches no
// case and gives an empty event.
const char* DatabaseTriggerEvent(int typ) {
    switch (typ) {
        case 8192: return "CONNECT";
        case 8193: return "DISCONNECT";
        case 8194: return "TRANSACTION START";
        case 8195: return "TRANSACTION COMMIT";
        case 8196: return "TRANSACTION ROLLBACK";
        default: return "";
    }
}

// The columns of the argument query that type one argument or result.
struct TArgumentColumns {
    // The pointers are looked up once after the query is opened and then read the values of
    // whichever row is current. They belong to the query, so the struct must not be used after the
    // query is gone.
    db::TField* Type;
    db::TField* Length;
    db::TField* Scale;
    db::TField* SubType;
    db::TField* CharSetID;
    db::TField* CharSet;
    db::TField* BytesPerChar;
    db::TField* Precision;  // null where the server has no such column
};

// Fills the type of one argument or result from the current row. The order matters: FldType gives
// FieldType, FieldType decides whether the length is counted in characters, and the numeric
// decoding works on the field once its type and lengths are set.
void DecodeArgument(TFldData& f, const TArgumentColumns& a, bool odsGe10) {
    f.FldType = a.Type->AsInteger();
    f.FieldType = f.FldTypeFromIbType(f.FldType);
    f.FieldLength = a.Length->AsInteger();
    f.CharLength = f.FieldLength;
    // A VARCHAR of 40 bytes in a set of 4 bytes per character gets a CharLength of 10, while
    // FieldLength stays 40. The lower bound of 1 keeps the division defined when the width comes
    // back as zero.
    if (IsCharType(f.FieldType)) f.CharLength = f.FieldLength / std::max(1, a.BytesPerChar->AsInteger());
    // Whether the server has a precision column is passed apart from its value, so that a
    // precision of 0 read from the column can be told from a server that keeps none.
    DecodeNumericType(f, a.SubType->AsInteger(), a.Scale->AsInteger(), a.Precision != nullptr,
                      a.Precision ? a.Precision->AsInteger() : 0, odsGe10);
    f.BlobSubType = a.SubType->AsInteger();
    // The argument query reads no collation, hence the 0 and the empty name; only the character
    // set comes from the row.
    f.GetCharsetCollation(a.CharSetID->AsInteger(), SystemName(a.CharSet), 0, "");
}

}  // namespace

// Runs in three stages: all external function arguments are read into udfArgs, all PSQL arguments
// into psqlArgs and psqlResults, and then one pass over the functions takes each group by function
// name. The names on both sides must come out in the same form, or a function would be left
// without its arguments.
void TIBDBExtract::ExtractFunctions() {
    DoLogNextLine("Extracting functions...");
    TCustomObjs& objs = Objs();
    const bool odsGe10 = objs.IBServerOptions().ODS_GE10();
    std::vector<std::string> argSQL = {"Select A.Rdb$Function_Name, A.Rdb$Field_Type, A.Rdb$Field_Length,",
                                       "A.Rdb$Field_Scale, A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID,",
                                       "A.Rdb$Mechanism, A.Rdb$Argument_Position,"};
    // Naming a column the server lacks would make the whole query fail. The same flag decides
    // below whether the field is looked up or left null, so the two places must change together.
    if (fRdbUdfPrecision) argSQL.emplace_back("A.Rdb$Field_Precision,");
    // The character set name and width come from subqueries instead of a join, so an argument
    // without a character set, such as an integer, still gives a row, with nulls in these two
    // columns.
    argSQL.insert(argSQL.end(), {"(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C",
                                 "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,",
                                 "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C",
                                 "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character",
                                 "from Rdb$Function_Arguments A"});
    // Without this a packaged function's arguments would fall into the group of a standalone
    // function of the same name, since the groups are keyed by function name alone.
    if (HasPackages(objs)) argSQL.emplace_back("where A.Rdb$Package_Name is null");
    // Within a function the rows arrive by position, so its arguments are pushed into the group in
    // the order of the declaration.
    argSQL.emplace_back("Order by A.Rdb$Function_Name, A.Rdb$Argument_Position");
    // The arguments of every external function at once, each decoded with its
    // position and passing mechanism; rows of PSQL functions are left over.
    struct TUdfArgument {
        int Position, Mechanism;
        std::unique_ptr<TFldData> Type;
    };
    TOwnerGroups<TUdfArgument> udfArgs;
    {
        std::unique_ptr<TDBCQuery> aq = NewQuery(argSQL);
        aq->Open();
        // The struct is filled by position and its members all have the same type. Two lookups
        // swapped here would still compile and would read the wrong columns, so this list must
        // follow the order of the members.
        const TArgumentColumns cols{aq->FieldByName("RDB$FIELD_TYPE"),
                                    aq->FieldByName("RDB$FIELD_LENGTH"),
                                    aq->FieldByName("RDB$FIELD_SCALE"),
                                    aq->FieldByName("RDB$FIELD_SUB_TYPE"),
                                    aq->FieldByName("RDB$CHARACTER_SET_ID"),
                                    aq->FieldByName("RDB$CHARACTER_SET_NAME"),
                                    aq->FieldByName("RDB$BYTES_PER_CHARACTER"),
                                    fRdbUdfPrecision ? aq->FieldByName("RDB$FIELD_PRECISION") : nullptr};
        db::TField* fFunction = aq->FieldByName("RDB$FUNCTION_NAME");
        db::TField* fMechanism = aq->FieldByName("RDB$MECHANISM");
        db::TField* fPosition = aq->FieldByName("RDB$ARGUMENT_POSITION");
        for (; !aq->Eof(); aq->Next()) {
            auto type = std::make_unique<TFldData>(&objs);
            DecodeArgument(*type, cols, odsGe10);
            udfArgs.Of(SystemName(fFunction))
                .push_back(TUdfArgument{fPosition->AsInteger(), fMechanism->AsInteger(), std::move(type)});
        }
        aq->Close();
        udfArgs.Sort();
    }
    // The arguments of every PSQL function at once (Firebird 3 has them).
    TColumnGroups psqlArgs, psqlResults;
    // Passing true for functions makes the shared reader query function arguments; argument 0
    // comes back among the outputs and so lands in psqlResults. On older servers both groups stay
    // empty, and no PSQL function asks for them.
    if (HasPackages(objs)) ExtractRoutineParameters(psqlArgs, psqlResults, true, true);

    fQ->Close();
    // The star lets one statement serve every server version: columns that came later are looked
    // for with FindField, and the code below tests for a null field before reading them. A missing
    // system flag counts as a user's function.
    fQ->SQL() = {
        "select * from rdb$Functions where (rdb$system_flag<>1 or rdb$system_flag is null) order by "
        "Rdb$Function_Name "};
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$FUNCTION_NAME");
    db::TField* fEntryPoint = fQ->FieldByName("RDB$ENTRYPOINT");
    db::TField* fModule = fQ->FieldByName("RDB$MODULE_NAME");
    db::TField* fDescription = fQ->FieldByName("RDB$DESCRIPTION");
    db::TField* fReturn = fQ->FieldByName("RDB$RETURN_ARGUMENT");
    db::TField* fPackage = fQ->Fields().FindField("RDB$PACKAGE_NAME");
    db::TField* fEngine = fQ->Fields().FindField("RDB$ENGINE_NAME");
    db::TField* fLegacy = fQ->Fields().FindField("RDB$LEGACY_FLAG");
    db::TField* fSource = fQ->Fields().FindField("RDB$FUNCTION_SOURCE");
    db::TField* fDeterministic = fQ->Fields().FindField("RDB$DETERMINISTIC_FLAG");
    db::TField* fSecurity = fQ->Fields().FindField("RDB$SQL_SECURITY");
    for (; !fQ->Eof(); fQ->Next()) {
        // Packaged functions belong to their packages, functions of external
        // engines are not this system's to write.
        if ((fPackage && !fPackage->IsNull()) || (fEngine && !fEngine->IsNull())) continue;
        // A stored source is what marks a PSQL function. This branch builds the function and ends
        // in continue, so that the same row is not also read as an external function below.
        if (fSource && !fSource->IsNull()) {
            auto fnc = std::make_unique<TFncData>(&objs);
            fnc->ObjName = SystemName(fName);
            fnc->Description = fDescription->AsString();
            fnc->Body = SourceText(fSource);
            fnc->Margins.Take(fSource->AsString());
            fnc->SqlSecurity = SqlSecurityOf(fSecurity);
            fnc->Deterministic = fDeterministic && !fDeterministic->IsNull() && fDeterministic->AsInteger() == 1;
            for (std::unique_ptr<TFldData>& fld : psqlArgs.Take(fnc->ObjName)) {
                fld->OwnName = fnc->ObjName;
                fld->OwnObj = fnc.get();
                // The key is a copy made before the call, because Add is handed the owning pointer
                // itself. It stays valid whatever becomes of fld there.
                const TSharedText key = fld->ObjName;
                fnc->Params.Add(key, fld);
            }
            // The result is copied into the function's own return field rather than kept as a
            // parameter. Its nullability is copied by a separate assignment next to the data type.
            for (std::unique_ptr<TFldData>& fld : psqlResults.Take(fnc->ObjName)) {
                fnc->RtnFld().AssignDataType(*fld);
                fnc->RtnFld().Nullable = fld->Nullable;
            }
            if (ShowFullLog) DoLogNextLine("---" + fnc->ObjName);
            // The name is checked in a statement of its own, before the pointer is moved. Inside
            // the Store call the order of evaluating the arguments is unspecified, and the name
            // could be read through an emptied pointer. The other readers keep the same order.
            const bool accepted = AcceptObjName(fnc->ObjName, dboFunction);
            Store(std::move(fnc), accepted);
            continue;
        }
        // A declared function says so with its legacy flag; a row without the
        // flag is taken as declared, since only PSQL functions clear it.
        if (fLegacy && !fLegacy->IsNull() && fLegacy->AsInteger() == 0) continue;
        auto udf = std::make_unique<TUdfData>(&objs);
        udf->ObjName = SystemName(fName);
        udf->EntryPoint = SystemName(fEntryPoint);
        udf->ModuleName = SystemName(fModule);
        udf->Description = fDescription->AsString();
        // This is the position of the argument that carries the result: 0 when the function
        // returns it directly, a higher number when it comes back through one of the parameters.
        const int returnArgument = fReturn->AsInteger();

        // With a return argument of 0, the row at position 0 becomes the result only and rows 1, 2
        // and so on become parameters. With a return argument of 2, row 2 fills the return field,
        // sets FncParameter to 2 and is added to the parameter list as well.
        for (TUdfArgument& a : udfArgs.Take(udf->ObjName)) {
            if (a.Position == returnArgument) {
                TFldData& r = udf->RtnFld();
                // The type is copied here, not moved, because the same field may be handed to the
                // parameter list a few lines below. The result has to be filled before that
                // happens.
                r.AssignDataType(*a.Type);
                // Mechanism -1 is recorded on the function itself, 0 and 2 on the result. Any
                // other value sets no flag, which leaves the ordinary way of passing.
                if (a.Mechanism == -1) udf->FreeIt = true;
                else if (a.Mechanism == 0) r.EditExtras().FncByValue = true;
                else if (a.Mechanism == 2) r.EditExtras().FncByDescriptor = true;
                if (returnArgument != 0) r.EditExtras().FncParameter = returnArgument;
                r.OwnObj = udf.get();
                r.OwnName = udf->ObjName;
            }
            // A result returned through an argument is that argument too.
            if (a.Position != 0) {
                std::unique_ptr<TFldData>& arg = a.Type;
                if (a.Mechanism == 2) arg->EditExtras().FncByDescriptor = true;
                arg->OwnObj = udf.get();
                arg->OwnName = udf->ObjName;
                // The argument query reads no names for these arguments, so they are added under
                // an empty key and are told apart by their order in the list.
                udf->PrmList.Add("", arg);
            }
        }

        if (ShowFullLog) DoLogNextLine("---" + udf->ObjName);
        const bool accepted = AcceptObjName(udf->ObjName, dboFunction);
        Store(std::move(udf), accepted);
    }
    // fQ is a member shared by several readers. Each closes it before setting its own statement
    // and resets it when done, so the field pointers looked up above must not be used past this
    // point.
    ResetSharedQuery();
}

// Tables must have been read before this runs: the links from view columns to table columns are
// found by searching objs.Tbl. With no tables there, the views would still be built but without
// those links.
void TIBDBExtract::ExtractViews() {
    DoLogNextLine("Extracting views...");
    TCustomObjs& objs = Objs();
    // A relation counts as a view here when it has a compiled view definition. The long texts go
    // through StoredText under their plain column names, so the lookups after Open find them by
    // those names.
    std::vector<std::string> viewSQL = {"select R.Rdb$Relation_Name,", StoredText("R.Rdb$View_Source", "Rdb$View_Source") + ",",
                                        StoredText("R.Rdb$Description", "Rdb$Description") + ",", "R.Rdb$Relation_ID ",
                                        "from Rdb$Relations R ",
                                        "where (R.Rdb$System_Flag <> 1 or R.Rdb$System_Flag is Null) ",
                                        "and not R.Rdb$View_BLR is null and R.Rdb$Flags = 1 "};
    AppendIBECondition(viewSQL, IgnoreIBEObjects(), " and R.Rdb$relation_name not like 'IBE$%' ");
    viewSQL.emplace_back("Order by R.Rdb$Relation_Name ");
    std::unique_ptr<TDBCQuery> vq = NewQuery(viewSQL);
    // Every view's columns in one query, and the table column a view column
    // reads found among the tables already read: a query of each per view
    // made up most of the time of reading a schema with many views.
    struct TViewColumn {
        std::string Name;
        int Position = 0;
        std::string Source;
        std::string Description;
    };
    // Filled in one of two ways, from the columns left by an earlier pass or from a query of its
    // own. Both give the same four values per column, with -1 for a missing position, so the code
    // after them need not know which one ran.
    TOwnerGroups<TViewColumn> columns;
    if (fColumnPass && fColumnPass->Others) {
        const auto& unplaced = fColumnPass->Unplaced;
        // Others holds the fields of the relations that were not taken as tables, grouped by
        // relation name. SysName supplies the field source here, and a column listed in Unplaced
        // gets -1 in place of its DBPosition.
        fColumnPass->Others->ForEach([&](const std::string& relation, std::vector<std::unique_ptr<TFldData>>& fields) {
            std::vector<TViewColumn>& group = columns.Of(relation);
            for (const std::unique_ptr<TFldData>& f : fields)
                group.push_back({f->ObjName, unplaced.count({relation, f->ObjName}) ? -1 : f->DBPosition, f->SysName,
                                 f->Description});
        });
        // The collected columns are copied by now, so the pass is released. A second call would
        // find no pass and go through the query instead.
        fColumnPass.reset();
    } else {
        std::unique_ptr<TDBCQuery> cq = NewQuery(
            {"Select R.Rdb$Relation_Name, R.Rdb$Field_Name, R.Rdb$Field_Position, R.Rdb$Field_Source,",
             StoredText("R.Rdb$Description", "Rdb$Description"), "from Rdb$Relation_Fields R",
             "where exists (select 1 from Rdb$Relations V where V.Rdb$Relation_Name = R.Rdb$Relation_Name",
             "and not V.Rdb$View_BLR is null)"});
        cq->Open();
        db::TField* cView = cq->FieldByName("RDB$RELATION_NAME");
        db::TField* cName = cq->FieldByName("RDB$FIELD_NAME");
        db::TField* cPosition = cq->FieldByName("RDB$FIELD_POSITION");
        db::TField* cSource = cq->FieldByName("RDB$FIELD_SOURCE");
        db::TField* cDescription = cq->FieldByName("RDB$DESCRIPTION");
        // Rows come in no fixed order, as the statement has no order by; the sort below arranges
        // each view's columns.
        for (; !cq->Eof(); cq->Next())
            columns.Of(SystemName(cView))
                .push_back({SystemName(cName), cPosition->IsNull() ? -1 : cPosition->AsInteger(),
                            Trim(cSource->AsString()), cDescription->AsString()});
        cq->Close();
    }
    // As the server would order them (a null position first).
    columns.Sort([](const TViewColumn& a, const TViewColumn& b) {
        // Positions -1, 0, 0 with the names C, B, A come out as C, A, B: the missing position
        // first, then equal positions by name, so the result does not depend on the order of
        // reading.
        return a.Position != b.Position ? a.Position < b.Position : a.Name < b.Name;
    });
    // A view column that shows a table column has that column's generated
    // field source (RDB$nnn); the first table that holds it is the one read.
    TSystemNameMap<std::pair<TDbObj*, const TDbObj*>> tableColumnOfSource;
    // Without any view column the map would have no reader, so the walk over every column of every
    // table is skipped.
    if (!columns.Empty()) {
        for (auto& e : objs.Tbl) {
            TDbObj* t = e.Obj.get();
            for (int i = 0; i < t->FieldCount(); ++i)
                if (const TDbObj* f = t->FieldAt(i); f && f->SysName.find("RDB$") != std::string::npos) {
                    auto& column = tableColumnOfSource[f->SysName];
                    // A new map entry starts with null pointers, and that marks it as free. If
                    // tables A and B, in this order, both have a column with source RDB$57, the
                    // entry stays with A. The pointers refer to objects owned by objs.Tbl.
                    if (!column.first) column = {t, f};
                }
        }
    }

    vq->Open();
    db::TField* vName = vq->FieldByName("RDB$RELATION_NAME");
    db::TField* vId = vq->FieldByName("RDB$RELATION_ID");
    db::TField* vSource = vq->FieldByName("RDB$VIEW_SOURCE");
    db::TField* vDescription = vq->FieldByName("RDB$DESCRIPTION");
    // The body is already trimmed, so blanks at its end do not hide the clause, and it is compared
    // in upper case. A body ending in "with check" gets "WITH CHECK OPTION" in its place, while
    // one that already has the last word does not match and is left alone.
    static const std::string kWithCheck = "WITH CHECK";
    for (; !vq->Eof(); vq->Next()) {
        auto view = std::make_unique<TViwData>(&objs);
        // Columns and links keep this raw pointer as their owner. It stays right when view is
        // moved into Store, since moving a unique_ptr does not move the object it points to.
        TViwData* v = view.get();
        v->ObjName = SystemName(vName);
        v->ObjID = vId->AsInteger();
        v->Description = vDescription->AsString();
        v->Body = SourceText(vSource);
        v->Margins.Take(vSource->AsString());
        // Some servers keep the clause without its last word.
        if (v->Body.size() >= kWithCheck.size() &&
            UpperCase(std::string_view(v->Body).substr(v->Body.size() - kWithCheck.size())) == kWithCheck)
            v->Body.replace(v->Body.size() - kWithCheck.size(), kWithCheck.size(), "WITH CHECK OPTION");
        if (ShowFullLog) DoLogNextLine("---" + v->ObjName);

        for (TViewColumn& col : columns.Take(v->ObjName)) {
            auto fld = std::make_unique<TFldData>(&objs);
            fld->ObjName = col.Name;
            fld->OwnName = v->ObjName;
            fld->OwnObj = v;
            fld->Description = std::move(col.Description);
            const TSharedText key = fld->ObjName;
            v->Flds.Add(key, fld);
            // A generated source leads to a table column, and the link is made to the table with
            // that column's name. When no table has the source, as for a computed expression, the
            // column is kept without a link. Any other source is looked up as a domain and linked
            // to it if found.
            if (col.Source.find("RDB$") != std::string::npos) {
                if (const auto* found = tableColumnOfSource.Find(col.Source))
                    objs.LinkDepend(v, found->first, found->second->ObjName);
            } else if (TDmnData* d = objs.GetDomain(col.Source)) {
                objs.LinkDepend(v, d);
            }
        }

        const bool accepted = AcceptObjName(v->ObjName, dboView);
        Store(std::move(view), accepted);
    }
    vq->Close();
}

void TIBDBExtract::ExtractGenerators() {
    DoLogNextLine("Extracting generators...");
    const bool ibe = IgnoreIBEObjects();
    static const char* const kIBE = " and rdb$generator_name not like 'IBE$%' ";
    int count = 0;
    // Counting takes a query of its own, so it is done only when detailed progress is wanted.
    // Otherwise count stays 0 and is passed on as the total.
    if (WantsDetailedProgress()) {
        std::vector<std::string> lines = {"select Count(*)", "from rdb$generators",
                                          "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) "};
        // The count and the reading statement must carry the same conditions, or the total shown
        // would not match the number of generators stepped through.
        AppendIBECondition(lines, ibe, kIBE);
        count = CountRows(lines);
        DoProgressUpdateEx(true, "Generators", 0, count);
    }
    std::vector<std::string> lines = {"select * from rdb$generators ",
                                      "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) "};
    AppendIBECondition(lines, ibe, kIBE);
    lines.emplace_back("order by rdb$generator_name ");
    fQ->Close();
    fQ->SQL() = lines;
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$GENERATOR_NAME");
    // The flag tells whether the server has this column. Where it does not, the pointer is null
    // and the description is left unset.
    db::TField* fDescription = fRdbGnrDescription ? fQ->FieldByName("RDB$DESCRIPTION") : nullptr;
    db::TField* fIncrement = fQ->Fields().FindField("RDB$GENERATOR_INCREMENT");  // Firebird 3
    db::TField* fInitial = fQ->Fields().FindField("RDB$INITIAL_VALUE");          // Firebird 3
    // A sequence declared without a start starts at 0 on Firebird 3 and at 1
    // from Firebird 4 on (ODS 13): only another start is the declaration's.
    const long long defaultStart = Objs().IBServerOptions().IBDatabaseOptions.ODSMajorVersion >= 13 ? 1 : 0;
    int done = 0;
    for (; !fQ->Eof(); fQ->Next()) {
        auto gnr = std::make_unique<TGnrData>(&Objs());
        gnr->ObjName = SystemName(fName);
        if (fDescription) gnr->Description = fDescription->AsString();
        // An increment of 1 is the default and leaves IncrementBy unset, so only a different
        // value, such as 10, is kept as text.
        if (fIncrement && !fIncrement->IsNull() && fIncrement->AsInt64() != 1)
            gnr->IncrementBy = std::to_string(fIncrement->AsInt64());
        // An initial value of 1 is kept on ODS 12, where the default is 0, and left out on ODS 13,
        // where it is the default. The value is read in 64 bits, as a sequence may start beyond
        // the range of int.
        if (fInitial && !fInitial->IsNull() && fInitial->AsInt64() != defaultStart)
            gnr->StartWith = std::to_string(fInitial->AsInt64());
        DoProgressUpdateEx(true, gnr->ObjName, ++done, count);
        if (ShowFullLog) DoLogNextLine("---" + gnr->ObjName);
        const bool accepted = AcceptObjName(gnr->ObjName, dboGenerator);
        Store(std::move(gnr), accepted);
    }
    ResetSharedQuery();
}

namespace {

// The parameters of every procedure, or the arguments of every PSQL function
// (Firebird 3 keeps them in rows of the same shape, under other names; the
// result of a function is its argument 0 and reads as an output here). Each
// takes its type from the field sources read once, the names of character
// sets and collations from the lists read once: three subqueries a row were a
// third of the time of this query, and the join with RDB$FIELDS two fifths of
// what was left.
std::vector<std::string> ParameterSQL(bool mechanism, bool defaultSource, bool collation, bool tableColumn,
                                      bool packages, bool functions) {
    // Function arguments are given the column names of procedure parameters, so that
    // ExtractRoutineParameters can read both with one set of lookups. The flags must be the ones
    // it uses for those lookups, because an optional column is asked for by name only when its
    // flag is set.
    std::vector<std::string> sql = {"select "};
    // Argument 0 becomes parameter type 1, an output; argument 2 becomes type 0, an input, with
    // number 2. Reader and procedures share this coding.
    if (functions)
        sql.insert(sql.end(), {StoredName("P.RDB$ARGUMENT_NAME", "RDB$PARAMETER_NAME") + ",",
                               "iif(P.RDB$ARGUMENT_POSITION = 0, 1, 0) RDB$PARAMETER_TYPE,",
                               "P.RDB$ARGUMENT_POSITION RDB$PARAMETER_NUMBER,"});
    else
        sql.insert(sql.end(), {StoredName("P.RDB$PARAMETER_NAME", "RDB$PARAMETER_NAME") + ",", "P.RDB$PARAMETER_TYPE,",
                               "P.RDB$PARAMETER_NUMBER,"});
    // The fixed columns end here without a comma. Each optional column, and the routine name that
    // closes the list, therefore brings its own comma in front, and any of the optional ones may
    // be missing.
    sql.insert(sql.end(), {StoredText("P.RDB$DESCRIPTION", "RDB$DESCRIPTION") + ",",
                           StoredName("P.RDB$FIELD_SOURCE", "RDB$FIELD_SOURCE")});
    // NOT NULL parameters came with TYPE OF (Firebird 2.1), in the same row.
    if (mechanism)
        sql.insert(sql.end(), {functions ? ", P.RDB$ARGUMENT_MECHANISM RDB$PARAMETER_MECHANISM" : ", P.Rdb$Parameter_Mechanism",
                               ", P.Rdb$Null_Flag PROC_NULL_FLAG"});
    if (defaultSource) sql.emplace_back(", " + StoredText("P.Rdb$DEFAULT_SOURCE", "PROC_DEFAULT_SOURCE"));
    if (collation) sql.emplace_back(", P.Rdb$COLLATION_ID as PROC_COLLATION_ID");
    if (tableColumn)
        sql.emplace_back(", " + StoredName("P.RDB$RELATION_NAME", "RDB$RELATION_NAME") + ", " +
                         StoredName("P.RDB$FIELD_NAME", "RDB$FIELD_NAME"));
    if (functions)
        sql.insert(sql.end(),
                   {", " + StoredName("P.RDB$FUNCTION_NAME", "RDB$PROCEDURE_NAME"), "from rdb$function_arguments P"});
    else
        sql.insert(sql.end(), {", " + StoredName("P.RDB$PROCEDURE_NAME", "RDB$PROCEDURE_NAME"),
                               "from rdb$procedure_parameters P"});
    // A parameter without a field source (an external function's) is no
    // parameter of these routines.
    sql.emplace_back("where P.rdb$field_source is not null");
    // Packaged routines would otherwise add their parameters to a standalone routine of the same
    // name, as the reader groups by routine name only. The line starts with "and" and relies on
    // the where just before it.
    if (packages) sql.emplace_back("and P.rdb$package_name is null");
    return sql;
}

}  // namespace

void TIBDBExtract::ExtractProcedures() {
    DoLogNextLine("Extracting procedures...");
    TCustomObjs& objs = Objs();
    const bool packages = HasPackages(objs);
    // The security column is named only where the server has it; elsewhere an empty line takes its
    // place in the statement. The lookup below uses FindField for that reason.
    std::vector<std::string> procSQL = {" Select rdb$Procedure_Name, rdb$System_Flag,",
                                        StoredText("rdb$Description", "rdb$Description") + ",",
                                        StoredText("rdb$Procedure_Source", "rdb$Procedure_Source") + ",",
                                        ReadsSqlSecurity() ? " rdb$sql_security," : "",
                                        " rdb$Procedure_BLR ", " from rdb$procedures ",
                                        " where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null) "};
    AppendIBECondition(procSQL, IgnoreIBEObjects(), " and rdb$procedure_name not like 'IBE$%' ");
    // Procedures of packages and of external engines are left out here. Parameters read for a
    // routine that is left out are simply not taken by any procedure below.
    if (packages) procSQL.emplace_back(" and rdb$package_name is null and rdb$engine_name is null ");
    procSQL.emplace_back(" order by rdb$procedure_name ");
    // All parameters are read, grouped and sorted before the first procedure row, so each
    // procedure costs a lookup by name and no query.
    TColumnGroups inputs, outputs;
    ExtractRoutineParameters(inputs, outputs, packages, false);
    std::unique_ptr<TDBCQuery> pq = NewQuery(procSQL);

    pq->Open();
    db::TField* pName = pq->FieldByName("RDB$PROCEDURE_NAME");
    db::TField* pDescription = pq->FieldByName("RDB$DESCRIPTION");
    db::TField* pSource = pq->FieldByName("RDB$PROCEDURE_SOURCE");
    db::TField* pSecurity = pq->Fields().FindField("RDB$SQL_SECURITY");
    for (; !pq->Eof(); pq->Next()) {
        auto prc = std::make_unique<TPrcData>(&objs);
        prc->ObjName = SystemName(pName);
        prc->Description = pDescription->AsString();
        prc->Body = SourceText(pSource);
        prc->Margins.Take(pSource->AsString());
        // Body and SourceBody start out equal. The copy is made after Body has been trimmed and
        // its line breaks normalized.
        prc->SourceBody = prc->Body;
        prc->SqlSecurity = SqlSecurityOf(pSecurity);
        // One loop body serves both directions: the first pair moves the inputs into Params, the
        // second the outputs into Returns. The pairs hold pointers, so the procedure's own lists
        // are filled and not copies.
        for (auto [list, groups] : {std::pair{&prc->Params, &inputs}, std::pair{&prc->Returns, &outputs}})
            for (std::unique_ptr<TFldData>& fld : groups->Take(prc->ObjName)) {
                fld->OwnName = prc->ObjName;
                fld->OwnObj = prc.get();
                const TSharedText key = fld->ObjName;
                list->Add(key, fld);
            }
        if (ShowFullLog) DoLogNextLine("---" + prc->ObjName);
        const bool accepted = AcceptObjName(prc->ObjName, dboProcedure);
        Store(std::move(prc), accepted);
    }
    pq->Close();
}

// Reads every parameter in one query for ExtractProcedures or, with functions true, for
// ExtractFunctions. Each row takes its type from the field source it names, then the parameter's
// own default, nullability, collation and TYPE OF are laid over it in that order, and the field
// goes to the group of its routine. The caller gets both groups sorted by parameter number.
void TIBDBExtract::ExtractRoutineParameters(TColumnGroups& inputs, TColumnGroups& outputs, bool packages,
                                            bool functions) {
    TCustomObjs& objs = Objs();
    const bool odsGe10 = objs.IBServerOptions().ODS_GE10();
    std::unique_ptr<TDBCQuery> query =
        NewQuery(ParameterSQL(fRdbProcParamParameterMechanism, fRdbProcParamDefaultSource, fRdbProcParamCollationID,
                              fRdbParamTableColumn, packages, functions));
    // Read whole before the rows are opened, not by the first row's lookup
    // in the middle of them.
    FieldSources();
    TDBCQuery& q = *query;
    q.Open();
    db::TField* fProcedure = q.FieldByName("RDB$PROCEDURE_NAME");
    db::TField* fName = q.FieldByName("RDB$PARAMETER_NAME");
    db::TField* fType = q.FieldByName("RDB$PARAMETER_TYPE");
    db::TField* fNumber = q.FieldByName("RDB$PARAMETER_NUMBER");
    db::TField* fDescription = q.FieldByName("RDB$DESCRIPTION");
    db::TField* fSource = q.FieldByName("RDB$FIELD_SOURCE");
    // A null pointer from here down means the server has no such column, and the loop tests for it
    // before each use. The flags are the same ones given to ParameterSQL above.
    db::TField* fMechanism = fRdbProcParamParameterMechanism ? q.FieldByName("RDB$PARAMETER_MECHANISM") : nullptr;
    db::TField* fNullFlag = fRdbProcParamParameterMechanism ? q.FieldByName("PROC_NULL_FLAG") : nullptr;
    db::TField* fProcDefault = fRdbProcParamDefaultSource ? q.FieldByName("PROC_DEFAULT_SOURCE") : nullptr;
    db::TField* fProcCollationID = fRdbProcParamCollationID ? q.FieldByName("PROC_COLLATION_ID") : nullptr;
    db::TField* fRelation = fRdbParamTableColumn ? q.FieldByName("RDB$RELATION_NAME") : nullptr;
    db::TField* fColumn = fRdbParamTableColumn ? q.FieldByName("RDB$FIELD_NAME") : nullptr;

    for (; !q.Eof(); q.Next()) {
        const std::string source = StoredNameOf(fSource);
        // A row whose field source is not among those read has no type to give, so the parameter
        // is left out.
        const TFieldSource* found = FieldSource(source);
        if (!found) continue;
        const TFieldSource& type = *found;
        auto fld = std::make_unique<TFldData>(&objs);
        TFldData& f = *fld;
        f.ObjName = StoredNameOf(fName);
        f.DBPosition = fNumber->AsInteger();
        f.SetParamKind();
        f.Description = fDescription->AsString();
        DecodeFieldType(f, type.Type, odsGe10);
        f.FDefValue = NormalizeDefaultSource(type.Default.str());
        // A source such as RDB$12 was generated by the server for a plain type, and the decoded
        // type stands. Any other name is a domain the user chose, so the field is marked as a
        // domain and keeps that name, while the underlying type details decoded before remain in
        // it.
        if (!StartsStr("RDB$", source)) {
            f.FieldType = iftDomain;
            f.DomainName = source;
            // Where parameters have a default column of their own, the default taken from the
            // domain is not the parameter's and would be written as if it were. It is cleared
            // here, and the parameter's own, if there is one, is set just below.
            if (fProcDefault) f.FDefValue.clear();
        }
        // The parameter's own default, where the server keeps one, is the
        // only record of a default given to a parameter of a plain type.
        if (fProcDefault && !fProcDefault->IsNull()) f.FDefValue = NormalizeDefaultSource(fProcDefault->AsString());
        // A flag of 1 makes the parameter NOT NULL and 0 leaves it nullable. Without the column,
        // Nullable keeps the value it was created with.
        if (fNullFlag) f.Nullable = fNullFlag->AsInteger() == 0;
        // A collation other than its character set's default stays with the
        // parameter: without it the procedure would be altered to the default.
        const bool ownCollation = fProcCollationID && !fProcCollationID->IsNull();
        const bool hasCollation = ownCollation || type.HasCollation;
        // The parameter's own collation wins over that of its field source, even when its id is 0.
        // The name is looked up together with the character set id, because collation ids are
        // numbered within each set.
        const int collation = ownCollation ? fProcCollationID->AsInteger() : type.CollationId;
        const std::string charSet = type.HasCharSet ? CharSetName(type.CharSetId) : std::string();
        f.GetCharsetCollation(type.CharSetId, charSet, collation,
                              !type.HasCharSet || !hasCollation ? std::string()
                                                                : CollationName(type.CharSetId, collation));
        // The server records the default collation of a domain's set for a
        // parameter of that domain too; named after the set, it is no choice.
        if (f.Collation == charSet) {
            // For a parameter in UTF8, the collation UTF8 is dropped, while UNICODE_CI would stay.
            // The id is cleared along with the name so that the two keep agreeing.
            f.Collation.clear();
            f.CollationID = 0;
        }
        // A nonzero mechanism means the parameter was declared with TYPE OF. This comes after the
        // character set and collation have been worked out, since it takes back part of that
        // result.
        if (fMechanism && fMechanism->AsInteger() != 0) {
            f.TypeOf = true;
            f.FieldType = iftDomain;
            // TYPE OF takes the character set, and unless given one the
            // collation, from what it names; neither can be written after it.
            f.CharSet.clear();
            f.CharSetID = 0;
            if (!ownCollation) {
                f.Collation.clear();
                f.CollationID = 0;
            }
            // Table and column are filled in only as a pair, for TYPE OF COLUMN. When either is
            // empty the parameter refers to the domain whose name was kept in DomainName above.
            if (fRelation && fColumn) {
                const std::string relation = StoredNameOf(fRelation);
                const std::string column = StoredNameOf(fColumn);
                if (!relation.empty() && !column.empty()) {
                    f.EditExtras().TypeOfTbl = relation;
                    f.EditExtras().TypeOfFld = column;
                }
            }
        }
        // 0 is an input and 1 an output. The field is moved into its group only here, so the
        // reference f must not be used afterwards.
        const int kind = fType->AsInteger();
        if (kind == 0) inputs.Of(StoredNameOf(fProcedure)).push_back(std::move(fld));
        else if (kind == 1) outputs.Of(StoredNameOf(fProcedure)).push_back(std::move(fld));
    }
    q.Close();
    // Put in order here rather than by the server, which would sort every
    // wide row to do it.
    auto byNumber = [](const std::unique_ptr<TFldData>& a, const std::unique_ptr<TFldData>& b) {
        return a->DBPosition < b->DBPosition;
    };
    // Callers add the fields to their lists in group order, so this sort is what puts parameters
    // in the order of the declaration.
    inputs.Sort(byNumber);
    outputs.Sort(byNumber);
}

void TIBDBExtract::ExtractTriggers() {
    DoLogNextLine("Extracting triggers...");
    const bool ibe = IgnoreIBEObjects();
    // Left out are triggers of system tables, those that carry out check constraints, and the
    // sourceless CHECK_ triggers the server makes for views WITH CHECK OPTION. They come into
    // being with the constraint or view. A trigger without a relation passes the tests on R, since
    // a null flag is accepted and a null view_blr makes the inner condition false.
    std::vector<std::string> conditions = {" where (R.rdb$system_flag <> 1 or R.rdb$system_flag is Null) ",
                                           " and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE ",
                                           " T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) ",
                                           " and not (R.rdb$view_blr is not null",
                                           " and T.rdb$trigger_name like 'CHECK_%' ",
                                           " and T.rdb$trigger_source is null)"};
    AppendIBECondition(conditions, ibe, " and T.rdb$trigger_name not like 'IBE$%' ");
    int count = 0;
    if (WantsDetailedProgress()) {
        std::vector<std::string> lines = {" select Count(*)", " from rdb$triggers T ",
                                          " join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name"};
        lines.insert(lines.end(), conditions.begin(), conditions.end());
        count = CountRows(lines);
        DoProgressUpdateEx(true, "Triggers", 0, count);
    }
    // The left join keeps triggers that belong to no relation, namely database and DDL triggers.
    // An inner join would drop them before the conditions were even tested.
    std::vector<std::string> lines = {
        " select " + StoredName("T.RDB$TRIGGER_NAME", "RDB$TRIGGER_NAME") + ", " +
            StoredName("T.RDB$RELATION_NAME", "RDB$RELATION_NAME") + ",",
        StoredText("T.RDB$TRIGGER_SOURCE", "RDB$TRIGGER_SOURCE") + ",",
        StoredText("T.RDB$DESCRIPTION", "RDB$DESCRIPTION") + ",",
        " T.RDB$TRIGGER_TYPE, T.RDB$TRIGGER_BLR, T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE,",
        ReadsSqlSecurity() ? " T.RDB$SQL_SECURITY," : "",
        " T.RDB$SYSTEM_FLAG ",
        " from rdb$triggers T ",
        " left join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name"};
    lines.insert(lines.end(), conditions.begin(), conditions.end());
    lines.emplace_back(" order by T.rdb$trigger_name ");
    fQ->Close();
    fQ->SQL() = lines;
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$TRIGGER_NAME");
    db::TField* fRelation = fQ->FieldByName("RDB$RELATION_NAME");
    db::TField* fSource = fQ->FieldByName("RDB$TRIGGER_SOURCE");
    db::TField* fDescription = fQ->FieldByName("RDB$DESCRIPTION");
    db::TField* fType = fQ->FieldByName("RDB$TRIGGER_TYPE");
    db::TField* fSequence = fQ->FieldByName("RDB$TRIGGER_SEQUENCE");
    db::TField* fInactive = fQ->FieldByName("RDB$TRIGGER_INACTIVE");
    db::TField* fSecurity = fQ->Fields().FindField("RDB$SQL_SECURITY");
    int done = 0;
    for (; !fQ->Eof(); fQ->Next()) {
        // Read in 64 bits, because the event mask of a DDL trigger can go beyond the range of int.
        const long long typ = fType->AsInt64();
        auto trg = std::make_unique<TTrgData>(&Objs());
        TTrgData& t = *trg;
        t.ObjName = StoredNameOf(fName);
        t.SetOwnName(StoredNameOf(fRelation));
        t.Position = fSequence->AsInteger();
        t.Body = SourceText(fSource);
        t.Margins.Take(fSource->AsString());
        t.SourceBody = t.Body;
        t.SqlSecurity = SqlSecurityOf(fSecurity);
        // A missing flag counts as active; only a nonzero value makes the trigger inactive.
        t.Active = fInactive->IsNull() || fInactive->AsInteger() == 0;
        t.Description = fDescription->AsString();
        // Set before the tests below, which read the type back from the object.
        t.Typ = typ;
        if (t.Form() == tfDdl) {
            // In a DDL trigger the lowest bit set means AFTER. This is the reverse of the table
            // triggers below, where odd types are BEFORE, so the two cases cannot share one test.
            t.BefAft = (typ & 1) ? baAfter : baBefore;
        } else if (t.Typ > 8191) {
            // Replaces the empty relation name set above. DDL triggers were handled by the branch
            // before this one, so the value that reaches the cast is a database trigger's small
            // number.
            t.SetOwnName("DATABASE");
            t.EventType = DatabaseTriggerEvent(static_cast<int>(t.Typ));
        }
        // Types 1 and 2 are before and after insert, 3 and 4 the same for update, 5 and 6 for
        // delete. Type 3, for example, is odd and not above 4, which gives BEFORE UPDATE.
        if (t.Typ >= 1 && t.Typ <= 6) {
            t.BefAft = t.Typ % 2 == 1 ? baBefore : baAfter;
            t.InsUpdDel = {t.Typ <= 2 ? iudInsert : t.Typ <= 4 ? iudUpdate : iudDelete};
        }
        DoProgressUpdateEx(true, t.ObjName, ++done, count);
        if (ShowFullLog) DoLogNextLine("---" + t.ObjName);
        const bool accepted = AcceptObjName(t.ObjName, dboTrigger);
        Store(std::move(trg), accepted);
    }
    ResetSharedQuery();
}

void TIBDBExtract::ExtractExceptions() {
    TCustomObjs& objs = Objs();
    // Kept in a local variable because it is needed twice: to decide whether to reconnect, and at
    // the end to restore the connection's character set.
    const std::string charSet = objs.IBServerOptions().DBCharSet();
    // Servers before 2.1 give the messages through the connection's character
    // set; read as stored, they come back unchanged.
    const bool asStored =
        objs.IBServerOptions().SQLServerVersion < st_Firebird_21 && !charSet.empty() && charSet != "NONE";
    // Reconnecting comes before fQ is given its statement, so the messages are read entirely over
    // the new connection. With an empty set or NONE there is nothing to switch, and asStored is
    // false.
    if (asStored) fConnection->ReConnect("NONE");
    DoLogNextLine("Extracting exceptions...");
    fQ->Close();
    fQ->SQL() = {"select * from rdb$exceptions", "where (rdb$system_flag = 0 or rdb$system_flag is null)",
                 "order by rdb$exception_name"};
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$EXCEPTION_NAME");
    db::TField* fMessage = fQ->FieldByName("RDB$MESSAGE");
    db::TField* fDescription = fQ->FieldByName("RDB$DESCRIPTION");
    for (; !fQ->Eof(); fQ->Next()) {
        auto exc = std::make_unique<TExcData>(&objs);
        exc->ObjName = SystemName(fName);
        exc->Msg = fMessage->AsString();
        exc->Description = fDescription->AsString();
        if (ShowFullLog) DoLogNextLine("---" + exc->ObjName);
        const bool accepted = AcceptObjName(exc->ObjName, dboException);
        Store(std::move(exc), accepted);
    }
    ResetSharedQuery();
    // The shared query is reset first, so that it is not still open when the connection is
    // replaced. Whatever is read after this method gets the original character set again.
    if (asStored) fConnection->ReConnect(charSet);
}

}  // namespace dbc
