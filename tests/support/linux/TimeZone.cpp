/*
 * Swaps the TZ variable and has the C library reread it each time.
 */
#include "tests/support/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace orvel::test {

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  // Copied, because setenv may invalidate the text getenv returned.
  if (const char* before = std::getenv("TZ")) saved_ = before;
  setenv("TZ", zone.c_str(), 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (saved_) {
    setenv("TZ", saved_->c_str(), 1);
  } else {
    // An empty TZ would mean UTC, not the system's default zone.
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace orvel::test
