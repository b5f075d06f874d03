#include "platform/LocalTime.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

namespace orvel::platform {

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

// The local fields read as UTC, less the moment itself.
long UtcOffsetMinutes(std::time_t seconds) {
  std::tm local = LocalTime(seconds);
  return static_cast<long>((_mkgmtime(&local) - seconds) / 60);
}

// The user's regional settings; a separator that is not one character of
// the ANSI code page counts as none.
char TimeSeparator() {
  wchar_t separator[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, separator, 8) != 2) return ':';
  char converted[4] = {};
  BOOL lossy = FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, separator, 1, converted, sizeof converted, nullptr, &lossy) != 1 || lossy)
    return ':';
  return converted[0];
}

}  // namespace orvel::platform
