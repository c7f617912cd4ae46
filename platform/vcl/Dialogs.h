#pragma once
// Stand-in for the toolkit's standard message box.

#include <string>

namespace vcl {

// Shows the text in an information box titled with the application title (on
// this system: prints it on standard output) and returns at once.
void ShowMessage(const std::string& Msg);

}  // namespace vcl
