#include "platform/AnsiText.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <climits>

namespace orvel::platform {

std::string AnsiTextOfUtf8(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return std::string(utf8);
  const int length = static_cast<int>(utf8.size());
  const int wideCount = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (wideCount <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wideCount), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wideCount);
  const int count = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string text(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideCount, text.data(), count, nullptr, nullptr);
  return text;
}

}  // namespace orvel::platform
