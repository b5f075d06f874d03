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

// State values as reported, 1 to 7.
enum class TServiceState : std::uint32_t {
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
  ContinuePending = 5,
  PausePending = 6,
  Paused = 7,
};

// Control requests by their codes; any other code is a custom request.
enum TServiceControl : std::uint32_t {
  kControlStop = 1,
  kControlPause = 2,
  kControlContinue = 3,
  kControlInterrogate = 4,
  kControlShutdown = 5,
};

bool IsPending(TServiceState state) noexcept;

// "STOPPED", "START PENDING", "STOP PENDING", "RUNNING", "CONTINUE PENDING",
// "PAUSE PENDING" or "PAUSED".
std::string_view ServiceStateName(TServiceState state) noexcept;

struct TServiceStatus {
  TServiceState State = TServiceState::Stopped;
  std::uint32_t CheckPoint = 0;
  std::uint32_t WaitHint = 0;
  bool operator==(const TServiceStatus&) const = default;
};

// "<STATE>; checkpoint=<n>; waithint=<ms>", the value of the STATUS= line
// of every report.
std::string FormatServiceStatusText(const TServiceStatus& status);

// Reads a text made by FormatServiceStatusText; nothing for any other text.
std::optional<TServiceStatus> ParseServiceStatusText(std::string_view text);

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

  void Report(TServiceState state);
  // The state of the last report: start pending before the first.
  TServiceState Current() const;

 private:
  TServiceStatusSink sink_;
  mutable std::mutex lock_;
  TServiceStatus last_{TServiceState::StartPending, 0, kWaitHint};
};

}  // namespace orvel::platform
