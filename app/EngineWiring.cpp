#include "app/EngineWiring.h"

#include <tuple>

#include "engine/core/Settings.h"

std::string DatabaseHost() { return dbc::SettingText("ATUALIZA_HOST"); }

void ConfigureConnection(zeos::TZConnection& c, bool autoCommit) {
    c.Protocol = "firebird-2.5";
    c.HostName = DatabaseHost();
    c.Port = 0;
    c.Database = "";
    c.User = dbc::AdminUserName();
    c.Password = dbc::AdminPassword();
    c.ReadOnly = true;
    c.TransactIsolationLevel = zeos::TZTransactIsolationLevel::tiReadCommitted;
    c.AutoCommit = autoCommit;
    // The readings touch each system page about once, and the engine's own
    // default (2,048 pages) kept what they read: 12 MB of a 1,000-table
    // schema, per database; 256 pages still kept 4 MB. The script's
    // statements, rows copied and indices built (300,000 rows measured), read
    // and write as many pages with this cache as with the default.
    c.CachePages = 100;
    c.Properties = {"controls_cp=CP_UTF16"};
    c.SQLHourGlass = true;
}

void WireEngine(const TEngineParts& p, const TEngineEvents& e) {
    p.LiveAdapter.Name = "Zconn";
    p.LiveAdapter.SetConnection(&p.Live);
    p.LiveAdapter.OnErrorMessage = e.Error;
    p.ReferenceAdapter.Name = "ZConnNovo";
    p.ReferenceAdapter.SetConnection(&p.Reference);
    p.ReferenceAdapter.OnErrorMessage = e.Error;

    p.LiveStructure.Name = "Estrutura";
    p.ReferenceStructure.Name = "EstruturaNovo";
    // Each tuple keeps one side's extractor, adapter and structure together, so both sides get
    // identical settings. Crossing the pairs would load one database into the other's structure.
    for (auto [extract, conn, structure, name] :
         {std::tuple{&p.LiveExtract, &p.LiveAdapter, &p.LiveStructure, "Extract"},
          std::tuple{&p.ReferenceExtract, &p.ReferenceAdapter, &p.ReferenceStructure, "ExtractNovo"}}) {
        extract->Name = name;
        extract->SetDBCConnection(conn);
        extract->SetDBStructure(structure);
        extract->ShowFullLog = false;
        extract->OnProgressUpdate = e.Progress;
        extract->OnLogNextLine = e.Log;
        extract->OnErrorMessage = e.Error;
        extract->OnProcessMessages = e.Idle;
    }

    dbc::TDBComparer& c = p.Comparer;
    c.Name = "Comparador";
    c.DatabaseType = dbc::dbInterBase;
    // The reference is the master and the live database the target: swapped, the script would turn
    // the live schema's differences the wrong way round.
    c.SetDBStructureMaster(&p.ReferenceStructure);
    c.SetDBStructureTarget(&p.LiveStructure);
    c.SetExtractorMaster(&p.ReferenceExtract);
    c.SetExtractorTarget(&p.LiveExtract);
    c.SetSQLExec(&p.Exec);
    c.IBServerOptions().IBCompareOptions.ModifySystemTables = true;
    c.IBServerOptions().IBCompareOptions.AllowDataTypeConversion = true;
    c.SetShowFullLog(false);
    c.Encode = dbc::encUTF8;
    c.OnLogNextLine = e.Log;
    c.OnErrorMessage = e.Error;
    c.OnProgressUpdate = e.Progress;

    dbc::TIBSQLExec& x = p.Exec;
    x.Name = "SQLExec";
    // The same two flags as on the comparer; change them in both places so that the script is run
    // under the options it was written with.
    x.IBServerOptions().IBCompareOptions.ModifySystemTables = true;
    x.IBServerOptions().IBCompareOptions.AllowDataTypeConversion = true;
    x.SetDBCConnection(&p.LiveAdapter);
    x.Encode = dbc::encUTF8;
    x.OnLogNextLine = e.Log;
    x.OnErrorMessage = e.Error;
    x.OnProgressUpdate = e.Progress;
    x.OnProcessMessages = e.Idle;
    x.ReconnectSeconds = dbc::SettingInt("ATUALIZA_RECONNECT_WAIT", 60);
    SetServerVersion(p, dbc::st_Firebird_25);
}

void SetServerVersion(const TEngineParts& p, dbc::TIBSQLServerVersionType version) {
    // The structures take it too: identity columns and the quoting of their
    // names follow the server that reads the statements.
    for (dbc::TIBServerOptions* o : {static_cast<dbc::TIBServerOptions*>(&p.Comparer.IBServerOptions()),
                                     static_cast<dbc::TIBServerOptions*>(&p.Exec.IBServerOptions()),
                                     &p.LiveStructure.Objs()->IBServerOptions(),
                                     &p.ReferenceStructure.Objs()->IBServerOptions()})
        o->UseServerVersion(version);
}

void SetServerVersionOf(const TEngineParts& p) {
    // Reads the live connection, not the reference, since the script runs there. The version is
    // derived from the major and minor numbers of the database's on-disk structure; a Firebird 2.5
    // file, for one, carries 11.2.
    const zeos::TZDatabaseInfo& info = p.Live.DatabaseInfo();
    SetServerVersion(p, dbc::ServerVersionOfODS(info.ODSMajor, info.ODSMinor));
}
