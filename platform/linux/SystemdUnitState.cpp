#include "platform/linux/SystemdUnitState.h"

#include <string>

namespace orvel::platform {
namespace {

std::optional<TServiceState> StateOfActiveState(const SystemdUnitSnapshot& unit) {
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

std::optional<TServiceStatus> ServiceStatusOf(const SystemdUnitSnapshot& unit) {
  const std::optional<TServiceState> base = StateOfActiveState(unit);
  if (!base) return std::nullopt;
  const TServiceStatusText text = ParseServiceStatusText(unit.StatusText);

  TServiceStatus status;
  status.State = *base;
  if (*base == kServiceRunning && text.State && IsPausedFamily(*text.State)) status.State = *text.State;

  status.WaitHint = IsPending(status.State) ? kDefaultWaitHint : 0;
  if (text.State == status.State) {
    status.CheckPoint = text.CheckPoint.value_or(0);
    if (text.WaitHint) status.WaitHint = *text.WaitHint;
  }
  if (unit.ActiveState == "failed" && unit.ExecMainStatus > 0)
    status.ExitCode = static_cast<std::uint32_t>(unit.ExecMainStatus);
  return status;
}

std::string UnitNameOf(std::string_view serviceName) { return std::string(serviceName) + ".service"; }

}  // namespace orvel::platform
