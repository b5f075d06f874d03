#include "service/OrvelNoticeLimit.h"

namespace orvel {

std::optional<std::uint64_t> TNoticeLimit::Admit(const std::string& key) {
  const std::int64_t now = clock_.NowMilliseconds();
  const std::lock_guard lock(lock_);
  const auto [entry, first] = entries_.try_emplace(key);
  if (!first && now - entry->second.lastAdmitted < kInterval) {
    ++entry->second.heldBack;
    return std::nullopt;
  }
  entry->second.lastAdmitted = now;
  return std::exchange(entry->second.heldBack, 0);
}

}  // namespace orvel
