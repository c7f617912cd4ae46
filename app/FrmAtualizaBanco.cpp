#include "app/FrmAtualizaBanco.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <thread>
#include <tuple>
#include <iostream>

#include "app/EngineWiring.h"
#include "app/IndexUnderWay.h"
#include "app/LogFile.h"
#include "app/OrphanPages.h"
#include "app/RunOptions.h"
#include "app/SafetyCopy.h"
#include "app/ScriptFile.h"
#include "engine/core/Settings.h"
#include "engine/extract/BackgroundExtraction.h"
#include "engine/kinds/TblData.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinApi.h"
#include "platform/win/WinPath.h"

TfrmAtualizaBanco::TfrmAtualizaBanco(dbc::TComponent* Owner)
    : vcl::TForm(Owner),
      pnl1(std::make_unique<vcl::TPanel>(this)),
      img1(std::make_unique<vcl::TImage>(this)),
      img2(std::make_unique<vcl::TImage>(this)),
      pbprogresso(std::make_unique<vcl::TProgressBar>(this)),
      statSB(std::make_unique<vcl::TStatusBar>(this)),
      Conexao(std::make_unique<zeos::TZConnection>(this)),
      ConexaoNovo(std::make_unique<zeos::TZConnection>(this)),
      Zconn(std::make_unique<dbc::TDBCConnectionZEOS>(this)),
      ZConnNovo(std::make_unique<dbc::TDBCConnectionZEOS>(this)),
      Estrutura(std::make_unique<dbc::TDBStructure>(this)),
      EstruturaNovo(std::make_unique<dbc::TDBStructure>(this)),
      Extract(std::make_unique<dbc::TIBDBExtract>(this)),
      ExtractNovo(std::make_unique<dbc::TIBDBExtract>(this)),
      Comparador(std::make_unique<dbc::TDBComparer>(this)),
      SQLExec(std::make_unique<dbc::TIBSQLExec>(this)),
      Barra(2, !ProcessRunOptions().Silent),
      LogFolder(std::filesystem::path(vcl::TApplication::ExeName()).parent_path().string()) {
    Name = "frmAtualizaBanco";
    Caption = "Atualização de Banco de Dados";
    ClientWidth = 457;
    ClientHeight = 493;
    BorderStyle = vcl::TFormBorderStyle::bsNone;
    FormStyle = vcl::TFormStyle::fsStayOnTop;
    Position = vcl::TPosition::poScreenCenter;
    Color = vcl::clBtnFace;
    Font = {"Tahoma", -11, vcl::clWindowText};

    pnl1->Name = "pnl1";
    pnl1->Parent = this;
    pnl1->Align = vcl::TAlign::alTop;
    pnl1->Left = 0, pnl1->Top = 0, pnl1->Width = 457, pnl1->Height = 41;
    pnl1->BevelOuter = vcl::TBevelCut::bvNone;
    pnl1->Caption = "Banco de dados";
    pnl1->Color = vcl::clGrayText;
    pnl1->Font = {"Tahoma", -20, vcl::clWhite};

    img1->Name = "img1";
    img1->Parent = pnl1.get();
    img1->Align = vcl::TAlign::alRight;
    img1->Left = 406, img1->Top = 0, img1->Width = 51, img1->Height = 41;
    img1->Center = true;
    img1->OnClick = [this](dbc::TObject* s) { img1Click(s); };

    img2->Name = "img2";
    img2->Parent = this;
    img2->Align = vcl::TAlign::alClient;
    img2->Left = 0, img2->Top = 41, img2->Width = 457, img2->Height = 383;
    img2->Stretch = true;

    pbprogresso->Name = "pbprogresso";
    pbprogresso->Parent = this;
    pbprogresso->Align = vcl::TAlign::alBottom;
    pbprogresso->Left = 0, pbprogresso->Top = 424, pbprogresso->Width = 457, pbprogresso->Height = 50;

    statSB->Name = "statSB";
    statSB->Parent = this;
    statSB->Align = vcl::TAlign::alBottom;
    statSB->Left = 0, statSB->Top = 474, statSB->Width = 457, statSB->Height = 19;
    statSB->SimplePanel = true;

    Conexao->Name = "Conexao";
    ConfigureConnection(*Conexao, true);
    ConexaoNovo->Name = "ConexaoNovo";
    ConfigureConnection(*ConexaoNovo, false);
    ConfigureEngine();

    OnCreate = [this](dbc::TObject* s) { FormCreate(s); };
    OnShow = [this](dbc::TObject* s) { FormShow(s); };
}

