#pragma once

#include <optional>
#include <string>

namespace orvel::test {

// Sets the process's time zone from a POSIX TZ text ("CET-1") for as long
// as it lives, then puts back the one before.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace orvel::test
