#pragma once
// The start-up form: never shown; its creation runs the two updates.

#include <memory>
#include <string>

#include "app/FrmAtualizaBanco.h"
#include "app/InstanceLock.h"
#include "platform/vcl/Forms.h"

class TForm1 : public vcl::TForm {
public:
    explicit TForm1(dbc::TComponent* Owner);
    ~TForm1() override;
    std::string ClassName() const override { return "TForm1"; }

    // The update window of the run in progress.
    std::unique_ptr<TfrmAtualizaBanco> frmAtualizaBanco;

    // The program's exit status: not 0 only when it could not run at all.
    int ExitCode = 0;

    void FormCreate(dbc::TObject* Sender);

private:
    // Waits for another updater of this installation; false when it is
    // still at work after the wait and this program ends (logged).
    bool AguardarOutraAtualizacao(TInstanceLock& lock, const std::string& pasta);
    // Ends the program with a failing status and the reason, on stderr and,
    // when it can be written, in the log.
    void NaoPodeRodar(const std::string& pasta, const std::string& motivo, bool comLog);
};

extern TForm1* Form1;
