#include "manager/win32/OrvelServerLogViewer.h"

#include "manager/win32/WideText.h"

namespace orvel {

void ShowLogViewer(HWND owner, const std::string& mask, const TLogViewerSettings& settings) {
  const std::wstring text = L"The viewer of " + DisplayTextOf(settings.ProgramDirectory + mask) +
                            L" is not part of this build yet.";
  MessageBoxW(owner, text.c_str(), L"Logs Viewer", MB_OK | MB_ICONINFORMATION);
}

}  // namespace orvel
