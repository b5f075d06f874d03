#include "platform/FilePath.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

namespace orvel::platform {

std::filesystem::path PathOf(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), count);
  return std::filesystem::path(std::move(wide));
}

std::string TextOfPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  const int length = static_cast<int>(wide.size());
  const int count = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
  if (count > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), length, text.data(), count, nullptr, nullptr);
  return text;
}

}  // namespace orvel::platform