TfrmAtualizaBanco::~TfrmAtualizaBanco() = default;

void TfrmAtualizaBanco::ConfigureEngine() {
    TEngineEvents events;
    events.Log = [this](dbc::TObject* s, const std::string& t) { Comparador2LogNextLine(s, t); };
    events.Error = [this](dbc::TObject* s, const std::string& t) { ExtractErrorMessage(s, t); };
    events.Progress = [this](dbc::TObject* s, int v, int m) { Comparador2ProgressUpdate(s, v, m); };
    events.Idle = [] {
        if (vcl::Application) vcl::Application->ProcessMessages();
    };
    WireEngine(Parts(), events);
}

TEngineParts TfrmAtualizaBanco::Parts() {
    return {*Conexao,  *ConexaoNovo, *Zconn,       *ZConnNovo,  *Estrutura,
            *EstruturaNovo, *Extract, *ExtractNovo, *Comparador, *SQLExec};
}

void TfrmAtualizaBanco::FormCreate(dbc::TObject*) { Tipo = "NONE"; }

void TfrmAtualizaBanco::FormShow(dbc::TObject*) { ExecutarComparer(); }

void TfrmAtualizaBanco::img1Click(dbc::TObject*) { Close(); }

void TfrmAtualizaBanco::ExecutarComparer() {
    win::Sleep(1000);
    // The database the run is at, for the line that says why it stopped.
    const std::string* atual = nullptr;
    bool executando = false;
    try {
        std::string banco, bancoNovo;
        if (Tipo == "PDV") {
            banco = "C:\\Vantriso\\PDV\\BD\\DATPDV.fdb";
            bancoNovo = "C:\\Vantriso\\PDV\\BD\\Update\\datpdvnovo.fdb";
        } else if (Tipo == "SERVER") {
            banco = "C:\\Vantriso\\Server\\bd\\base.fdb";
            bancoNovo = "C:\\Vantriso\\Server\\BD\\Update\\basenovo.fdb";
        } else {
            GravarLog("Nao foi especificado o tipo. Irá dar erro.");
        }
        Conexao->Database = win::MapWindowsPath(banco);
        ConexaoNovo->Database = win::MapWindowsPath(bancoNovo);

        atual = &Conexao->Database;
        if (!TravarBanco()) return;
        Conexao->Connect();
        // A dry run changes nothing, not even a mode a cut left behind.
        if (!DryRun) EncerrarModoBackup();
        atual = &ConexaoNovo->Database;
        ConexaoNovo->Connect();
        SetServerVersionOf(Parts());
        // Names are written for the live database's server.
        atual = &Conexao->Database;
        if (!DryRun) {
            LiberarPaginasOrfas();
            LiberarIndicesInterrompidos();
        }

        // A structure read only in part would make everything it lacks look
        // obsolete, and the live database would lose it: a failed extraction
        // ends the run before anything is compared.
        // The two databases are read side by side; the log still tells the
        // reference's reading after the live one's, and nothing of it when
        // the live one could not be read.
        atual = &Conexao->Database;
        dbc::TBackgroundExtraction referencia(*ExtractNovo);
        if (!Extract->ExtractDatabase()) {
            referencia.Abandon();
            return Abandonar(*atual, "a estrutura não pôde ser lida", false);
        }
        atual = &ConexaoNovo->Database;
        if (!referencia.Finish()) return Abandonar(*atual, "a estrutura não pôde ser lida", false);
        // A reference without tables is an update package that was never
        // filled: against it every live table, rows and all, would be dropped.
        // Live tables that hold no row have nothing to lose to it, so it is
        // refused only when one of them holds rows.
        if (EstruturaNovo->Objs()->Tbl.Empty()) {
            const std::string comLinhas = TabelaComLinhas();
            if (!comLinhas.empty())
                return Abandonar(*atual,
                                 "o banco de referência não tem nenhuma tabela e a tabela " + comLinhas +
                                     " do banco tem linhas",
                                 false);
        }
        atual = &Conexao->Database;
        for (const std::string& tabela : TabelasARecriar)
            if (dbc::TTblData* t = Estrutura->Objs()->GetTable(tabela)) t->Damaged = true;
        Comparador->CompareDatabases();
        if (DryRun) return GravarScript();
        if (!CopiaDeSeguranca()) return;
        executando = true;
        const bool executado = ExecutarScript();

        Conexao->Disconnect();
        ConexaoNovo->Disconnect();

        if (executado && SQLExec->Errors == 0) {
            // The copy from before the update's first change is not needed
            // beyond the others any more.
            TSafetyCopy(Conexao->Database).UpdateSucceeded();
            GravarLog("Atualização " + Tipo + " concluída sem erros.");
        } else {
            GravarLog("Atualização " + Tipo + " concluída: " +
                      std::to_string(std::max(SQLExec->Errors, 1)) + " comando(s) com erro.");
        }
        win::PostMessage(Handle(), win::WM_CLOSE, 0, 0);
    } catch (const std::exception& e) {
        // A run that fails (a database missing, locked or unreadable) is
        // abandoned, so the next run and the final message still take place;
        // the log says which run stopped, at which database and why.
        Abandonar(atual ? *atual : std::string(), e.what(), executando);
    } catch (...) {
        Abandonar(atual ? *atual : std::string(), "erro desconhecido", executando);
    }
}

