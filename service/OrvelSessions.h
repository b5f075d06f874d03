#pragma once
// The registry of the sessions in use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/IniFile.h"
#include "service/OrvelSession.h"
#include "service/OrvelSessionList.h"

namespace orvel {

// The sessions in use, keyed by their connection, and the pool they come
// from. Locked by itself; called from the connections' strands and the
// timer loop.
class TSessions {
 public:
  explicit TSessions(TSessionSettings settings);
  ~TSessions();
  TSessions(const TSessions&) = delete;
  TSessions& operator=(const TSessions&) = delete;

  // Acquires and begins a session for thread; a failure propagates and
  // nothing is listed.
  void Add(TConnection* thread);
  TSession* Find(const TConnection* thread);
  // Ends thread's session, if it still has one, and frees it.
  void Remove(const TConnection* thread, TSessionEnding ending);
  // Ends and frees session only while it still serves the use of that
  // generation.
  void RemoveUse(TSession* session, std::uint64_t generation, TSessionEnding ending);
  std::size_t Count() const;
  TSessionList& Pool() { return *pool_; }
  const TSessionSettings& Settings() const { return settings_; }
  // The configuration file as it is now; read again only when it changed.
  TIniFile Configuration() { return configuration_.Current(); }

 private:
  std::ptrdiff_t IndexOfThread(const TConnection* thread) const;
  void RemoveAt(std::ptrdiff_t index, TSessionEnding ending);

  mutable std::mutex lock_;
  const TSessionSettings settings_;
  TIniFileCache configuration_;
  std::unique_ptr<TSessionList> pool_;
  std::vector<TSession*> items_;
};

}  // namespace orvel
