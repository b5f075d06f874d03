#include "platform/ServiceControl.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>
// The interface's own name, not the system's macro for OpenServiceA/W.
#undef OpenService

#include <memory>
#include <utility>

#include "platform/windows/SystemText.h"

// The Service Control Manager of the machine, opened for connecting only;
// the service is opened with just the rights its operation needs, so an
// operator allowed to query but not to start or stop still sees the state.

namespace orvel::platform {
namespace {

class TScHandle {
 public:
  explicit TScHandle(SC_HANDLE handle) : handle_(handle) {}
  ~TScHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  TScHandle(const TScHandle&) = delete;
  TScHandle& operator=(const TScHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// Every operation reads the status back through its own handle to wait on it.
DWORD RightsFor(ServiceAccess access) {
  switch (access) {
    case ServiceAccess::Start:
      return SERVICE_START | SERVICE_QUERY_STATUS;
    case ServiceAccess::Stop:
      return SERVICE_STOP | SERVICE_QUERY_STATUS;
    case ServiceAccess::Query:
      break;
  }
  return SERVICE_QUERY_STATUS;
}

// The service's own error number where it gave one, else the system's.
TServiceStatus StatusOf(const SERVICE_STATUS& status) {
  const DWORD exitCode =
      status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR ? status.dwServiceSpecificExitCode : status.dwWin32ExitCode;
  return {static_cast<TServiceState>(status.dwCurrentState), status.dwCheckPoint, status.dwWaitHint, exitCode};
}

// The codes after which the manager has filled in the status of a control.
bool HandsBackStatus(DWORD error) {
  return error == NO_ERROR || error == ERROR_INVALID_SERVICE_CONTROL || error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL ||
         error == ERROR_SERVICE_NOT_ACTIVE;
}

class TScmServiceHandle final : public ServiceHandle {
 public:
  // The manager's handle is closed after the service's.
  TScmServiceHandle(std::unique_ptr<TScHandle> manager, std::unique_ptr<TScHandle> service)
      : manager_(std::move(manager)), service_(std::move(service)) {}

  std::optional<TServiceStatus> QueryStatus() override {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service_->get(), &status)) return std::nullopt;
    return StatusOf(status);
  }

  bool Start() override { return StartServiceA(service_->get(), 0, nullptr) != 0; }

  bool Stop(std::optional<TServiceStatus>& latest) override {
    SERVICE_STATUS status{};
    const bool delivered = ControlService(service_->get(), SERVICE_CONTROL_STOP, &status) != 0;
    if (delivered || HandsBackStatus(GetLastError())) latest = StatusOf(status);
    return delivered;
  }

  // The service writes its failure to the event log; the status carries its
  // error number, whose text is the system's. 1 is the code of a failure
  // without a number of its own.
  std::string FailureText() override {
    const std::optional<TServiceStatus> status = QueryStatus();
    return status && status->ExitCode > 1 ? SystemText(status->ExitCode) : std::string();
  }

 private:
  std::unique_ptr<TScHandle> manager_;
  std::unique_ptr<TScHandle> service_;
};

class TScmServiceControl final : public ServiceControl {
 public:
  std::unique_ptr<ServiceHandle> OpenService(const std::string& machineName, const std::string& serviceName,
                                             ServiceAccess access) override {
    auto manager = std::make_unique<TScHandle>(
        OpenSCManagerA(machineName.empty() ? nullptr : machineName.c_str(), nullptr, SC_MANAGER_CONNECT));
    if (!*manager) return nullptr;
    auto service = std::make_unique<TScHandle>(OpenServiceA(manager->get(), serviceName.c_str(), RightsFor(access)));
    if (!*service) return nullptr;
    return std::make_unique<TScmServiceHandle>(std::move(manager), std::move(service));
  }
};

}  // namespace

std::unique_ptr<ServiceControl> CreateSystemServiceControl() { return std::make_unique<TScmServiceControl>(); }

}  // namespace orvel::platform
