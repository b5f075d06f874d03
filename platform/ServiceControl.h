#pragma once
// Querying, starting and stopping an installed service by name, the way the
// manager window needs it. Every handle lives for one operation: whatever
// connection it holds to the system's service manager is closed when the
// handle goes, so nothing survives between two operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ServiceStatus.h"

namespace orvel::platform {

// What a handle will be used for; opening fails when the access is refused.
enum class ServiceAccess { Query, Start, Stop };

// One opened service. Used on one thread.
class ServiceHandle {
 public:
  virtual ~ServiceHandle() = default;

  // Nothing when the status could not be obtained.
  virtual std::optional<TServiceStatus> QueryStatus() = 0;

  // True when the start request was accepted; a service that is not stopped
  // refuses it.
  virtual bool Start() = 0;

  // True when the stop request was delivered. latest receives the service's
  // status where the service manager hands one back, also when the request is
  // refused (a service that is not running refuses it and hands back its
  // stopped status).
  virtual bool Stop(std::optional<TServiceStatus>& latest) = 0;

  // What the system holds on why the service last stopped: the last line it
  // wrote to the system log, or the system's text for its exit code; empty
  // when there is nothing, or nothing this user may read.
  virtual std::string FailureText() = 0;
};

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;

  // Null when the service manager of the machine (empty name: this
  // computer) cannot be reached or does not know the service.
  virtual std::unique_ptr<ServiceHandle> OpenService(const std::string& machineName,
                                                     const std::string& serviceName, ServiceAccess access) = 0;
};

// The system's own service manager.
std::unique_ptr<ServiceControl> CreateSystemServiceControl();

}  // namespace orvel::platform
