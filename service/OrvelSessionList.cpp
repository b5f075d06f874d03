#include "service/OrvelSessionList.h"

namespace orvel {

TSessionList::TSessionList(std::int32_t count, const TSessionSettings& settings)
    : settings_(settings), indexTick_(*settings.TimerLoop, settings.TickInterval, [this] { CloseUnusedJobIndexes(); }) {
  for (std::int32_t i = 0; i < count; ++i) items_.push_back(std::make_unique<TSession>(settings_));
}

std::size_t TSessionList::Count() const {
  const std::lock_guard lock(Lock);
  return items_.size();
}

// A session serving the port wins even over a free session met before it.
TSession* TSessionList::Choose(const TPortFiles& files) {
  TSession* firstFree = nullptr;
  for (const auto& session : items_) {
    if (session->Serves(files)) return session.get();
    if (firstFree == nullptr && !session->InUse()) firstFree = session.get();
  }
  if (firstFree != nullptr) return firstFree;
  items_.push_back(std::make_unique<TSession>(settings_));
  return items_.back().get();
}

TSession* TSessionList::Acquire(TConnection* thread, TSessions* sessions) {
  const TPortFiles files = PortFilesOf(settings_.ProgramDir, thread->LocalPort());
  const std::lock_guard lock(Lock);
  TSession* session = Choose(files);
  // The old connection is refused by Record from here on.
  if (session->InUse()) session->End(TSessionEnding::Takeover);
  session->Begin(*thread, *sessions, files);
  return session;
}

void TSessionList::Release(TSession* session, TSessionEnding ending) {
  if (session == nullptr) return;
  const std::lock_guard lock(Lock);
  session->End(ending);
}

void TSessionList::KeepJobIndex(std::unique_ptr<TServerLog> index) {
  jobIndexes_.Keep(std::move(index));
  indexTick_.SetEnabled(true);  // nothing while it runs
}

void TSessionList::CloseUnusedJobIndexes() {
  const std::lock_guard lock(Lock);
  if (!jobIndexes_.CloseUnused()) indexTick_.SetEnabled(false);
}

void TSessionList::CloseJobIndexes() {
  const std::lock_guard lock(Lock);
  jobIndexes_.CloseAll();
}

}  // namespace orvel
