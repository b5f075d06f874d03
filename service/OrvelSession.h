#pragma once
// The session through which an accepted connection is recorded, with its
// per-port files and its idle timer. The pool of reusable sessions and the
// registry of the sessions in use have units of their own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/OrvelServerLog.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/TcpServer.h"
#include "service/OrvelJobIndex.h"

namespace orvel {

// The connection a session serves. The object's address is the connection
// identifier of the event log.
using TConnection = platform::TcpConnection;

class TSession;

// The owner a session gives itself back to when its idle reaction ends a
// connection that is already gone: the use ends only while the session
// still serves the use of that generation.
class TSessionOwner {
 public:
  virtual void RemoveUse(TSession* session, std::uint64_t generation, TSessionEnding ending) = 0;

 protected:
  ~TSessionOwner() = default;
};

// The paths of one port's files.
struct TPortFiles {
  std::string Printout;
  std::string EventLog;
  std::string JobIndex;
};

// The files of port in directory (with its trailing separator).
TPortFiles PortFilesOf(const std::string& directory, std::uint16_t port);

// What became of a connection whose port file could not be opened.
enum class TUnopenedOutcome {
  Refused,          // the printout: the connection is refused unrecorded
  RecordedWithout,  // the event log or the job index: the printout is recorded without it
};

// Tells of a port file that could not be opened for connection, before the
// connection is refused or recorded; called under the pool's lock, must not
// fail.
using TUnopenedFileReport = std::function<void(const TConnection& connection, const std::string& fileName,
                                               const std::exception& failure, TUnopenedOutcome outcome)>;

// The printout file of a connection could not be opened: the failure (its
// code and message as the writer gave them) after it has been reported.
class EPrintoutUnopened : public EInOutError {
 public:
  EPrintoutUnopened(int errorCode, std::string fileName) : EInOutError(errorCode), FileName(std::move(fileName)) {}
  const std::string FileName;
};

// What the sessions need from the program: where the files go, where the
// idle timers tick, where files that cannot be opened are told of, and the
// clock and periods of the idle check (shortened only by tests).
struct TSessionSettings {
  std::string ProgramDir;  // with its trailing separator
  platform::EventLoop* TimerLoop = nullptr;
  const platform::MonotonicClock* Clock = &platform::SystemClock();
  std::chrono::milliseconds TickInterval{5000};
  std::int64_t IdleTimeout = 1800000;
  std::int32_t PoolSize = 150;
  TUnopenedFileReport ReportUnopened;  // none: told nowhere but the event log
};

// The dotted address with each of its first four parts filled with "0" to
// three digits: "192.168.1.20" gives "192.168.001.020". Fails for fewer than
// four parts.
std::string FormatIPAddress(std::string_view address);

// The connection identifier of the event log: the connection object's
// address in upper-case hexadecimal, at least eight digits.
std::string ConnectionIdentifier(const TConnection* connection);

// The peer as the event log names it, its address as FormatIPAddress gives
// it and its port in five digits: "192.168.001.020:05123". Fails once the
// connection has no addresses.
std::string EventPeerText(const TConnection& connection);

// What an event line holds of text (a chunk's converted copy or an event's
// own text): what RecordText keeps, less one more CR LF left at its end;
// the line's own CR LF follows.
std::string_view EventText(std::string_view text);

// One record of a port's event log for connection: "[<identifier>]
// <EventText>" and CR LF, to which the writer adds its time stamp.
std::string EventLine(const TConnection* connection, std::string_view text);

// What a session is handed as it begins: the configuration's switches as
// read for its connection, and the port's printout and job index, lent by
// the pool for the use.
struct TSessionNeeds {
  bool CreateLog = false;
  TServerLog* Printout = nullptr;      // none when it could not be opened
  std::exception_ptr PrintoutFailure;  // why it could not be opened
  TServerLog* JobIndex = nullptr;      // none when the index is off or could not be opened
  std::exception_ptr JobIndexFailure;  // why it could not be opened
};

// Every LF becomes CR LF, whatever precedes it; appends to out.
void ConvertLineEnds(std::string_view text, std::string& out);
// The same into a buffer of at least twice the text's size; returns the
// number of bytes written.
std::size_t ConvertLineEnds(std::string_view text, char* out);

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

// One connection's session: in use from Begin to End, writing the port's
// printout file lent to it, its event log when CreateLog was on and the job
// index lent to it when JobIndex was on, and watching the connection with its idle
// timer. Everything done through a session is serialised by its use lock:
// Record from the connection's handlers on its listener thread, the idle
// reaction from the timer loop, Begin and End from the pool. Locks are taken
// in the order pool, use lock, writer. The session's one call to its owner
// is the idle reaction's giving it back.
class TSession {
 public:
  explicit TSession(const TSessionSettings& settings);
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Serves connection with the port's files: opens the event log when needs
  // says CreateLog, takes the printout and the index lent in needs, starts
  // the idle timer and writes the connect event. On failure the session is free again and the failure propagates,
  // as EPrintoutUnopened when the printout could not be opened. Every file
  // that could not be opened is reported (ReportUnopened) and leaves an event
  // when the event log is open ("File access denied: " and the path when
  // another writer holds it); an event log or a job index that could not be
  // opened only costs the connection its events or its index line. The pool calls it,
  // holding its lock, on a session that is not in use; owner is where the
  // idle reaction gives the session back.
  void Begin(TConnection& connection, TSessionOwner& owner, const TPortFiles& files, const TSessionNeeds& needs);

