#pragma once
// The service's status as it reports it to the service manager: the state
// values, the wait hint and checkpoint rule, and the status text that the
// manager program reads back.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::platform {

// State values as reported and as the manager window reads them, 1 to 7.
// The manager takes any other value (-1 when no state could be had) for a
// service it cannot find, so the values convert to int.
enum TServiceState : int {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
  kServiceContinuePending = 5,
  kServicePausePending = 6,
  kServicePaused = 7,
};

// Control requests by their codes; any other code is a custom request.
enum TServiceControl : std::uint32_t {
  kControlStop = 1,
  kControlPause = 2,
  kControlContinue = 3,
  kControlInterrogate = 4,
  kControlShutdown = 5,
};

// Start, stop, continue or pause pending; false for any other value.
bool IsPending(int state) noexcept;

// "STOPPED", "START PENDING", "STOP PENDING", "RUNNING", "CONTINUE PENDING",
// "PAUSE PENDING" or "PAUSED"; empty for a value that is no state.
std::string_view ServiceStateName(int state) noexcept;

// The state of one of those names, compared exactly.
std::optional<TServiceState> ServiceStateNamed(std::string_view name) noexcept;

struct TServiceStatus {
  TServiceState State = kServiceStopped;
  std::uint32_t CheckPoint = 0;
  std::uint32_t WaitHint = 0;
  // Of the stopped report after a failed start or request loop: the error
  // number of the failure, or 1 when it carries none. 0 in every other
  // report.
  std::uint32_t ExitCode = 0;
  bool operator==(const TServiceStatus&) const = default;
};

// "<STATE>; checkpoint=<n>; waithint=<ms>", the value of the STATUS= line
// of every report.
std::string FormatServiceStatusText(const TServiceStatus& status);

// The parts of a status text that are present and well formed: fields are
// separated by ";" and blanks around them do not count; the first names the
// state, the others are "checkpoint=<n>" and "waithint=<ms>" in any order.
struct TServiceStatusText {
  std::optional<TServiceState> State;
  std::optional<std::uint32_t> CheckPoint;
  std::optional<std::uint32_t> WaitHint;
};
TServiceStatusText ParseServiceStatusText(std::string_view text);

// Where reports go. May throw: the reporter's caller decides what a failed
// report means.
using TServiceStatusSink = std::function<void(const TServiceStatus&)>;

// Numbers the reports of one service's life and hands them to the sink.
// Every report carries the wait hint; its checkpoint is 0 unless it repeats
// the pending state of the report before it, then the previous checkpoint
// plus one. Before the first report, start pending counts as the previous
// state, so the two start-pending reports of a start carry 1 and 2.
// Thread-safe: reports are serialised, and reach the sink in the order they
// were numbered.
class TServiceStatusReporter {
 public:
  static constexpr std::uint32_t kWaitHint = 5000;

  explicit TServiceStatusReporter(TServiceStatusSink sink);

  void Report(TServiceState state, std::uint32_t exitCode = 0);
  // The state of the last report: start pending before the first.
  TServiceState Current() const;

 private:
  TServiceStatusSink sink_;
  mutable std::mutex lock_;
  TServiceStatus last_{kServiceStartPending, 0, kWaitHint};
};

}  // namespace orvel::platform
