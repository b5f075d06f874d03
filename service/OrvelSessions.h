#pragma once
// The registry of the sessions in use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/IniFile.h"
#include "service/OrvelSession.h"
#include "service/OrvelSessionList.h"

namespace orvel {

// The sessions in use, keyed by their connection, and the pool they come
// from. Locked by itself; called from the connections' handlers on the
// listener's threads and from the timer loop.
class TSessions {
 public:
  explicit TSessions(TSessionSettings settings);
  ~TSessions();
  TSessions(const TSessions&) = delete;
  TSessions& operator=(const TSessions&) = delete;

  // Acquires and begins a session for connection with what configuration
  // says; a failure propagates and nothing is listed.
  void Add(TConnection* connection, const TIniFile& configuration);
  TSession* Find(const TConnection* connection);
  // Ends connection's session, if it still has one, and frees it.
  void Remove(const TConnection* connection, TSessionEnding ending);
  // Ends and frees session only while it still serves the use of that
  // generation.
  void RemoveUse(TSession* session, std::uint64_t generation, TSessionEnding ending);
  // One event line for a connection that gets no session, in its port's
  // event log.
  void LogEventOf(const TConnection& connection, std::string_view text) { pool_->LogEventOf(connection, text); }
  // Closes the job indexes kept open between connections.
  void CloseJobIndexes() { pool_->CloseJobIndexes(); }
  std::size_t Count() const;
  const TSessionList& Pool() const { return *pool_; }

 private:
  std::ptrdiff_t IndexOfConnection(const TConnection* connection) const;
  void RemoveAt(std::ptrdiff_t index, TSessionEnding ending);

  mutable std::mutex lock_;
  const TSessionSettings settings_;
  std::unique_ptr<TSessionList> pool_;
  std::vector<TSession*> items_;
};

}  // namespace orvel
