#pragma once
// The update window: one structure update of one database pair, with the
// window's progress display and the log file every event of the run goes to.

#include <memory>
#include <set>
#include <string>

#include "app/DiskSpace.h"
#include "app/EngineWiring.h"
#include "app/InstanceLock.h"
#include "app/TerminalProgress.h"
#include "engine/access/DBCConnectionZEOS.h"
#include "engine/compare/DBComparer.h"
#include "engine/core/Types.h"
#include "engine/exec/SQLExec.h"
#include "engine/extract/IBDBExtract.h"
#include "engine/model/DBStructure.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/zeos/ZConnection.h"

class TfrmAtualizaBanco : public vcl::TForm {
public:
    explicit TfrmAtualizaBanco(dbc::TComponent* Owner);
    ~TfrmAtualizaBanco() override;
    std::string ClassName() const override { return "TfrmAtualizaBanco"; }

    // "PDV" or "SERVER" selects the database pair of the run; anything else
    // runs with no database names and fails at the connection.
    std::string Tipo;

    // Reads and compares only: the script goes beside the log, as
    // "update" + Tipo + ".sql", and nothing is changed or copied.
    bool DryRun = false;

    std::unique_ptr<vcl::TPanel> pnl1;
    std::unique_ptr<vcl::TImage> img1;
    std::unique_ptr<vcl::TImage> img2;
    std::unique_ptr<vcl::TProgressBar> pbprogresso;
    std::unique_ptr<vcl::TStatusBar> statSB;

    // The live database's own lock, held from before the first connection
    // until the window goes; declared before the connections so that it is
    // let go after they close.
    std::unique_ptr<TInstanceLock> TravaBanco;
    std::unique_ptr<zeos::TZConnection> Conexao;      // live database (target)
    std::unique_ptr<zeos::TZConnection> ConexaoNovo;  // reference database (master)
    std::unique_ptr<dbc::TDBCConnectionZEOS> Zconn;
    std::unique_ptr<dbc::TDBCConnectionZEOS> ZConnNovo;
    std::unique_ptr<dbc::TDBStructure> Estrutura;      // live database
    std::unique_ptr<dbc::TDBStructure> EstruturaNovo;  // reference database
    std::unique_ptr<dbc::TIBDBExtract> Extract;
    std::unique_ptr<dbc::TIBDBExtract> ExtractNovo;
    std::unique_ptr<dbc::TDBComparer> Comparador;
    std::unique_ptr<dbc::TIBSQLExec> SQLExec;

    // The window is never shown: started by hand from a terminal (without
    // -s), the run draws its progress there instead.
    TTerminalProgress Barra;

    // Folder of logUpdate.txt; the executable's folder unless changed.
    std::string LogFolder;

    // One run for the current Tipo. Never raises: a failing run is abandoned
    // with a log line that names it, and the caller goes on with the next one.
    void ExecutarComparer();

    void Comparador2LogNextLine(dbc::TObject* Sender, const std::string& LogText);
    void ExtractErrorMessage(dbc::TObject* Sender, const std::string& ErrText);
    void Comparador2ProgressUpdate(dbc::TObject* Sender, int Value, int MaxValue);
    // Appends one time-stamped line to the log file.
    void GravarLog(const std::string& Texto);

    void FormCreate(dbc::TObject* Sender);
    void FormShow(dbc::TObject* Sender);
    void img1Click(dbc::TObject* Sender);

private:
    // The log line of a run that stops, before changing anything or (executando)
    // while its script ran.
    void Abandonar(const std::string& banco, std::string motivo, bool executando);
    // Takes the live database for this run, waiting for another updater on
    // it as the installation's lock does; false when the run is abandoned
    // (logged).
    bool TravarBanco();
    // A server message may repeat what it was given; the password never
    // reaches the log.
    static std::string OcultarSenha(std::string texto);
    // The dry run's end: the script written beside the log.
    void GravarScript();
    std::string TabelaComLinhas();
    // A run cut while a statement built an index leaves what only a write
    // frees (app/IndexUnderWay.h): the run that finds the note frees it
    // first; an empty table, with no row to write, is made again instead.
    void LiberarIndicesInterrompidos();
    // A run cut inside CREATE TABLE leaves pages the next table created
    // would inherit (app/OrphanPages.h): freed before anything else.
    void LiberarPaginasOrfas();
    std::set<std::string> TabelasARecriar;
    // The script, with the note of each index it builds kept for its length.
    bool ExecutarScript();
    // Sizes the update against the disk, takes the safety copy when one is
    // due and has the executor look at the disk before each statement; false
    // when the run is abandoned (logged).
    bool CopiaDeSeguranca();
    // A run cut during a copy through a server leaves the live database in
    // backup mode, and every later BEGIN BACKUP fails: the run that finds it
    // so ends it first (the delta merges back).
    void EncerrarModoBackup();
    bool TiraCopia(std::uintmax_t necessario);
    void ExecutarNaConexao(const std::string& sql);
    // The first column of the first row of a query on the live database (0
    // when there is no row).
    long long NumeroDaConexao(const std::string& sql);
    // The disk of the live database during the run's script.
    std::unique_ptr<TDiskSpace> Espaco;
    // The component settings of the window: every engine event goes to the
    // window's handlers; the comparer and executor write Firebird 2.5 scripts.
    void ConfigureEngine();
    TEngineParts Parts();
};
