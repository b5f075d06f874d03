#include "platform/linux/SystemdUnitState.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace orvel::platform {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 7> kStateNames{{
    {"STOPPED", kServiceStopped},
    {"START PENDING", kServiceStartPending},
    {"STOP PENDING", kServiceStopPending},
    {"RUNNING", kServiceRunning},
    {"CONTINUE PENDING", kServiceContinuePending},
    {"PAUSE PENDING", kServicePausePending},
    {"PAUSED", kServicePaused},
}};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::optional<int> StateNamed(std::string_view name) {
  for (const auto& [stateName, state] : kStateNames)
    if (stateName == name) return state;
  return std::nullopt;
}

// The parts of "<STATE>; checkpoint=<n>; waithint=<ms>" that are present and
// well formed.
struct StatusTextParts {
  std::optional<int> State;
  std::optional<std::uint32_t> CheckPoint;
  std::optional<std::uint32_t> WaitHint;
};

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

StatusTextParts ParseStatusText(std::string_view text) {
  StatusTextParts parts;
  bool first = true;
  while (true) {
    const std::size_t semicolon = text.find(';');
    const std::string_view field = Trim(text.substr(0, semicolon));
    if (first) {
      parts.State = StateNamed(field);
      first = false;
    } else if (field.starts_with("checkpoint=")) {
      parts.CheckPoint = ParseNumber(field.substr(11));
    } else if (field.starts_with("waithint=")) {
      parts.WaitHint = ParseNumber(field.substr(9));
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return parts;
}

std::optional<int> StateOfActiveState(const SystemdUnitSnapshot& unit) {
  const std::string& active = unit.ActiveState;
  const bool stopped = active == "inactive" || active == "failed";
  const bool running = active == "active" || active == "reloading";
  if (stopped) return unit.JobType == "start" ? kServiceStartPending : kServiceStopped;
  if (active == "activating") return kServiceStartPending;
  if (active == "deactivating") return kServiceStopPending;
  if (running) return unit.JobType == "stop" ? kServiceStopPending : kServiceRunning;
  return std::nullopt;
}

bool IsPausedFamily(int state) {
  return state == kServicePaused || state == kServicePausePending || state == kServiceContinuePending;
}

}  // namespace

std::optional<ServiceStatus> ServiceStatusOf(const SystemdUnitSnapshot& unit) {
  const std::optional<int> base = StateOfActiveState(unit);
  if (!base) return std::nullopt;
  const StatusTextParts text = ParseStatusText(unit.StatusText);

  ServiceStatus status;
  status.CurrentState = *base;
  if (*base == kServiceRunning && text.State && IsPausedFamily(*text.State)) status.CurrentState = *text.State;

  const bool pending = status.CurrentState == kServiceStartPending || status.CurrentState == kServiceStopPending ||
                       status.CurrentState == kServiceContinuePending ||
                       status.CurrentState == kServicePausePending;
  status.WaitHint = pending ? kDefaultWaitHint : 0;
  if (text.State == status.CurrentState) {
    status.CheckPoint = text.CheckPoint.value_or(0);
    if (text.WaitHint) status.WaitHint = *text.WaitHint;
  }
  return status;
}

std::string UnitNameOf(std::string_view serviceName) { return std::string(serviceName) + ".service"; }

}  // namespace orvel::platform
