#include "platform/LocalTime.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

namespace orvel::platform {

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

long UtcOffsetMinutes(std::time_t seconds) { return LocalTime(seconds).tm_gmtoff / 60; }

// The C locale has no time separator of its own to offer.
char TimeSeparator() { return ':'; }

}  // namespace orvel::platform
