#include "service/OrvelSessions.h"

#include <algorithm>

namespace orvel {

TSessions::TSessions(TSessionSettings settings)
    : settings_(std::move(settings)),
      pool_(std::make_unique<TSessionList>(settings_.PoolSize, settings_)) {}

TSessions::~TSessions() = default;

std::ptrdiff_t TSessions::IndexOfConnection(const TConnection* connection) const {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [&](const TSession* s) { return s->Connection() == connection; });
  return found == items_.end() ? -1 : found - items_.begin();
}

void TSessions::Add(TConnection* connection, const TIniFile& configuration) {
  const std::lock_guard lock(lock_);
  TSession* session = nullptr;
  try {
    session = pool_->Acquire(connection, this, configuration);
  } catch (...) {
    // A session taken over for a connection that then failed to begin is
    // free now; its entry must go with it.
    std::erase_if(items_, [](const TSession* s) { return !s->InUse(); });
    throw;
  }
  // A session taken over is listed already; listing it twice would leave a
  // stale entry behind for every takeover.
  if (std::find(items_.begin(), items_.end(), session) == items_.end()) items_.push_back(session);
}

TSession* TSessions::Find(const TConnection* connection) {
  const std::lock_guard lock(lock_);
  const auto index = IndexOfConnection(connection);
  return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)];
}

void TSessions::Remove(const TConnection* connection, TSessionEnding ending) {
  const std::lock_guard lock(lock_);
  const auto index = IndexOfConnection(connection);
  if (index >= 0) RemoveAt(index, ending);
}

void TSessions::RemoveUse(TSession* session, std::uint64_t generation, TSessionEnding ending) {
  const std::lock_guard lock(lock_);
  const auto found = std::find(items_.begin(), items_.end(), session);
  if (found != items_.end() && session->Generation() == generation) RemoveAt(found - items_.begin(), ending);
}

// Taken out of the list first: the session is free even when its end fails.
void TSessions::RemoveAt(std::ptrdiff_t index, TSessionEnding ending) {
  TSession* session = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  pool_->Release(session, ending);
}

std::size_t TSessions::Count() const {
  const std::lock_guard lock(lock_);
  return items_.size();
}

}  // namespace orvel