// The first live table that holds a row, or empty when none does. A table
// that cannot be read counts as holding rows: only a table proven empty may
// be given up to a reference without tables.
std::string TfrmAtualizaBanco::TabelaComLinhas() {
    if (!Conexao->Connected()) Conexao->Connect();
    for (const auto& item : Estrutura->Objs()->Tbl)
        if (TIndexUnderWay::HoldsRows(*Conexao, item.Obj->ObjName, SQLExec->QuoteObjName(item.Obj->ObjName)))
            return item.Obj->ObjName;
    return {};
}

void TfrmAtualizaBanco::LiberarPaginasOrfas() {
    std::string motivo;
    const int liberadas = TOrphanPages::Free(*Conexao, motivo);
    if (liberadas > 0)
        GravarLog("A criação de uma tabela foi interrompida; as páginas que ela deixou no banco foram liberadas.");
    // The table the script creates under that id then lacks its keys, and
    // the next run makes it again.
    if (liberadas < 0)
        GravarLog("As páginas deixadas por uma criação de tabela interrompida não puderam ser liberadas: " +
                  OcultarSenha(motivo));
}

void TfrmAtualizaBanco::LiberarIndicesInterrompidos() {
    using TMend = TIndexUnderWay::TMend;
    const auto dito = [this](const std::string& tabela, TMend resultado, const std::string& motivo) {
        const std::string inicio = "Tabela " + tabela + ": a criação de um índice foi interrompida";
        if (resultado == TMend::Freed) GravarLog(inicio + "; o que ela deixou no banco foi liberado.");
        if (resultado == TMend::Empty)
            GravarLog(inicio + " e a tabela não tem linhas: ela será excluída e criada de novo a partir da referência.");
        // Tried again by the next run; until then a sweep and a write to the
        // table can stop the server.
        if (resultado == TMend::Failed)
            GravarLog(inicio + " e o que ela deixou no banco não pôde ser liberado (" + OcultarSenha(motivo) +
                      "); um backup e restauração do banco (gbak) o elimina.");
    };
    const auto citar = [this](const std::string& nome) { return SQLExec->QuoteObjName(nome); };
    TabelasARecriar = TIndexUnderWay(Conexao->Database).FreeWhatCutsLeft(*Conexao, citar, dito);
}

