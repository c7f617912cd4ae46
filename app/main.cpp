#include <exception>
#include <iostream>

#include "app/Form1.h"
#include "app/Utf8Locale.h"
#include "platform/vcl/Forms.h"

int main() {
    UseUtf8FileNames();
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
        return 1;
    }
    return Form1 ? Form1->ExitCode : 0;
}
