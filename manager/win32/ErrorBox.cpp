#include "manager/win32/ErrorBox.h"

#include <windows.h>

#include "manager/win32/WideText.h"
#include "platform/ProgramFile.h"

namespace orvel {

// The caption: the program file's name without its extension. Qt's box
// shows QCoreApplication::applicationName(), which Qt takes from the same
// file name.
void ShowErrorBox(const std::string& message) {
  const std::wstring title = DisplayTextOf(platform::ApplicationTitle(platform::ProgramFileName()));
  MessageBoxW(GetActiveWindow(), DisplayTextOf(ErrorBoxText(message)).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace orvel
