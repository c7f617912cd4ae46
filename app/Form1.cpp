#include "app/Form1.h"

#include <filesystem>

#include "app/InstanceLock.h"
#include "app/LogFile.h"
#include "engine/core/Settings.h"
#include "platform/rtl/SysUtils.h"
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
        // One updater at a time per installation: a second one waits for the
        // first (ATUALIZA_LOCK_WAIT seconds) or ends without touching anything.
        const std::string pasta = std::filesystem::path(vcl::TApplication::ExeName()).parent_path().string();
        TInstanceLock lock((std::filesystem::path(pasta) / "atualiza-banco.lock").string());
        if (!lock.Acquire(0)) {
            GravarLogEm(pasta, "Outra atualização está em andamento; aguardando que termine...");
            if (!lock.Acquire(dbc::SettingInt("ATUALIZA_LOCK_WAIT", 600))) {
                GravarLogEm(pasta, "Outra atualização continua em andamento; esta termina sem alterar nada.");
                vcl::Application->Terminate();
                return;
            }
        }
        // Each run gets a window of its own, destroyed before the next starts,
        // so the two runs share nothing but the log file.
        for (const char* tipo : {"PDV", "SERVER"}) {
            frmAtualizaBanco = vcl::NewForm<TfrmAtualizaBanco>(this);
            frmAtualizaBanco->Tipo = tipo;
            frmAtualizaBanco->ExecutarComparer();
            frmAtualizaBanco.reset();
        }
        if (rtl::ParamStr(1) != "-s")
            vcl::Application->MessageBox("Bancos comparados! Qualquer eventualidade, consultar o arquivo de LOG.",
                                         vcl::Application->Title, win::MB_OK | win::MB_ICONINFORMATION);
        vcl::Application->Terminate();
    } catch (...) {
        // Nobody watches this program: whatever went wrong outside the runs
        // ends it quietly (the message loop finds nothing to wait for).
        frmAtualizaBanco.reset();
    }
}
