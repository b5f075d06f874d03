#include "manager/win32/ErrorBox.h"

#include <windows.h>

#include "manager/win32/WideText.h"

namespace orvel {
namespace {

std::wstring ApplicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  const std::size_t name = path.find_last_of(L"\\/") + 1;  // npos + 1 is 0
  const std::size_t extension = path.rfind(L'.');
  return path.substr(name, extension == std::wstring::npos || extension < name ? std::wstring::npos
                                                                                : extension - name);
}

}  // namespace

void ShowErrorBox(const std::string& message) {
  MessageBoxW(GetActiveWindow(), DisplayTextOf(ErrorBoxText(message)).c_str(), ApplicationTitle().c_str(),
              MB_OK | MB_ICONERROR);
}

}  // namespace orvel