bool TfrmAtualizaBanco::ExecutarScript() {
    TIndexUnderWay nota(Conexao->Database);
    TIndexUnderWay::TWatch vigia(nota, *SQLExec, *Conexao, TabelasARecriar,
                                 [this](const std::filesystem::path& arquivo) {
                                     GravarLog("Não foi possível gravar " + arquivo.string());
                                 });
    return SQLExec->ExecuteScript();
}

void TfrmAtualizaBanco::ExecutarNaConexao(const std::string& sql) { zeos::Execute(*Conexao, sql); }

long long TfrmAtualizaBanco::NumeroDaConexao(const std::string& sql) {
    zeos::TZQuery q;
    q.SetConnection(Conexao.get());
    q.ParamCheck = false;
    q.SetSQLText(sql);
    q.Open();
    const long long n = q.Eof() ? 0 : q.Fields().Items(0)->AsInt64();
    q.Close();
    return n;
}

void TfrmAtualizaBanco::EncerrarModoBackup() {
    try {
        const long long estado = NumeroDaConexao("SELECT MON$BACKUP_STATE FROM MON$DATABASE");
        // 1: held, the changes going to the delta file; 2 (merging) the
        // server ends on its own.
        if (estado != 1) return;
        GravarLog("O banco " + Conexao->Database +
                  " ficou em modo de backup por uma cópia de segurança interrompida; encerrando o modo de backup...");
        ExecutarNaConexao("ALTER DATABASE END BACKUP");
        GravarLog("Modo de backup encerrado: as alterações guardadas à parte voltaram ao banco.");
    } catch (const std::exception& e) {
        // The copy's own BEGIN BACKUP then fails and says why.
        GravarLog("Não foi possível encerrar o modo de backup do banco " + Conexao->Database + ": " + e.what());
    }
}

bool TfrmAtualizaBanco::CopiaDeSeguranca() {
    Espaco.reset();
    SQLExec->OnCheckBeforeRun = nullptr;
    if (!SQLExec->IsUpdateScript) return true;
    // What the script writes by the rows of its tables (an index's keys) is
    // sized before anything changes: a disk that fills half way stops the
    // store with the update. A table the script creates has no rows yet.
    auto espaco = std::make_unique<TDiskSpace>(Conexao->Database, TDiskSpace::MarginSetting());
    std::uintmax_t necessario = 0;
    const bool copiar = dbc::SettingInt("ATUALIZA_SAFETY_COPY", 1) != 0;
    if (espaco->Measurable()) {
        if (!Conexao->Connected()) Conexao->Connect();
        // Held open, it keeps every count in its reading transaction: one
        // transaction of its own for each table's count cost a commit each.
        zeos::TZQuery leitura;
        leitura.SetConnection(Conexao.get());
        leitura.SetSQLText("SELECT 1 FROM RDB$DATABASE");
        leitura.Open();
        // A count reads the whole table: on a disk with room for the most
        // rows the database's pages can hold, none is needed. The copy comes
        // first, and takes the file's size.
        std::uintmax_t limite = TDiskSpace::kUnbounded, antes = 0;
        try {
            limite = TDiskSpace::RowsBound(Conexao->PagesAllocated(),
                                           static_cast<unsigned>(Conexao->DatabaseInfo().PageSize));
            if (copiar) antes = std::filesystem::file_size(Conexao->Database);
        } catch (const std::exception&) {
            limite = TDiskSpace::kUnbounded;
        }
        necessario = espaco->ScriptNeeds(
            *SQLExec,
            [this](const std::string& tabela) -> std::uintmax_t {
                try {
                    // Asked before a statement too, where a lost connection
                    // is only opened again by the statement itself.
                    if (!Conexao->Connected()) Conexao->Connect();
                    const long long linhas = NumeroDaConexao("SELECT COUNT(*) FROM " + SQLExec->QuoteObjName(tabela));
                    return linhas > 0 ? static_cast<std::uintmax_t>(linhas) : 0;
                } catch (const std::exception&) {
                    return 0;
                }
            },
            limite, antes);
    }
    if (!copiar && espaco->Measurable()) {
        const std::string recusa = espaco->Refusal(necessario, "the update");
        if (!recusa.empty()) {
            Abandonar(Conexao->Database, recusa, false);
            return false;
        }
    }
    if (copiar && !TiraCopia(necessario + espaco->Margin())) return false;
    if (espaco->Measurable()) {
        Espaco = std::move(espaco);
        SQLExec->OnCheckBeforeRun = [this](dbc::TStatement* st) { return Espaco->BeforeStatement(*st); };
    }
    return true;
}

