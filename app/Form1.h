#pragma once
// The start-up form: never shown; its creation runs the two updates.

#include <memory>

#include "app/FrmAtualizaBanco.h"
#include "platform/vcl/Forms.h"

class TForm1 : public vcl::TForm {
public:
    explicit TForm1(dbc::TComponent* Owner);
    ~TForm1() override;
    std::string ClassName() const override { return "TForm1"; }

    // The update window of the run in progress.
    std::unique_ptr<TfrmAtualizaBanco> frmAtualizaBanco;

    void FormCreate(dbc::TObject* Sender);
};

extern TForm1* Form1;
