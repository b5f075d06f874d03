#pragma once
// The pool of reusable sessions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "service/OrvelKeptFiles.h"
#include "service/OrvelSession.h"

namespace orvel {

// Every session created so far, in creation order; the pool only grows, so
// a session's address stays valid while the pool lives. The sessions in use
// are the registry's. Its lock guards the list, the choice of a session and
// every beginning and ending of one, which open and close its files, and
// the ports' printouts and job indexes: lent to a session for its use, kept
// open between connections otherwise; the idle check's ticks close those
// left unused.
class TSessionList {
 public:
  TSessionList(std::int32_t count, const TSessionSettings& settings);

  // Takes over the session that serves connection's port (its connection's
  // use ends as taken over), else takes the first free one, else a new one,
  // and begins it for connection with what configuration says (CreateLog,
  // JobIndex), the port's printout and its job index. On failure the session
  // is free again and the failure propagates.
  TSession* Acquire(TConnection* connection, TSessionOwner& owner, const TIniFile& configuration);
  // session, when it still serves connection; else none.
  TSession* ServingSession(const TConnection& connection, TSession* session) const;
  // Ends the session's use and takes its printout and job index back, when
  // it still serves connection; nothing for none.
  void ReleaseConnection(const TConnection& connection, TSession* session, TSessionEnding ending);
  // The same when the session still serves the use of that generation.
  void ReleaseUse(TSession* session, std::uint64_t generation, TSessionEnding ending);
  // One event line for connection, which no session serves, in its port's
  // event log: through the session that holds that log open, else in the
  // file opened for the line.
  void LogEventOf(const TConnection& connection, std::string_view text);
  // Closes the kept printouts and job indexes: the stopped service holds no
  // file.
  void CloseKeptFiles();

  std::size_t Count() const;
  // The sessions in use.
  std::size_t InUseCount() const;
  // The positions, in creation order, of the sessions that are not free
  // (in use, holding a file or with a running timer).
  std::vector<std::size_t> BusyItems() const;

 private:
  TSession* Choose(const TPortFiles& files);
  void EndUse(TSession& session, TSessionEnding ending);
  void LendFiles(const TSession& session, const TPortFiles& files, bool jobIndex, TSessionNeeds& needs);
  void TakeBackFiles(const TSession& session);
  void CloseUnusedFiles();

  mutable std::mutex lock_;
  const TSessionSettings& settings_;
  std::vector<std::unique_ptr<TSession>> items_;
  TKeptFiles keptFiles_;
  struct TLentFiles {
    std::unique_ptr<TServerLog> Printout;
    std::unique_ptr<TServerLog> JobIndex;
  };
  std::unordered_map<const TSession*, TLentFiles> lentFiles_;
  // Runs while files are kept; enabling it while it runs changes nothing,
  // so a busy port costs the timer nothing per connection.
  platform::PeriodicTimer keptTick_;
};

}  // namespace orvel
