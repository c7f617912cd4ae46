/*
 * Answers help, version and usage errors straight from the parsed options; only an update starts
 * the application. That run's exit status is the form's ExitCode, or 1 when an exception ends it.
 */
#include <exception>
#include <iostream>

#include "app/Form1.h"
#include "app/RunOptions.h"
#include "app/Utf8Locale.h"
#include "platform/vcl/Forms.h"

int main() {
    UseUtf8FileNames();
    // Nothing is opened before the arguments are known to ask for a run.
    const TRunOptions& options = ProcessRunOptions();
    switch (options.Action) {
        case TRunOptions::raHelp:
            std::cout << UsageText();
            return 0;
        case TRunOptions::raVersion:
            std::cout << VersionText();
            return 0;
        case TRunOptions::raUsageError:
            std::cerr << "atualiza-banco: " << options.Error << "\n\n" << UsageText();
            return kExitUsage;
        case TRunOptions::raUpdate:
            break;
    }
    try {
        vcl::Application->Initialize();
        vcl::Application->MainFormOnTaskbar = true;
        vcl::Application->ShowMainForm = false;
        vcl::Application->CreateForm(Form1);
        vcl::Application->Run();
    } catch (const std::exception& e) {
        std::cerr << vcl::Application->Title << ": " << e.what() << std::endl;
        return 1;
    } catch (...) {
        // What is thrown here is no std::exception and carries no text to print, so status 1 alone
        // reports it.
        return 1;
    }
    // Without a form the status is 0.
    return Form1 ? Form1->ExitCode : 0;
}
