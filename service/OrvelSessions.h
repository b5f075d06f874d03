#pragma once
// The registry of the sessions in use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/IniFile.h"
#include "service/OrvelSession.h"
#include "service/OrvelSessionList.h"

namespace orvel {

// The sessions in use and the pool they come from, under the pool's one
// lock. Each connection carries the session it was given, so that its
// handlers reach it without a lookup; a session taken over by a newer
// connection on the port no longer serves the connection that carries it.
// Called from the connections' handlers on the listener's threads and from
// the timer loop.
class TSessions final : public TSessionOwner {
 public:
  explicit TSessions(TSessionSettings settings);
  ~TSessions();
  TSessions(const TSessions&) = delete;
  TSessions& operator=(const TSessions&) = delete;

  // Acquires and begins a session for connection with what configuration
  // says, and lets the connection carry it; a failure propagates and
  // nothing is in use.
  void Add(TConnection* connection, const TIniFile& configuration);
  // The session that serves connection, or none.
  TSession* Find(const TConnection* connection);
  // The session the connection was given, without a lock: from its own
  // handlers only, and it may have been taken over since (Record says so).
  static TSession* Carried(const TConnection& connection) {
    return static_cast<TSession*>(connection.OwnerContext());
  }
  // Ends connection's session, if it still has one, and frees it.
  void Remove(TConnection* connection, TSessionEnding ending);
  // Ends and frees session only while it still serves the use of that
  // generation.
  void RemoveUse(TSession* session, std::uint64_t generation, TSessionEnding ending) override;
  // One event line for a connection that gets no session, in its port's
  // event log.
  void LogEventOf(const TConnection& connection, std::string_view text) { pool_->LogEventOf(connection, text); }
  // Closes the printouts and job indexes kept open between connections.
  void CloseKeptFiles() { pool_->CloseKeptFiles(); }
  std::size_t Count() const { return pool_->InUseCount(); }
  const TSessionList& Pool() const { return *pool_; }

 private:
  const TSessionSettings settings_;
  std::unique_ptr<TSessionList> pool_;
};

}  // namespace orvel
