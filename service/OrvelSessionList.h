#pragma once
// The pool of reusable sessions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/EventLoop.h"
#include "service/OrvelJobIndexFiles.h"
#include "service/OrvelSession.h"

namespace orvel {

// Every session created so far, in creation order; the pool only grows.
// Lock guards the list, the choice of a session and every beginning and
// ending of one, which open and close its files, and the job indexes kept
// open between connections; the idle check's ticks close those left unused.
class TSessionList {
 public:
  TSessionList(std::int32_t count, const TSessionSettings& settings);

  // Takes over the session that serves thread's port (its connection's use
  // ends as taken over), else takes the first free one, else a new one, and
  // begins it for thread. On failure the session is free again and the
  // failure propagates.
  TSession* Acquire(TConnection* thread, TSessions* sessions);
  // Ends the session's use; nothing for none.
  void Release(TSession* session, TSessionEnding ending);
  std::size_t Count() const;
  // The session at index, in creation order; the caller holds Lock.
  TSession& Items(std::size_t index) const { return *items_.at(index); }
  // A port's job index for a beginning session, and its return at the
  // session's end, kept open for the port's next connection; the caller
  // holds Lock.
  std::unique_ptr<TServerLog> TakeJobIndex(const std::string& fileName) { return jobIndexes_.Take(fileName); }
  void KeepJobIndex(std::unique_ptr<TServerLog> index);
  // Closes the kept job indexes: the stopped service holds no file.
  void CloseJobIndexes();

  mutable std::mutex Lock;

 private:
  TSession* Choose(const TPortFiles& files);
  void CloseUnusedJobIndexes();

  const TSessionSettings& settings_;
  std::vector<std::unique_ptr<TSession>> items_;
  TJobIndexFiles jobIndexes_;
  // Runs while indexes are kept; enabling it while it runs changes nothing,
  // so a busy port costs the timer nothing per connection.
  platform::PeriodicTimer indexTick_;
};

}  // namespace orvel
