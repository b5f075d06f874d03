#include "tests/support/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace orvel::test {

// The C runtime's local time follows TZ when it is set, as on POSIX
// systems; an empty value removes it.
ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  if (const char* before = std::getenv("TZ")) saved_ = before;
  _putenv_s("TZ", zone.c_str());
  _tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  _putenv_s("TZ", saved_ ? saved_->c_str() : "");
  _tzset();
}

}  // namespace orvel::test
