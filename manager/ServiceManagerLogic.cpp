#include "manager/ServiceManagerLogic.h"

#include <optional>

#include "platform/IniFile.h"

namespace orvel {
namespace {

bool IsPending(int state) {
  return state == platform::kServiceStartPending || state == platform::kServiceStopPending ||
         state == platform::kServiceContinuePending || state == platform::kServicePausePending;
}

}  // namespace

TServiceManagerLogic::TServiceManagerLogic(IServiceManagerView& view, platform::ServiceControl& services,
                                           TWaitClock& clock, std::string programDirectory)
    : view_(view), services_(services), clock_(clock), programDirectory_(std::move(programDirectory)) {}

void TServiceManagerLogic::FormCreate() { UpdateCaption(); }

void TServiceManagerLogic::OnGetServiceState() {
  view_.ShowServiceState(ServiceStateLookOf(QueryServiceState("", std::string(kServiceName))));
}

void TServiceManagerLogic::StartClick() {
  if (StartServiceAndWait("", std::string(kServiceName))) UpdateCaption();
}

void TServiceManagerLogic::StopClick() { StopServiceAndWait("", std::string(kServiceName)); }

void TServiceManagerLogic::LogsClick() { view_.ShowLogViewer(FileMaskOf(kEventLogExtension)); }

void TServiceManagerLogic::PrintoutsClick() { view_.ShowLogViewer(FileMaskOf(kPrintoutExtension)); }

int TServiceManagerLogic::QueryServiceState(const std::string& machineName, const std::string& serviceName) {
  const auto service = services_.OpenService(machineName, serviceName, platform::ServiceAccess::Query);
  if (!service) return -1;
  const std::optional<platform::ServiceStatus> status = service->QueryStatus();
  return status ? status->CurrentState : -1;
}

bool TServiceManagerLogic::StartServiceAndWait(const std::string& machineName, const std::string& serviceName) {
  return RequestAndWait(machineName, serviceName, Request::Start);
}

bool TServiceManagerLogic::StopServiceAndWait(const std::string& machineName, const std::string& serviceName) {
  return RequestAndWait(machineName, serviceName, Request::Stop);
}

// A refused request ends at once, without a message; the next poll shows the
// real state.
bool TServiceManagerLogic::RequestAndWait(const std::string& machineName, const std::string& serviceName,
                                          Request request) {
  const int goal = request == Request::Start ? platform::kServiceRunning : platform::kServiceStopped;
  int lastState = -1;
  const auto access = request == Request::Start ? platform::ServiceAccess::Start : platform::ServiceAccess::Stop;
  const auto service = services_.OpenService(machineName, serviceName, access);
  if (!service) return false;

  bool accepted = false;
  if (request == Request::Start) {
    accepted = service->Start();
  } else {
    std::optional<platform::ServiceStatus> handedBack;
    accepted = service->Stop(handedBack);
    if (handedBack) lastState = handedBack->CurrentState;
  }
  if (accepted) {
    if (const std::optional<platform::ServiceStatus> status = service->QueryStatus())
      lastState = WaitForState(*service, *status, goal);
  }
  return lastState == goal;
}

// Waits while the service makes progress towards goal and returns the last
// state obtained. The wait sleeps the whole wait hint of each status and ends
// when the goal is reached, a query fails, the check-point falls, the
// service settles in a state that is neither the goal nor pending, or the
// time limit has passed.
int TServiceManagerLogic::WaitForState(platform::ServiceHandle& service, platform::ServiceStatus status, int goal) {
  const auto deadline = clock_.Now() + kServiceWaitLimit;
  int lastState = status.CurrentState;
  while (lastState != goal && IsPending(lastState)) {
    const std::uint32_t checkPoint = status.CheckPoint;
    clock_.Sleep(std::chrono::milliseconds(status.WaitHint));
    const std::optional<platform::ServiceStatus> next = service.QueryStatus();
    if (!next) break;
    status = *next;
    lastState = status.CurrentState;
    if (status.CheckPoint < checkPoint || clock_.Now() >= deadline) break;
  }
  return lastState;
}

void TServiceManagerLogic::UpdateCaption() {
  const TIniFile ini(programDirectory_ + std::string(kServiceIniName));
  const std::int32_t portMin = ini.ReadInteger(kIniSection, kPortMinKey, kDefaultPortMin);
  const std::int32_t portMax = ini.ReadInteger(kIniSection, kPortMaxKey, kDefaultPortMax);
  view_.ShowCaption(CaptionText(portMin, portMax));
}

std::string TServiceManagerLogic::CaptionText(std::int32_t portMin, std::int32_t portMax) {
  return "Orvel Server Service. Ports " + std::to_string(portMin) + " \u00F7 " + std::to_string(portMax);
}

}  // namespace orvel
