#include "service/OrvelSessionList.h"

#include "common/OrvelNames.h"

namespace orvel {

TSessionList::TSessionList(std::int32_t count, const TSessionSettings& settings)
    : settings_(settings), keptTick_(*settings.TimerLoop, settings.TickInterval, [this] { CloseUnusedFiles(); }) {
  for (std::int32_t i = 0; i < count; ++i) items_.push_back(std::make_unique<TSession>(settings_));
}

std::size_t TSessionList::Count() const {
  const std::lock_guard lock(lock_);
  return items_.size();
}

std::size_t TSessionList::InUseCount() const {
  const std::lock_guard lock(lock_);
  std::size_t count = 0;
  for (const auto& session : items_) count += session->InUse() ? 1U : 0U;
  return count;
}

std::vector<std::size_t> TSessionList::BusyItems() const {
  const std::lock_guard lock(lock_);
  std::vector<std::size_t> busy;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]->IsFree()) busy.push_back(i);
  }
  return busy;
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

TSession* TSessionList::Acquire(TConnection* connection, TSessionOwner& owner, const TIniFile& configuration) {
  const TPortFiles files = PortFilesOf(settings_.ProgramDir, connection->LocalPort());
  TSessionNeeds needs;
  needs.CreateLog = configuration.ReadBool(kIniSection, kCreateLogKey, kDefaultCreateLog);
  const bool jobIndex = configuration.ReadBool(kIniSection, kJobIndexKey, kDefaultJobIndex);
  const std::lock_guard lock(lock_);
  TSession* session = Choose(files);
  // The old connection is refused by Record from here on.
  if (session->InUse()) EndUse(*session, TSessionEnding::Takeover);
  LendFiles(*session, files, jobIndex, needs);
  try {
    session->Begin(*connection, owner, files, needs);
  } catch (...) {
    TakeBackFiles(*session);
    throw;
  }
  return session;
}

TSession* TSessionList::ServingSession(const TConnection& connection, TSession* session) const {
  if (session == nullptr) return nullptr;
  const std::lock_guard lock(lock_);
  return session->Connection() == &connection ? session : nullptr;
}

// A session taken over serves a newer connection: the old one's end must
// not end it.
void TSessionList::ReleaseConnection(const TConnection& connection, TSession* session, TSessionEnding ending) {
  if (session == nullptr) return;
  const std::lock_guard lock(lock_);
  if (session->Connection() == &connection) EndUse(*session, ending);
}

void TSessionList::ReleaseUse(TSession* session, std::uint64_t generation, TSessionEnding ending) {
  const std::lock_guard lock(lock_);
  if (session->InUse() && session->Generation() == generation) EndUse(*session, ending);
}

// The files come back also when the end fails: the index's line was
// written or given up before the end was told of.
void TSessionList::EndUse(TSession& session, TSessionEnding ending) {
  try {
    session.End(ending);
  } catch (...) {
    TakeBackFiles(session);
    throw;
  }
  TakeBackFiles(session);
}

// A file that cannot be opened is the session's to report: the printout's
// failure refuses the connection, the index's costs it its line.
void TSessionList::LendFiles(const TSession& session, const TPortFiles& files, bool jobIndex, TSessionNeeds& needs) {
  TLentFiles& lent = lentFiles_[&session];
  try {
    lent.Printout = keptFiles_.Take(files.Printout, TKeptFileKind::Printout);
    needs.Printout = lent.Printout.get();
  } catch (...) {
    needs.PrintoutFailure = std::current_exception();
    return;
  }
  if (!jobIndex) return;
  try {
    lent.JobIndex = keptFiles_.Take(files.JobIndex, TKeptFileKind::JobIndex);
    needs.JobIndex = lent.JobIndex.get();
  } catch (...) {
    needs.JobIndexFailure = std::current_exception();
  }
}

void TSessionList::TakeBackFiles(const TSession& session) {
  const auto lent = lentFiles_.find(&session);
  if (lent == lentFiles_.end()) return;
  TLentFiles files = std::move(lent->second);
  lentFiles_.erase(lent);
  if (files.Printout) keptFiles_.Keep(std::move(files.Printout), TKeptFileKind::Printout);
  if (files.JobIndex) keptFiles_.Keep(std::move(files.JobIndex), TKeptFileKind::JobIndex);
  keptTick_.SetEnabled(true);  // nothing while it runs
}

void TSessionList::LogEventOf(const TConnection& connection, std::string_view text) {
  const TPortFiles files = PortFilesOf(settings_.ProgramDir, connection.LocalPort());
  const std::lock_guard lock(lock_);
  for (const auto& session : items_) {
    // Only the session holding the port's event log may write it.
    if (session->Serves(files) && session->LogEventOf(connection, text)) return;
  }
  TServerLog eventLog(files.EventLog);
  eventLog.AddRecord(EventLine(&connection, text), false, TRecordPlace::Unreported);
  eventLog.Close();
}

void TSessionList::CloseUnusedFiles() {
  const std::lock_guard lock(lock_);
  if (!keptFiles_.CloseUnused()) keptTick_.SetEnabled(false);
}

void TSessionList::CloseKeptFiles() {
  const std::lock_guard lock(lock_);
  keptFiles_.CloseAll();
}

}  // namespace orvel
