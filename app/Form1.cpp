#include "app/Form1.h"

#include <filesystem>
#include <iostream>

#include "app/LogFile.h"
#include "app/RunOptions.h"
#include "engine/core/Settings.h"
#include "platform/win/WinApi.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(dbc::TComponent* Owner) : vcl::TForm(Owner) {
    Name = "Form1";
    Caption = "Atualizar Banco";
    ClientWidth = 267;
    ClientHeight = 91;
    Font = {"Tahoma", -11, vcl::clWindowText};
    OnCreate = [this](dbc::TObject* s) { FormCreate(s); };
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(dbc::TObject*) {
    try {
        const TRunOptions& options = ProcessRunOptions();
        const std::string pasta = std::filesystem::path(vcl::TApplication::ExeName()).parent_path().string();
        // The log is the only record of an unattended run: a store changed
        // with no line of it would leave nobody able to tell what happened.
        if (const std::string erro = LogInacessivel(pasta); !erro.empty())
            return NaoPodeRodar(pasta, "não é possível gravar o log " + ArquivoDeLog(pasta) + ": " + erro, false);
        TInstanceLock lock((std::filesystem::path(pasta) / "atualiza-banco.lock").string());
        try {
            if (!AguardarOutraAtualizacao(lock, pasta)) return;
        } catch (const ELockFile& e) {
            return NaoPodeRodar(pasta, e.what(), true);
        }
        // Cut back here, by the one program that holds the installation,
        // and never during a run: the line that names the safety copy must
        // stay with the lines of the run that took it.
        LimitarLogEm(pasta);
        // Each run gets a window of its own, destroyed before the next starts,
        // so the two runs share nothing but the log file.
        for (const char* tipo : {"PDV", "SERVER"}) {
            frmAtualizaBanco = vcl::NewForm<TfrmAtualizaBanco>(this);
            frmAtualizaBanco->Tipo = tipo;
            frmAtualizaBanco->DryRun = options.DryRun;
            frmAtualizaBanco->ExecutarComparer();
            frmAtualizaBanco.reset();
        }
        if (!options.Silent)
            vcl::Application->MessageBox("Bancos comparados! Qualquer eventualidade, consultar o arquivo de LOG.",
                                         vcl::Application->Title, win::MB_OK | win::MB_ICONINFORMATION);
        vcl::Application->Terminate();
    } catch (...) {
        // Nobody watches this program: whatever went wrong outside the runs
        // ends it quietly (the message loop finds nothing to wait for).
        frmAtualizaBanco.reset();
    }
}

// One updater at a time per installation: a second one waits for the first
// (ATUALIZA_LOCK_WAIT seconds) or ends without touching anything.
bool TForm1::AguardarOutraAtualizacao(TInstanceLock& lock, const std::string& pasta) {
    if (lock.Acquire(0)) return true;
    GravarLogEm(pasta, "Outra atualização está em andamento; aguardando que termine...");
    if (lock.Acquire(dbc::SettingInt("ATUALIZA_LOCK_WAIT", 600))) return true;
    GravarLogEm(pasta, "Outra atualização continua em andamento; esta termina sem alterar nada.");
    vcl::Application->Terminate();
    return false;
}

// A folder the program may not write to is no other update at work: the
// scheduled task gets a failing status and whoever looks, the reason.
void TForm1::NaoPodeRodar(const std::string& pasta, const std::string& motivo, bool comLog) {
    const std::string texto = "Atualização não iniciada: " + motivo + "; nenhum banco foi atualizado.";
    std::cerr << vcl::Application->Title << ": " << texto << std::endl;
    if (comLog) GravarLogEm(pasta, texto);
    ExitCode = kExitCannotRun;
    vcl::Application->Terminate();
}
