// The reader of packages: headers, bodies and the comments on the packaged
// routines and their parameters.

#include <map>

#include "engine/core/TextHelpers.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/kinds/PkgData.h"
#include "engine/model/Objs.h"
#include "platform/db/DataSet.h"

namespace dbc {

// Reads the packages of the database in two passes over the shared query fQ, and leaves at once
// below on-disk structure 12. The first pass builds one TPkgData per row and hands it to Store.
// The second adds the comments on packaged routines and parameters to the packages accepted
// before. The map of names to packages joins the passes, so the first must have ended, and its
// query been reset, before the second sets its own SQL.
void TIBDBExtract::ExtractPackages() {
    TCustomObjs& objs = Objs();
    if (objs.IBServerOptions().IBDatabaseOptions.ODSMajorVersion < 12) return;  // Firebird 3 brought them
    DoLogNextLine("Extracting packages...");
    fQ->Close();
    // "Is distinct from 1" keeps rows whose system flag is null, which "<> 1" would drop. The
    // security column is asked for only where ReadsSqlSecurity allows it, since an unknown column
    // fails the whole statement.
    fQ->SQL() = {"select rdb$package_name, " + StoredText("rdb$package_header_source", "rdb$package_header_source") + ",",
                 StoredText("rdb$package_body_source", "rdb$package_body_source") + ",",
                 StoredText("rdb$description", "rdb$description"), ReadsSqlSecurity() ? ", rdb$sql_security" : "",
                 "from rdb$packages where rdb$system_flag is distinct from 1 order by rdb$package_name"};
    fQ->Open();
    db::TField* fName = fQ->FieldByName("RDB$PACKAGE_NAME");
    db::TField* fHeader = fQ->FieldByName("RDB$PACKAGE_HEADER_SOURCE");
    db::TField* fBody = fQ->FieldByName("RDB$PACKAGE_BODY_SOURCE");
    db::TField* fDescription = fQ->FieldByName("RDB$DESCRIPTION");
    db::TField* fSecurity = fQ->Fields().FindField("RDB$SQL_SECURITY");
    // The pointers do not own: the packages move into Store below, and an accepted one has to stay
    // alive until its comments are added.
    std::map<std::string, TPkgData*> read;
    for (; !fQ->Eof(); fQ->Next()) {
        auto pkg = std::make_unique<TPkgData>(&objs);
        pkg->ObjName = SystemName(fName);
        pkg->Header = Trim(NormalizeLineBreaks(fHeader->AsString()));
        pkg->Description = fDescription->AsString();
        pkg->SqlSecurity = SqlSecurityOf(fSecurity);
        pkg->SetBody(fBody->IsNull() ? std::string() : Trim(NormalizeLineBreaks(fBody->AsString())));
        if (ShowFullLog) DoLogNextLine("---" + pkg->ObjName);
        const bool accepted = AcceptObjName(pkg->ObjName, dboPackage);
        // Taken before the move on the next line, after which pkg is empty.
        if (accepted) read[pkg->ObjName] = pkg.get();
        Store(std::move(pkg), accepted);
    }
    ResetSharedQuery();
    if (read.empty()) return;

    // Only what carries a comment: one query for the routines and their
    // parameters of every package.
    fQ->SQL() = {
        "select 0 as is_function, a.rdb$package_name, a.rdb$procedure_name as routine_name,",
        " a.rdb$parameter_name as param_name, r.rdb$private_flag, a.rdb$description",
        "from rdb$procedure_parameters a join rdb$procedures r",
        " on r.rdb$package_name = a.rdb$package_name and r.rdb$procedure_name = a.rdb$procedure_name",
        "where a.rdb$package_name is not null and a.rdb$description is not null",
        "union all select 1, a.rdb$package_name, a.rdb$function_name, a.rdb$argument_name, r.rdb$private_flag,",
        " a.rdb$description from rdb$function_arguments a join rdb$functions r",
        " on r.rdb$package_name = a.rdb$package_name and r.rdb$function_name = a.rdb$function_name",
        "where a.rdb$package_name is not null and a.rdb$description is not null and a.rdb$argument_name is not null",
        "union all select 0, rdb$package_name, rdb$procedure_name, null, rdb$private_flag, rdb$description",
        "from rdb$procedures where rdb$package_name is not null and rdb$description is not null",
        "union all select 1, rdb$package_name, rdb$function_name, null, rdb$private_flag, rdb$description",
        "from rdb$functions where rdb$package_name is not null and rdb$description is not null"};
    // An unnamed function argument is left out of the query, because a null param_name is what
    // marks a comment on the routine itself.
    fQ->Open();
    db::TField* fFunction = fQ->FieldByName("IS_FUNCTION");
    db::TField* fPackage = fQ->FieldByName("RDB$PACKAGE_NAME");
    db::TField* fRoutine = fQ->FieldByName("ROUTINE_NAME");
    db::TField* fParam = fQ->FieldByName("PARAM_NAME");
    db::TField* fPrivate = fQ->FieldByName("RDB$PRIVATE_FLAG");
    // The pointer from the first pass belonged to the earlier result and has to be looked up
    // again.
    fDescription = fQ->FieldByName("RDB$DESCRIPTION");
    for (; !fQ->Eof(); fQ->Next()) {
        auto it = read.find(SystemName(fPackage));
        // A package that was not accepted has no entry, so its comments are passed over.
        if (it == read.end()) continue;
        std::unique_ptr<TPkgNote> note = it->second->NewNote();
        note->Function = fFunction->AsInteger() == 1;
        note->Routine = SystemName(fRoutine);
        // An empty Param means that the comment is on the routine, not on one of its parameters.
        note->Param = fParam->IsNull() ? std::string() : SystemName(fParam);
        note->Private = !fPrivate->IsNull() && fPrivate->AsInteger() == 1;
        note->Description = fDescription->AsString();
        it->second->AddNote(std::move(note));
    }
    ResetSharedQuery();
}

}  // namespace dbc