bool TfrmAtualizaBanco::TiraCopia(std::uintmax_t necessario) {
    // The embedded engine lets one process have the file; detached, the file
    // holds every committed page and nothing changes it during the copy. A
    // server keeps it open for its other users: it holds the file still in
    // backup mode instead. The server is this machine, so the path the
    // connection names is the file here too.
    const bool servidor = !Conexao->HostName.empty();
    TSafetyCopy::TServerHold hold;
    if (servidor) {
        // The extraction may have let the connection go.
        hold.Begin = [this] {
            Conexao->Connect();
            ExecutarNaConexao("ALTER DATABASE BEGIN BACKUP");
        };
        // A database left held would refuse the next run's copy: a lost
        // connection is opened again to let it go.
        hold.End = [this] {
            try {
                ExecutarNaConexao("ALTER DATABASE END BACKUP");
            } catch (const std::exception&) {
                Conexao->Disconnect();
                Conexao->Connect();
                ExecutarNaConexao("ALTER DATABASE END BACKUP");
            }
        };
    } else {
        Conexao->Disconnect();
    }
    TSafetyCopy seguranca(Conexao->Database, dbc::SettingInt("ATUALIZA_SAFETY_COPIES", 2));
    seguranca.SetUpdateNeeds(necessario);
    std::filesystem::path copia;
    try {
        copia = seguranca.Make(std::time(nullptr), servidor ? &hold : nullptr);
    } catch (const ESafetyCopy& e) {
        Abandonar(Conexao->Database, std::string("sem cópia de segurança: ") + e.what(), false);
        return false;
    }
    GravarLog("Cópia de segurança do banco " + Conexao->Database + ": " + copia.string());
    const std::filesystem::path guardada = seguranca.KeptCopy();
    if (!guardada.empty() && guardada != copia)
        GravarLog("Guardada até uma atualização sem erros, a cópia de antes da primeira alteração: " +
                  guardada.string());
    if (!servidor) Conexao->Connect();
    return true;
}

std::string TfrmAtualizaBanco::OcultarSenha(std::string texto) {
    const std::string senha = dbc::AdminPassword();
    for (size_t at; !senha.empty() && (at = texto.find(senha)) != std::string::npos;) texto.replace(at, senha.size(), "***");
    return texto;
}

void TfrmAtualizaBanco::Abandonar(const std::string& banco, std::string motivo, bool executando) {
    GravarLog("Atualização " + Tipo + (executando ? " interrompida" : " abandonada, nada foi alterado") + ": banco " +
              (banco.empty() ? std::string("(nenhum)") : banco) + ": " + OcultarSenha(motivo));
}

