#pragma once
// Stand-in for the window toolkit's forms and application object. There is no
// display: a form is never painted, showing it only marks it visible and fires
// its show event, and the message loop delivers the messages posted to the
// forms' handles (the close request) and nothing else.

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/win/WinApi.h"

namespace vcl {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };

class TForm : public TControl {
public:
    explicit TForm(rtl::TComponent* owner = nullptr);
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }

    std::string Caption;
    int ClientWidth = 0, ClientHeight = 0;
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TFormStyle FormStyle = TFormStyle::fsNormal;
    TPosition Position = TPosition::poDefault;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;

    // The last step of creation: fires OnCreate. NewForm and
    // TApplication::CreateForm call it once the constructors have run, since
    // a constructor cannot reach the handlers of a class derived from it.
    void AfterConstruction();

    void Show();   // marks the form visible and fires OnShow
    void Hide();
    // Closing the main form ends the application; any other form is hidden.
    void Close();

    // The window handle, created on first use.
    win::HWND Handle();
    bool HandleAllocated() const { return fHandle != 0; }

protected:
    virtual void WndProc(const win::MSG& msg);

private:
    win::HWND fHandle = 0;
};

// Creates a form of class T, owned by `owner`, with its OnCreate fired.
template <class T>
std::unique_ptr<T> NewForm(rtl::TComponent* owner) {
    auto form = std::make_unique<T>(owner);
    form->AfterConstruction();
    return form;
}

class TApplication : public rtl::TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::string ClassName() const override { return "TApplication"; }

    void Initialize() {}
    bool MainFormOnTaskbar = false;
    // Whether Run shows the main form; must be cleared before the main form is
    // created to keep it hidden.
    bool ShowMainForm = true;
    // Defaults to the executable's name without folder and extension.
    std::string Title;

    // Creates a form owned by the application and stores it in `ref` before its
    // OnCreate fires. The first form created becomes the main form once its
    // creation has finished.
    template <class T>
    void CreateForm(T*& ref) {
        auto form = std::make_unique<T>(this);
        ref = form.get();
        try {
            form->AfterConstruction();
        } catch (...) {
            ref = nullptr;
            throw;
        }
        Adopt(std::move(form));
    }
    TForm* MainForm() const { return fMainForm; }

    // Shows the main form when ShowMainForm is set, then delivers messages until
    // termination is requested. With nothing on screen, nothing outside the
    // process can post to it, so the loop also ends as soon as no message is
    // pending; waiting would keep a headless process alive for ever.
    void Run();
    void Terminate() { fTerminated = true; }
    bool Terminated() const { return fTerminated; }
    // Delivers every pending message, including those posted while delivering.
    void ProcessMessages();

    // Prints "Caption: Text" on standard output and returns IDOK at once; there
    // is nobody to press the button.
    int MessageBox(const std::string& Text, const std::string& Caption, win::UINT Flags = win::MB_OK);

    // The real path of the running executable.
    static std::string ExeName();

private:
    void Adopt(std::unique_ptr<TForm> form);
    std::vector<std::unique_ptr<TForm>> fForms;
    TForm* fMainForm = nullptr;
    bool fTerminated = false;
};

extern TApplication* Application;

}  // namespace vcl