  // Records the next chunk of connection: restarts the idle period, copies
  // the chunk to the event log and appends it to the printout file. False,
  // with nothing recorded, when the session no longer serves connection.
  bool Record(const TConnection& connection);

  // Ends the connection's use of the session, the one way every connection
  // ends: the disconnect event (for a takeover none, the connection is told
  // to end instead), the job's line in the index, then the event log is
  // closed, the printout and the job index are left to the pool and the
  // session is free. A cause noted
  // before (the idle reaction, a failed write) is what ended the connection.
  // The pool calls it, holding its lock.
  void End(TSessionEnding ending);

  // One event line in the event log the session holds, for a connection it
  // does not serve (a refused one); nothing without an event log. Under the
  // pool's lock.
  bool LogEventOf(const TConnection& other, std::string_view text);

  // The reaction to an expired idle period: the event, then the connection
  // is closed; a connection already gone ends the session at once.
  void TimeoutExpired(TConnectionTimeoutTimer& sender);

  // The connection served, or none; read under the pool's lock.
  const TConnection* Connection() const { return connection_; }
  bool InUse() const { return connection_ != nullptr; }
  // Counts the uses, so that a late idle reaction can tell the use it meant
  // from a later one by the same connection object.
  std::uint64_t Generation() const { return generation_; }
  // Whether the session is in use on these files; under the pool's lock.
  bool Serves(const TPortFiles& files) const;
  // Not in use, no file open, the idle timer stopped.
  bool IsFree() const;
  TConnectionTimeoutTimer& Timer() { return timer_; }

  std::string Identifier() const { return ConnectionIdentifier(connection_); }

 private:
  void OpenFiles(const TPortFiles& files, const TSessionNeeds& needs);
  // The report and the event for a file that could not be opened; a
  // failure to write the event must not replace the open failure.
  void LogOpenFailure(const std::exception& failure, const std::string& fileName, TUnopenedOutcome outcome);
  void WriteJobLine(TSessionEnding ending);
  // A line of the job's record of added line ends, to the index; a line
  // that cannot be written costs the job its record, not its printout.
  void WriteRecordLine(const std::string& line);
  // The end path, under the use lock; without an ending nothing was recorded
  // and the session is only closed.
  void Finish(std::optional<TSessionEnding> ending);
  // The next chunk, what is buffered; a copy with converted line ends goes
  // to the event log.
  std::string_view ReadData();
  void CopyToEventLog(std::string_view converted);
  static std::string_view RecordOf(std::string_view converted, bool addsLineEnd, char* buffer);
  void WriteData(std::string_view record);
  // One time-stamped line "[<identifier>] <text>" in the event log, if open.
  void LogEvent(std::string_view text);
  void LogConnected();
  void LogDisconnected();

  TSessionOwner* owner_ = nullptr;
  const TUnopenedFileReport& reportUnopened_;
  TConnectionTimeoutTimer timer_;
  std::unique_ptr<TServerLog> eventLog_;
  TServerLog* dataLog_ = nullptr;   // lent by the pool while in use
  TServerLog* indexLog_ = nullptr;  // lent by the pool while in use
  TJobRecord job_;
  TConnection* connection_ = nullptr;
  std::uint64_t generation_ = 0;
  std::optional<TSessionEnding> cause_;
  std::exception_ptr eventCopyFailure_;
  mutable std::mutex useLock_;
};

}  // namespace orvel
