#include "manager/win32/ErrorBox.h"

#include <windows.h>

#include <utility>
#include <vector>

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

namespace {

std::vector<std::string>& PendingErrors() {
  static std::vector<std::string> pending;
  return pending;
}

void CALLBACK ShowPendingErrors(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  const std::vector<std::string> pending = std::exchange(PendingErrors(), {});
  for (const std::string& message : pending) ShowErrorBox(message);
}

}  // namespace

// A thread timer: any message loop runs it, a modal one too.
void ShowErrorBoxLater(const std::string& message) {
  PendingErrors().push_back(message);
  if (PendingErrors().size() == 1) SetTimer(nullptr, 0, 0, ShowPendingErrors);
}

}  // namespace orvel
