/*
 * Looks up the user's settings and home folders in the Windows shell and returns them as ANSI
 * paths; a failed lookup or an empty path throws.
 */
#include "platform/UserSettings.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>
#include <shlobj.h>

#include <stdexcept>

namespace orvel::platform {

namespace {

// In the ANSI code page, as every path the programs pass around.
std::string AnsiTextOf(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the closing NUL: 1 means an empty text and 0 a failed conversion.
  if (size <= 1) return {};
  std::string ansi(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), size, nullptr, nullptr);
  ansi.resize(static_cast<std::size_t>(size) - 1);
  return ansi;
}

std::string KnownFolder(const KNOWNFOLDERID& id, const char* failure) {
  PWSTR folder = nullptr;
  std::string directory;
  if (SHGetKnownFolderPath(id, 0, nullptr, &folder) == S_OK) directory = AnsiTextOf(folder);
  // The shell allocates the text and the caller frees it, also after a failure; CoTaskMemFree
  // accepts null.
  CoTaskMemFree(folder);
  if (directory.empty()) throw std::runtime_error(failure);
  return directory;
}

}  // namespace

std::string UserSettingsDirectory() {
  return KnownFolder(FOLDERID_RoamingAppData, "The user's settings folder is not known");
}

std::string UserHomeDirectory() { return KnownFolder(FOLDERID_Profile, "The user's home folder is not known"); }

}  // namespace orvel::platform