// Two updaters on one database (two copies of the program in two folders)
// would each run the whole script over the other's changes and take a safety
// copy of their own. The lock file beside the database stops every copy on
// this machine that reaches the file by this path; a server also knows the
// copies that reach it otherwise.
bool TfrmAtualizaBanco::TravarBanco() {
    const std::string& banco = Conexao->Database;
    // Nothing to hold: the connection says what is missing.
    if (!rtl::FileExists(banco)) return true;
    const int espera = dbc::SettingInt("ATUALIZA_LOCK_WAIT", 600);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(espera);
    TravaBanco = std::make_unique<TInstanceLock>(banco + ".lock");
    if (!TravaBanco->Acquire(0)) {
        GravarLog("Outra atualização do banco " + banco + " está em andamento; aguardando que termine...");
        if (!TravaBanco->Acquire(espera)) {
            Abandonar(banco, "outra atualização deste banco continua em andamento", false);
            return false;
        }
    }
    if (Conexao->HostName.empty()) return true;
    Conexao->Connect();
    std::string outra = OtherUpdaterAttached(*Conexao);
    if (outra.empty()) return true;
    GravarLog("Outra atualização (" + outra + ") está conectada ao banco " + banco + "; aguardando que termine...");
    while (!outra.empty() && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        outra = OtherUpdaterAttached(*Conexao);
    }
    if (outra.empty()) return true;
    Abandonar(banco, "outra atualização (" + outra + ") continua conectada ao banco", false);
    return false;
}

void TfrmAtualizaBanco::GravarScript() {
    Conexao->Disconnect();
    ConexaoNovo->Disconnect();
    const std::string arquivo = (std::filesystem::path(LogFolder) / ("update" + Tipo + ".sql")).string();
    if (!WriteScriptFile(arquivo, ScriptText(*SQLExec, OcultarSenha)))
        return Abandonar(Conexao->Database, "o script não pôde ser gravado em " + arquivo, false);
    GravarLog("Simulação " + Tipo + ": script gravado em " + arquivo + " (" +
              std::to_string(SQLExec->StatementsCount()) + " comandos); nada foi alterado.");
    win::PostMessage(Handle(), win::WM_CLOSE, 0, 0);
}

void TfrmAtualizaBanco::Comparador2LogNextLine(dbc::TObject*, const std::string& LogText) {
    statSB->SimpleText = LogText;
    Barra.Caption(LogText);
    GravarLog(LogText);
}

void TfrmAtualizaBanco::ExtractErrorMessage(dbc::TObject*, const std::string& ErrText) {
    GravarLog(ErrText);
    // The server's words for it bury the cause in an I/O error of a file.
    for (const char* cheio : {"No space left on device", "not enough space on the disk"})
        if (ErrText.find(cheio) != std::string::npos) {
            GravarLog("Falha de gravação: o disco do banco " + Conexao->Database + " está cheio.");
            break;
        }
}

void TfrmAtualizaBanco::Comparador2ProgressUpdate(dbc::TObject*, int Value, int MaxValue) {
    pbprogresso->Max = MaxValue;
    pbprogresso->Position = Value;
    // The product is taken in 32 bits and wraps as the original arithmetic does.
    // With no maximum there is nothing to measure against: 0% rather than a
    // division by zero.
    long long percent = 0;
    if (MaxValue != 0) {
        auto scaled = static_cast<std::int32_t>(static_cast<std::uint32_t>(Value) * 100u);
        percent = static_cast<long long>(static_cast<long double>(scaled) / static_cast<long double>(MaxValue));
    }
    pnl1->Caption = "Atualizando banco... " + std::to_string(percent) + "%";
    Barra.Update(Value, MaxValue);
}

void TfrmAtualizaBanco::GravarLog(const std::string& Texto) { GravarLogEm(LogFolder, Texto); }
