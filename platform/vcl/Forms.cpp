/*
 * Runs forms without a display. The global application owns the forms it adopts, and the first one
 * adopted is the main form, whose closing ends Run. A form gets a window handle only when asked
 * for one, and messages posted to that handle come back through WndProc.
 */
#include "platform/vcl/Forms.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace vcl {

namespace {
TApplication gApplication;
}  // namespace

TApplication* Application = &gApplication;

TForm::TForm(rtl::TComponent* owner) : TControl(owner) { Visible = false; }

TForm::~TForm() {
    // The registered procedure holds this form's pointer, so it must go before the form does.
    if (fHandle) win::DestroyWindow(fHandle);
}

void TForm::AfterConstruction() {
    if (OnCreate) OnCreate(this);
}

void TForm::Show() {
    Visible = true;
    if (OnShow) OnShow(this);
}

void TForm::Hide() { Visible = false; }

void TForm::Close() {
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

win::HWND TForm::Handle() {
    // The lambda captures `this`, so the form must stay at one address while the handle lives.
    if (!fHandle) fHandle = win::CreateWindowHandle([this](const win::MSG& msg) { WndProc(msg); });
    return fHandle;
}

void TForm::WndProc(const win::MSG& msg) {
    if (msg.message == win::WM_CLOSE) Close();
}

TApplication::TApplication() {
    Title = std::filesystem::path(ExeName()).stem().string();
}

// Forms go before the application object itself, newest first, as their owner
// destroys them.
TApplication::~TApplication() {
    while (!fForms.empty()) fForms.pop_back();
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    TForm* raw = form.get();
    fForms.push_back(std::move(form));
    // Adoption follows OnCreate, so a form created inside another's OnCreate is adopted before it.
    if (!fMainForm) fMainForm = raw;
}

void TApplication::Run() {
    if (fMainForm && ShowMainForm) fMainForm->Show();
    // Termination is checked before each message, so a request made in OnShow leaves the queue
    // undelivered.
    while (!fTerminated) {
        win::MSG msg;
        if (!win::PeekMessage(msg)) break;
        win::DispatchMessage(msg);
    }
}

void TApplication::ProcessMessages() {
    win::MSG msg;
    while (win::PeekMessage(msg)) win::DispatchMessage(msg);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, win::UINT) {
    std::cout << Caption << ": " << Text << std::endl;
    return win::IDOK;
}

std::string TApplication::ExeName() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace vcl
