#include <clocale>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/Form1.h"
#include "platform/vcl/Forms.h"

namespace {

bool IsUtf8Locale() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name && (std::strstr(name, "UTF-8") || std::strstr(name, "utf8") || std::strstr(name, "UTF8"));
}

}  // namespace

int main() {
    // The client library turns file names between UTF-8 and the system's
    // character set through the C locale; left at "C" it refuses every
    // accented folder name. A system without a UTF-8 locale of its own still
    // names its files in UTF-8 here.
    if (!std::setlocale(LC_CTYPE, "") || !IsUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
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
    return 0;
}
