#pragma once
// How often one kind of trouble reaches the system log.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/Clock.h"

namespace orvel {

// Lets a notice of each key through at most once an interval and counts
// those held back in between, so that a fault that every connection of a
// busy port meets gives one line a minute. The keys are few (a port and a
// file or handler), so all are remembered. Thread-safe.
class TNoticeLimit {
 public:
  static constexpr std::int64_t kInterval = 60000;  // milliseconds

  explicit TNoticeLimit(const platform::MonotonicClock& clock) : clock_(clock) {}

  // None when the key's notice is held back now; else how many of the key
  // were held back since its last notice went out.
  std::optional<std::uint64_t> Admit(const std::string& key);

 private:
  struct Entry {
    std::int64_t lastAdmitted = 0;
    std::uint64_t heldBack = 0;
  };

  const platform::MonotonicClock& clock_;
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace orvel
