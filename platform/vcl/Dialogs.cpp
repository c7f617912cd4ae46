/*
 * Shows a message through the application object's MessageBox, under its title.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Forms.h"

namespace vcl {

void ShowMessage(const std::string& Msg) {
    Application->MessageBox(Msg, Application->Title, win::MB_OK | win::MB_ICONINFORMATION);
}

}  // namespace vcl
