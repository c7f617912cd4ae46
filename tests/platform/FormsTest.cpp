/*
 * Exercises forms and the application object through posted messages and the counters that
 * CountingForm raises in its event handlers. Some tests run a local TApplication; those that post
 * messages go through the global vcl::Application, whose state is shared by the tests of one
 * process.
 */
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/vcl/Dialogs.h"

using vcl::TApplication;
using vcl::TForm;

namespace {

class CountingForm : public TForm {
public:
    explicit CountingForm(rtl::TComponent* owner) : TForm(owner) {
        // OnCreate is assigned after the TForm constructor has run, so created reaches 1 only if
        // the event fires once the whole object is built, as the tests expect of NewForm and
        // CreateForm.
        OnCreate = [this](rtl::TObject*) { ++created; };
        OnShow = [this](rtl::TObject*) { ++shown; };
    }
    int created = 0;
    int shown = 0;
};

}  // namespace

TEST(Forms, OnCreateFiresDuringCreationAndTheFormStaysHidden) {
    auto form = vcl::NewForm<CountingForm>(nullptr);
    EXPECT_EQ(form->created, 1);
    EXPECT_EQ(form->shown, 0);
    EXPECT_FALSE(form->Visible);
    form->Show();
    EXPECT_EQ(form->shown, 1);
    EXPECT_TRUE(form->Visible);
}

// The close request is delivered by the next round of message processing, not
// when it is posted; a request left for a destroyed window goes nowhere.
TEST(Forms, PostedCloseReachesTheFormOnTheNextProcessMessages) {
    auto form = vcl::NewForm<CountingForm>(nullptr);
    EXPECT_FALSE(form->HandleAllocated());
    form->Show();
    ASSERT_TRUE(win::PostMessage(form->Handle(), win::WM_CLOSE, 0, 0));
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(form->Visible);
    vcl::Application->ProcessMessages();
    EXPECT_FALSE(form->Visible);

    win::HWND stale = form->Handle();
    auto other = vcl::NewForm<CountingForm>(nullptr);
    other->Show();
    ASSERT_TRUE(win::PostMessage(stale, win::WM_CLOSE, 0, 0));
    form.reset();
    // The second form needs a handle before the queue is processed, so that a close request
    // delivered to the wrong window would show up as this form being hidden.
    other->Handle();
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(other->Visible);
    // The window is gone before this post, so the post itself must fail; the earlier one was
    // accepted because the window still existed.
    EXPECT_FALSE(win::PostMessage(stale, win::WM_CLOSE, 0, 0));
}

TEST(Application, CreateFormMakesTheFirstFormMain) {
    TApplication app;
    CountingForm* first = nullptr;
    CountingForm* second = nullptr;
    app.CreateForm(first);
    app.CreateForm(second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->created, 1);
    EXPECT_EQ(app.MainForm(), first);
    EXPECT_EQ(first->Owner(), &app);
}

TEST(Application, RunEndsAtOnceWhenTerminationWasRequested) {
    TApplication app;
    app.ShowMainForm = false;
    CountingForm* main = nullptr;
    app.CreateForm(main);
    app.Terminate();
    app.Run();  // would hang the test if the loop waited
    // The count stays 0 because ShowMainForm was cleared; the next test leaves it at its default
    // and sees 1.
    EXPECT_EQ(main->shown, 0);
    EXPECT_FALSE(main->Visible);
}

TEST(Application, RunShowsTheMainFormOnlyWhenAsked) {
    TApplication app;
    CountingForm* main = nullptr;
    app.CreateForm(main);
    // Nothing requests termination here, so the test also relies on Run returning by itself.
    app.Run();
    EXPECT_EQ(main->shown, 1);
}

TEST(Application, ClosingTheMainFormTerminates) {
    // The global application, as the forms' close handling refers to it.
    CountingForm* main = nullptr;
    // The first form created becomes the main one, so no earlier test in the process may have
    // created a form through the global application or terminated it.
    vcl::Application->CreateForm(main);
    ASSERT_EQ(vcl::Application->MainForm(), main);
    EXPECT_FALSE(vcl::Application->Terminated());
    win::PostMessage(main->Handle(), win::WM_CLOSE, 0, 0);
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(vcl::Application->Terminated());
}

TEST(Application, MessageBoxPrintsAndDoesNotWait) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(vcl::Application->MessageBox("Texto da mensagem", "Titulo"), win::IDOK);
    vcl::ShowMessage("Outra");
    // MessageBox puts the given caption before the text, while ShowMessage uses the application's
    // Title.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Titulo: Texto da mensagem\n" + vcl::Application->Title + ": Outra\n");
}

TEST(Application, ExeNameAndTitle) {
    std::filesystem::path exe = TApplication::ExeName();
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_EQ(exe.filename(), "test_platform");
    EXPECT_EQ(vcl::Application->Title, "test_platform");
}
