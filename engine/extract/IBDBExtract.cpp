// The extraction run of TIBDBExtract: checks, connection handling, the
// capability probe, the fixed order of steps and the final body parsing.

#include "engine/extract/IBDBExtract.h"

#include <exception>

#include "engine/core/TextHelpers.h"
#include "engine/kinds/DbsData.h"
#include "engine/kinds/FldData.h"
#include "engine/model/DBStructure.h"
#include "engine/parse/IbParser.h"
#include "platform/db/DataSet.h"

namespace dbc {

namespace {

// The 17 rows of kSteps in RunSteps plus the closing body parsing make 18. A row added to or taken
// from that table must change this number too, or the progress no longer ends at its maximum. The
// capability probe and the database properties are not counted.
constexpr int kStepCount = 18;

// One query answers which optional system-table columns this server has; the
// row types 3 to 5 are not used.
const char* const kProbeSQL =
    " select cast(1 as integer) Typ, cast(d.rdb$character_set_name as varchar(64)) Val1, cast(c.rdb$default_collate_name as varchar(64)) Val2  from rdb$database d left join rdb$character_sets c ON (d.rdb$character_set_name = c.rdb$character_set_name)"
    " union select cast(2 as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from rdb$relation_fields where (rdb$relation_name = 'RDB$FIELDS') and (rdb$field_name = 'RDB$FIELD_PRECISION')"
    " union select cast(6 as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from rdb$relation_fields where (rdb$relation_name = 'RDB$RELATIONS') and (rdb$field_name = 'RDB$RELATION_TYPE')"
    " union select cast(7 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$GENERATORS') and (rdb$field_name = 'RDB$DESCRIPTION')"
    " union select cast(8 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$ROLES') and (rdb$field_name = 'RDB$DESCRIPTION')"
    " union select cast(9 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$ROLES') and (rdb$field_name = 'RDB$SYSTEM_FLAG')"
    " union select cast(10 as integer), cast(rdb$relation_name as varchar(64)), cast(' ' as varchar(64))  from rdb$relations where (rdb$relation_name = 'RDB$ROLES')"
    " union select cast(11 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$REF_CONSTRAINTS') and (rdb$field_name = 'RDB$UPDATE_RULE')"
    " union select cast(12 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$REF_CONSTRAINTS') and (rdb$field_name = 'RDB$DELETE_RULE')"
    " union select cast(14 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$PROCEDURE_PARAMETERS') and (rdb$field_name = 'RDB$PARAMETER_MECHANISM')"
    " union select cast(15 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$PROCEDURE_PARAMETERS') and (rdb$field_name = 'RDB$DEFAULT_SOURCE')"
    " union select cast(16 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$PROCEDURE_PARAMETERS') and (rdb$field_name = 'RDB$COLLATION_ID')"
    " union select cast(13 as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from rdb$relation_fields where (rdb$relation_name = 'RDB$FUNCTION_ARGUMENTS') and (rdb$field_name = 'RDB$FIELD_PRECISION')"
    " union  select cast(17 as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from rdb$relation_fields where (rdb$relation_name = 'RDB$RELATION_FIELDS') and (rdb$field_name = 'RDB$GENERATOR_NAME')"
    " union  select cast(18 as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from rdb$relation_fields where (rdb$relation_name = 'RDB$RELATION_FIELDS') and (rdb$field_name = 'RDB$IDENTITY_TYPE')"
    " union select cast(19 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$PROCEDURE_PARAMETERS') and (rdb$field_name = 'RDB$RELATION_NAME')";

}  // namespace

TIBDBExtract::TIBDBExtract(TComponent* owner) : TCustomExtract(owner) {
    fProgressMaxValue = kStepCount;
    fProgressValue = 0;
    fDatabaseType = dbInterBase;
}

// Defined here and not in the header because the members hold unique_ptr of TFldData, which the
// header only declares. Destroying them needs the full type from FldData.h.
TIBDBExtract::~TIBDBExtract() = default;

// Dereferences the structure without a test, so it may be called only once a structure is
// assigned. ExtractDatabase checks that before its first call, and the helpers and readers of the
// run rely on it.
TCustomObjs& TIBDBExtract::Objs() const { return *DBStructure()->Objs(); }

bool TIBDBExtract::IgnoreIBEObjects() const { return Objs().IBServerOptions().IBCompareOptions.IgnoreIBEObjects; }

// Right only after ExtractDatabase has copied the ODS version from the opened connection into the
// structure. Before that it answers from whatever options the structure held.
TIBSQLServerVersionType TIBDBExtract::DatabaseGeneration() const {
    const TIBDatabaseOptions& d = Objs().IBServerOptions().IBDatabaseOptions;
    return ServerVersionOfODS(d.ODSMajorVersion, d.ODSMinorVersion);
}

bool TIBDBExtract::ReadsSqlSecurity() const { return HasSqlSecurity(DatabaseGeneration()); }

bool TIBDBExtract::ReadsPublications() const { return HasPublications(DatabaseGeneration()); }

// Keeps a null apart from a stored 0: null gives the empty string, 0 gives INVOKER and any other
// number DEFINER, so a caller can tell an unset value from an explicit INVOKER.
std::string TIBDBExtract::SqlSecurityOf(const db::TField* f) {
    if (!f || f->IsNull()) return "";
    return f->AsInteger() != 0 ? "DEFINER" : "INVOKER";
}

// Throws instead of returning null, so callers can use the result untested. During a run the
// exception reaches the handler in ExtractDatabase and ends the extraction as an error. The query
// comes back with its text set but not opened.
std::unique_ptr<TDBCQuery> TIBDBExtract::NewQuery(const std::vector<std::string>& lines) {
    std::unique_ptr<TDBCQuery> q = fConnection->CreateQuery();
    if (!q) throw db::EDatabaseError("TIBDBExtract.ExtractDatabase(): the connection cannot create queries.");
    q->SQL() = lines;
    return q;
}

void TIBDBExtract::ResetSharedQuery() {
    fQ->Close();
    fQ->SQL().clear();
}

// Runs on the shared query and closes whatever it had open, so a reader has to count before it
// opens its own rows. The count is the first column of the first row, or 0 without a row. The
// counting text stays in the query afterwards, so the next user must set its own.
int TIBDBExtract::CountRows(const std::vector<std::string>& lines) {
    fQ->Close();
    fQ->SQL() = lines;
    fQ->Open();
    int count = fQ->Eof() ? 0 : fQ->Fields().Items(0)->AsInteger();
    fQ->Close();
    return count;
}

// A rejected object is not offered to the collection at all. When AddObj itself refuses one, obj
// must still own it, because the code below goes on to read its dependency lists.
void TIBDBExtract::Store(std::unique_ptr<TDbObj> obj, bool accepted) {
    if (accepted && Objs().AddObj(obj, false)) {
        ProcessMessages();
        return;
    }
    // A rejected object may already have been linked to the tables it uses;
    // those links must not outlive it.
    TDbObj* gone = obj.get();
    // An entry in either list of the rejected object leads to a peer that may point back at it.
    // Both lists of each such peer are searched, so it does not matter on which side the link was
    // recorded. Entries without an object behind them have no list to clean.
    for (TDependList* side : {&gone->UseOf(), &gone->UseIn()}) {
        for (auto& e : *side) {
            TDbObj* peer = e.Obj->Obj;
            if (!peer) continue;
            // Walks backwards so that a deletion does not move entries still to be visited. With
            // matches at 1 and 2 of three entries, it deletes 2 and then 1; going forwards,
            // deleting 1 would shift the other match into its place and the loop would step over
            // it.
            for (TDependList* back : {&peer->UseIn(), &peer->UseOf()})
                for (int i = back->Count() - 1; i >= 0; --i)
                    if ((*back)[i]->Obj == gone) back->Delete(i);
        }
    }
    // The object may be freed only after its peers' entries are cut, since those hold plain
    // pointers to it. It also goes before the messages are processed, so a handler run from there
    // does not meet a half-removed object.
    obj.reset();
    ProcessMessages();
}

// The three checks at the top return before the structure is cleared or the connection touched, so
// a wrongly wired extractor leaves existing contents alone. Past them, a std::exception from the
// run becomes an error message and a false result, and control still goes through the disconnect
// and the cleanup at the end. After such a failure the structure may be partly filled, so callers
// must look at the result before using it.
bool TIBDBExtract::ExtractDatabase() {
    MsgManager()->Clear();
    bool result = false;
    fProgressMaxValue = kStepCount;
    fProgressValue = 0;
    DoProgressUpdate(0, kStepCount);
    DoProgressUpdateEx(false, "Starting", 0, kStepCount);

    TDBCCustomConnection* conn = fConnection.get();
    if (!conn) {
        DoErrorMessage("TIBDBExtract.ExtractDatabase(): Connection property not assigned.");
        return false;
    }
    if (conn->ConnectionType() == cnAbstract) {
        DoErrorMessage("TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified.");
        return false;
    }
    TCustomDBStructure* structure = DBStructure();
    if (!structure) {
        DoErrorMessage("TIBDBExtract.ExtractDatabase(): DBStructure not assigned.");
        return false;
    }

    // The caches describe one database and must not answer for another. They are emptied here as
    // well as at the end, because an exception of a type not caught below would leave the previous
    // run's contents in place.
    structure->Clear();
    fIndexSegments.Clear();
    fIndexSegmentsRead = false;
    fColumnPass.reset();
    fFieldSources.reset();
    fFieldSourceQuery.reset();
    TCustomObjs& objs = Objs();
    objs.ExtractFrom = efDatabase;
    structure->SetDatabaseType(fDatabaseType);
    objs.ConnectionOptions().Assign(conn->ConnectionOptions());
    fQ = conn->CreateQuery();

    try {
        // Tested inside the try, so that a missing query is handled like any later failure:
        // reported, then disconnected and cleaned up.
        if (!fQ) throw db::EDatabaseError("TIBDBExtract.ExtractDatabase(): the connection cannot create queries.");
        ProcessMessages();
        // Connect afresh so the connection works with this structure's options.
        conn->IBServerOptions().Assign(objs.IBServerOptions());
        conn->ConnectAfresh();

        // Copied a second time because connecting may have changed the options taken before it.
        objs.ConnectionOptions().Assign(conn->ConnectionOptions());
        // Now the options flow back from the connection to the structure. Only the on-disk
        // structure data, the character set and the dialect are taken, which leaves the
        // structure's other settings, such as its compare options, as the caller set them. This
        // must come before RunSteps, whose version checks read the ODS numbers from here.
        TIBServerOptions& so = objs.IBServerOptions();
        so.IBDatabaseOptions.Assign(conn->IBServerOptions().IBDatabaseOptions);
        so.SetDBCharSet(conn->IBServerOptions().DBCharSet());
        so.SQLDialect = conn->IBServerOptions().SQLDialect;

        ProcessMessages();
        RunSteps();
        fProgressValue = kStepCount;
        DoProgressUpdate(kStepCount, kStepCount);
        result = true;
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        result = false;
    }

    // Has a try of its own so that a failing disconnect is reported and still lets the cleanup
    // below run. It also turns the result false when the reading itself succeeded.
    try {
        conn->SetConnected(false);
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        result = false;
    }
    fQ.reset();
    fIndexSegments.Clear();
    fIndexSegmentsRead = false;
    fColumnPass.reset();
    fFieldSources.reset();
    fFieldSourceQuery.reset();
    // Assigning a fresh value clears the Read flag along with the names, so the next run reads
    // them again from its own database.
    fCharSetNames = TCharSetNames();
    return result;
}

void TIBDBExtract::RunSteps() {
    struct TStep {
        const char* Caption;
        TCmpObjType Kind;
        TReader Reader;  // null: this kind has no reader yet
    };
    // The order of the rows matters. The pass over the columns of all relations also collects
    // those of the views, so Views follows Tables, and the field sources are held only up to
    // Procedures.
    static const TStep kSteps[] = {
        {"Collations", coCollation, &TIBDBExtract::ExtractCollations},
        {"Functions", coFunction, &TIBDBExtract::ExtractFunctions},
        {"Domains", coDomain, &TIBDBExtract::ExtractDomains},
        {"Tables", coTable, &TIBDBExtract::ExtractTables},
        {"Views", coView, &TIBDBExtract::ExtractViews},
        {"Generators", coGenerator, &TIBDBExtract::ExtractGenerators},
        {"Procedures", coProcedure, &TIBDBExtract::ExtractProcedures},
        {"Packages", coPackage, &TIBDBExtract::ExtractPackages},
        {"Triggers", coTrigger, &TIBDBExtract::ExtractTriggers},
        {"Indexes", coIndex, &TIBDBExtract::ExtractIndices},
        {"Exceptions", coException, &TIBDBExtract::ExtractExceptions},
        {"Unique's", coUnique, &TIBDBExtract::ExtractUniques},
        {"Primary keys", coPrimaryKey, &TIBDBExtract::ExtractPrimaryKeys},
        {"Foreign keys", coForeignKey, &TIBDBExtract::ExtractForeignKeys},
        {"Checks", coCheck, &TIBDBExtract::ExtractChecks},
        {"Roles", coRole, &TIBDBExtract::ExtractRoles},
        {"Grants", coGrant, &TIBDBExtract::ExtractGrants},
    };

    // The probe comes first because its flags tell which optional columns the server has, and a
    // query naming a column it lacks would fail.
    ProbeCapabilities();
    ExtractDatabaseProperties();
    for (const TStep& step : kSteps) {
        DoProgressUpdateEx(false, step.Caption, fProgressValue, kStepCount);
        // A kind left out of ExtractObjects skips its reader but still counts as a step. With only
        // tables chosen, the progress still runs through 1 to 17 here and reaches 18 after the
        // parsing.
        if (step.Reader && ExtractObjects.Contains(step.Kind)) (this->*step.Reader)();
        // The procedures' parameters are the last typed from the field
        // sources: held to the end, they were 5 MB more at the run's peak.
        if (step.Kind == coProcedure) {
            // Released once this step is passed, even if the procedures were not extracted. A
            // later step that asked for the sources would make them be read again in full.
            fFieldSources.reset();
            fFieldSourceQuery.reset();
        }
        ++fProgressValue;
        DoProgressUpdate(fProgressValue, kStepCount);
    }
    DoProgressUpdateEx(false, "Parsing bodies", fProgressValue, kStepCount);
    ParseBodiesAndLink();
    ++fProgressValue;
    DoProgressUpdate(fProgressValue, kStepCount);
    DoProgressUpdateEx(false, "Finished", kStepCount, kStepCount);
}

// The flags are cleared first so that nothing found on an earlier server carries over; a row in
// the answer then turns its flag on, and a missing row leaves it false. The case numbers must
// match the Typ values in kProbeSQL. A server that has RDB$ROLES without a description column
// returns row 10 but not row 8, so fRdbRoles is true and fRdbRolDescription false.
void TIBDBExtract::ProbeCapabilities() {
    for (bool* flag : {&fRdbRoles, &fRdbFldPrecision, &fRdbUdfPrecision, &fRdbPrcPrecision, &fRdbGnrDescription,
                       &fRdbRolDescription, &fRdbRolSysFlag, &fRdbRelationType, &fRdbUpdateRule, &fRdbDeleteRule,
                       &fRdbProcParamParameterMechanism, &fRdbProcParamDefaultSource, &fRdbProcParamCollationID,
                       &fRdbRelFldGeneratorName, &fRdbRelFldIdentityType, &fRdbParamTableColumn})
        *flag = false;

    fQ->Close();
    fQ->SQL() = {kProbeSQL};
    fQ->Open();
    // Looked up once before the loop: the field objects follow the current row as Next moves on.
    db::TField* typ = fQ->FieldByName("Typ");
    db::TField* val1 = fQ->FieldByName("Val1");
    for (; !fQ->Eof(); fQ->Next()) {
        switch (typ->AsInteger()) {
            // Replaces the character set copied from the connection with the one the database
            // itself records. The name is trimmed because the system tables pad names with blanks.
            case 1: Objs().IBServerOptions().SetDBCharSet(Trim(val1->AsString())); break;
            case 2: fRdbFldPrecision = true; break;
            case 6: fRdbRelationType = true; break;
            case 7: fRdbGnrDescription = true; break;
            case 8: fRdbRolDescription = true; break;
            case 9: fRdbRolSysFlag = true; break;
            case 10: fRdbRoles = true; break;
            case 11: fRdbUpdateRule = true; break;
            case 12: fRdbDeleteRule = true; break;
            case 13: fRdbUdfPrecision = true; break;
            case 14: fRdbProcParamParameterMechanism = true; break;
            case 15: fRdbProcParamDefaultSource = true; break;
            case 16: fRdbProcParamCollationID = true; break;
            case 17: fRdbRelFldGeneratorName = true; break;
            case 18: fRdbRelFldIdentityType = true; break;
            case 19: fRdbParamTableColumn = true; break;
            default: break;
        }
    }
    ResetSharedQuery();
}

// Runs in every extraction, whatever ExtractObjects holds. Only values that differ from the
// defaults are stored: a linger above 0, DEFINER, and publication flags that are set. A database
// with none of these leaves TDbsData unasked for.
void TIBDBExtract::ExtractDatabaseProperties() {
    // RDB$LINGER came with Firebird 3 (ODS 12).
    if (Objs().IBServerOptions().IBDatabaseOptions.ODSMajorVersion < 12) return;
    const bool security = ReadsSqlSecurity();
    fQ->Close();
    // RDB$SQL_SECURITY is named only where the database has it, since an unknown column would fail
    // the whole query and lose the linger value with it.
    fQ->SQL() = {security ? "select rdb$linger, rdb$sql_security from rdb$database" : "select rdb$linger from rdb$database"};
    fQ->Open();
    const int linger = fQ->Eof() ? 0 : fQ->FieldByName("RDB$LINGER")->AsInteger();
    // The server's default is INVOKER, which isql writes as nothing.
    const std::string sqlSecurity = security && !fQ->Eof() ? SqlSecurityOf(fQ->FieldByName("RDB$SQL_SECURITY")) : "";
    // The values were copied into locals above because the fields can be read only while the query
    // is open.
    ResetSharedQuery();
    if (linger > 0) TDbsData::Of(Objs()).Linger = linger;
    if (sqlSecurity == "DEFINER") TDbsData::Of(Objs()).SqlSecurity = sqlSecurity;
    if (!ReadsPublications()) return;
    fQ->SQL() = {"select rdb$active_flag, rdb$auto_enable from rdb$publications",
                 " where rdb$publication_name = 'RDB$DEFAULT'"};
    fQ->Open();
    // Without a row for the default publication both flags come out false and nothing is stored.
    const bool active = !fQ->Eof() && fQ->FieldByName("RDB$ACTIVE_FLAG")->AsInteger() != 0;
    const bool autoEnable = !fQ->Eof() && fQ->FieldByName("RDB$AUTO_ENABLE")->AsInteger() != 0;
    ResetSharedQuery();
    if (active) TDbsData::Of(Objs()).PublicationActive = true;
    if (autoEnable) TDbsData::Of(Objs()).PublicationAutoEnable = true;
}

// Needs the objects of all the steps before it, because a body can refer to objects of kinds read
// later than its own. An exception here ends the run as a failure, like one from a reader.
void TIBDBExtract::ParseBodiesAndLink() {
    DoLogNextLine("Parsing bodies...");
    TIbExParser parser(this);
    // The parser gets the dialect and character set that the run took from the connection, so the
    // bodies are read by the rules of their own database.
    parser.IBServerOptions().Assign(Objs().IBServerOptions());
    parser.OnErrorMessage = OnErrorMessage;
    parser.OnLogNextLine = OnLogNextLine;
    // RunSteps counts the whole parsing as one step, so the parser must not report a progress of
    // its own in between.
    parser.UpdateProgress = false;
    parser.ParseAllBodies();

    DoLogNextLine("Linking dependencies...");
    // Linking follows the parsing of all bodies, since it works from what they were found to use.
    // The parser lives only in this method, so its messages are taken over right after, before it
    // is destroyed.
    parser.Link_Depend();
    MsgManager()->CopyFrom(parser.MsgManager());
}

}  // namespace dbc
