#include "manager/ServiceManagerLogic.h"

#include <optional>

#include "platform/IniFile.h"

namespace orvel {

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
  const std::optional<platform::TServiceStatus> status = service->QueryStatus();
  return status ? status->State : -1;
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
    std::optional<platform::TServiceStatus> handedBack;
    accepted = service->Stop(handedBack);
    if (handedBack) lastState = handedBack->State;
  }
  if (accepted) {
    // A stop is delivered before the service takes it up, so the service may
    // still report running at first.
    const std::optional<platform::TServiceState> notTakenUp =
        request == Request::Stop ? std::optional(platform::kServiceRunning) : std::nullopt;
    if (const std::optional<platform::TServiceStatus> status = service->QueryStatus())
      lastState = WaitForState(*service, *status, goal, notTakenUp);
  }
  return lastState == goal;
}

// Waits while the service makes progress towards goal and returns the last
// state obtained. The wait sleeps the whole wait hint of each status and ends
// when the goal is reached, a query fails, the check-point falls, the
// service settles in a state that is neither the goal nor pending, or the
// time limit has passed. Until the service has left notTakenUp, that state
// counts as pending.
int TServiceManagerLogic::WaitForState(platform::ServiceHandle& service, platform::TServiceStatus status, int goal,
                                       std::optional<platform::TServiceState> notTakenUp) {
  const auto deadline = clock_.Now() + kServiceWaitLimit;
  int lastState = status.State;
  bool takenUp = lastState != notTakenUp;
  while (lastState != goal && (platform::IsPending(lastState) || !takenUp)) {
    const std::uint32_t checkPoint = status.CheckPoint;
    clock_.Sleep(std::chrono::milliseconds(status.WaitHint));
    const std::optional<platform::TServiceStatus> next = service.QueryStatus();
    if (!next) break;
    status = *next;
    lastState = status.State;
    takenUp = takenUp || lastState != notTakenUp;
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
