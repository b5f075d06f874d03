#pragma once
// How a systemd unit's properties read as a service state of the manager
// window. The service reports its own state in its status text as
// "<STATE>; checkpoint=<n>; waithint=<ms>".

#include <optional>
#include <string>
#include <string_view>

#include "platform/ServiceStatus.h"

namespace orvel::platform {

// What systemd tells about the unit: its ActiveState, the type of the job
// queued on it (empty when none), the service's StatusText and the exit
// status of its last main process.
struct SystemdUnitSnapshot {
  std::string ActiveState;
  std::string JobType;
  std::string StatusText;
  int ExecMainStatus = 0;
};

// The wait hint of a pending state for which the service gave none.
inline constexpr std::uint32_t kDefaultWaitHint = 500;

// inactive and failed are stopped, activating is start pending,
// deactivating stop pending, active running unless the status text names
// "PAUSED", "PAUSE PENDING" or "CONTINUE PENDING". A start job queued on a
// stopped unit, or a stop job on a running one, already counts as pending.
// Check-point and wait hint come from the status text when it names the same
// state (a text left over from another state does not count). A failed unit
// carries the exit status of its main process as its exit code. Nothing for an
// ActiveState the manager has no state for.
std::optional<TServiceStatus> ServiceStatusOf(const SystemdUnitSnapshot& unit);

// "OrvelTCPServer" is the unit "OrvelTCPServer.service".
std::string UnitNameOf(std::string_view serviceName);

}  // namespace orvel::platform
