/*
 * Asks Windows for the message of an error code and trims the line end and trailing spaces.
 */
#include "platform/windows/SystemText.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

namespace orvel::platform {

std::string SystemText(unsigned long code) {
  char buffer[1024];
  // No arguments are passed, so placeholders such as %1 must stay as they are.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                      0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace orvel::platform
