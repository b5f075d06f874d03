#pragma once
// The sessions through which every accepted connection is recorded: the
// idle timer, the session with its two per-port files, the pool of reusable
// sessions and the registry of the sessions in use.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/OrvelServerLog.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/TcpServer.h"

namespace orvel {

// The connection a session serves. The object's address is the connection
// identifier of the event log.
using TConnection = platform::TcpConnection;

class TSessions;

// What the sessions need from the program: where the files go, where the
// idle timers tick, and the clock and periods of the idle check (shortened
// only by tests).
struct TSessionSettings {
  std::string ProgramDir;   // with its trailing separator
  std::string IniFileName;  // the configuration file, read at every acquisition
  platform::EventLoop* TimerLoop = nullptr;
  const platform::MonotonicClock* Clock = &platform::SystemClock();
  std::chrono::milliseconds TickInterval{5000};
  std::int64_t IdleTimeout = 1800000;
  std::int32_t PoolSize = 150;
};

// The dotted address with each of its first four parts filled with "0" to
// three digits: "192.168.1.20" gives "192.168.001.020". Fails for fewer than
// four parts.
std::string FormatIPAddress(std::string_view address);

// Every LF becomes CR LF, whatever precedes it; appends to out.
void ConvertLineEnds(std::string_view text, std::string& out);

// Watches one connection for idleness: ticks on the timer loop every
// TickInterval while enabled and calls OnTimeout once more than Timeout ms
// have passed since the period began. Start, Stop and Restart are serialised
// by the owner (the session's use lock); CheckTimeout runs on the timer loop.
class TConnectionTimeoutTimer {
 public:
  using Handler = std::function<void(TConnectionTimeoutTimer& sender)>;

  TConnectionTimeoutTimer(platform::EventLoop& loop, const platform::MonotonicClock& clock,
                          std::chrono::milliseconds tickInterval);
  TConnectionTimeoutTimer(const TConnectionTimeoutTimer&) = delete;
  TConnectionTimeoutTimer& operator=(const TConnectionTimeoutTimer&) = delete;

  bool Enabled() const;
  // Enabling begins a new idle period; nothing when the state is unchanged.
  void SetEnabled(bool value);
  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  void Restart() {
    Stop();
    Start();
  }
  void SetTimeout(std::int64_t milliseconds) { timeout_ = milliseconds; }
  std::int64_t Timeout() const { return timeout_; }
  void SetOnTimeout(Handler handler) { onTimeout_ = std::move(handler); }
  std::int64_t StartTick() const { return startTick_; }

  // Whether the timer runs and more than Timeout ms have passed.
  bool Expired() const;
  // The tick: calls OnTimeout when the period has expired, then begins a
  // new period.
  void CheckTimeout();

 private:
  const platform::MonotonicClock& clock_;
  std::atomic<std::int64_t> timeout_{1800000};
  std::atomic<std::int64_t> startTick_;
  Handler onTimeout_;
  platform::PeriodicTimer tickTimer_;
};

// One connection's session. In use exactly while Thread is set; then it
// holds the port's printout file and, when CreateLog was on, its event log.
//
// UseLock serialises everything done through the session: the connection's
// own handlers take it with UseBy, which also refuses a connection that has
// lost the session to a takeover; the idle reaction and the pool take it
// before they act. Locks are taken in the order registry, pool, UseLock,
// writer.
class TSession {
 public:
  explicit TSession(const TSessionSettings& settings);
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // The session's use lock, held for a connection that still owns the
  // session; empty (and not held) for one that does not.
  class Use {
   public:
    explicit operator bool() const { return lock_.owns_lock(); }

   private:
    friend class TSession;
    std::unique_lock<std::mutex> lock_;
  };
  [[nodiscard]] Use UseBy(const TConnection* connection);

  // Stops the timer, closes both files and frees the session. The caller
  // holds UseLock.
  void Reset();

  // The next chunk: what is buffered, at most maxLength bytes; a copy with
  // converted line ends goes to the event log. The caller holds the use.
  std::string_view ReadData(std::int32_t timeoutSeconds, std::int32_t maxLength);
  // Appends the chunk, line ends converted, to the printout file as one line.
  void WriteData(std::string_view text);
  // One time-stamped line "[<identifier>] <text>" in the event log, if open.
  void LogEvent(std::string_view text);
  void LogConnected();
  void LogDisconnected();
  // The reaction to an expired idle period; takes UseLock itself.
  void TimeoutExpired(TConnectionTimeoutTimer& sender);

  // The connection identifier: the connection object's address in
  // upper-case hexadecimal, at least eight digits.
  std::string Identifier() const;

  TSessions* Sessions = nullptr;
  TConnectionTimeoutTimer Timer;
  std::unique_ptr<TServerLog> EventLog;
  std::unique_ptr<TServerLog> DataLog;
  TConnection* Thread = nullptr;
  // Counts the acquisitions, so that a late reaction can tell the use it
  // meant from a later one by the same connection object.
  std::uint64_t Generation = 0;
  std::mutex UseLock;

 private:
  std::exception_ptr eventCopyFailure_;
};

// The pool: every session created so far, in creation order; it only grows.
// Lock guards the list and every opening and closing of session files.
class TSessionList {
 public:
  TSessionList(std::int32_t count, const TSessionSettings& settings);

  // Takes over the session that serves thread's port, else the first free
  // one, else a new one, and opens its files for thread. On failure the
  // session is free again and the failure propagates.
  TSession* Acquire(TConnection* thread, TSessions* sessions);
  void Release(TSession* session);
  std::size_t Count() const;
  // The session at index, in creation order; the caller holds Lock.
  TSession& Items(std::size_t index) const { return *items_.at(index); }

  mutable std::mutex Lock;

 private:
  TSession* Choose(const std::string& dataName, const std::string& eventName);
  void OpenFiles(TSession& session, const std::string& dataName, const std::string& eventName);

  const TSessionSettings& settings_;
  std::vector<std::unique_ptr<TSession>> items_;
};

// The registry of the sessions in use, keyed by connection; locked by
// itself, called from the connections' strands and the timer loop.
class TSessions {
 public:
  explicit TSessions(TSessionSettings settings);
  ~TSessions();
  TSessions(const TSessions&) = delete;
  TSessions& operator=(const TSessions&) = delete;

  void Add(TConnection* thread);
  TSession* Find(const TConnection* thread);
  void Remove(const TConnection* thread);
  // Removes session only while it still serves the use of that generation.
  void RemoveUse(TSession* session, std::uint64_t generation);
  std::size_t Count() const;
  TSessionList& Pool() { return *pool_; }
  const TSessionSettings& Settings() const { return settings_; }

  mutable std::mutex Lock;

 private:
  std::ptrdiff_t IndexOfThread(const TConnection* thread) const;

  const TSessionSettings settings_;
  std::unique_ptr<TSessionList> pool_;
  std::vector<TSession*> items_;
};

}  // namespace orvel
