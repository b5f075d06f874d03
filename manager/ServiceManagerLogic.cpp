#include "manager/ServiceManagerLogic.h"

#include <optional>
#include <string_view>

#include "platform/IniFile.h"

namespace orvel {

// A wait under way: the handle it queries through, the last status obtained
// and what ends it. Until the service has left NotTakenUp, that state counts
// as pending.
struct TServiceManagerLogic::TWait {
  Request Kind;
  std::unique_ptr<platform::ServiceHandle> Service;
  int Goal;
  int LastState = -1;
  platform::TServiceStatus Status;
  bool Queried = false;  // false when no status could be read after the request
  std::optional<platform::TServiceState> NotTakenUp;
  bool TakenUp = true;
  std::chrono::steady_clock::time_point Deadline;

  bool GoesOn() const { return LastState != Goal && (platform::IsPending(LastState) || !TakenUp); }
};

TServiceManagerLogic::TServiceManagerLogic(IServiceManagerView& view, platform::ServiceControl& services,
                                           TWaitClock& clock, std::string programDirectory)
    : view_(view), services_(services), clock_(clock), programDirectory_(std::move(programDirectory)) {}

void TServiceManagerLogic::FormCreate() { UpdateCaption(); }

// While a start or stop is waited for, neither button takes another click; a
// poll that finds the wait's goal reached ends the wait at once instead of at
// the end of the service's wait hint.
void TServiceManagerLogic::OnGetServiceState() {
  const int state = QueryServiceState("", std::string(kServiceName));
  if (wait_ && state == wait_->Goal) WaitStep();
  TServiceStateLook look = ServiceStateLookOf(state);
  if (wait_) look.StartEnabled = look.StopEnabled = false;
  view_.ShowServiceState(look);
}

void TServiceManagerLogic::StartClick() { StartServiceAndWait("", std::string(kServiceName)); }

void TServiceManagerLogic::StopClick() { StopServiceAndWait("", std::string(kServiceName)); }

void TServiceManagerLogic::LogsClick() { view_.ShowLogViewer(FileMaskOf(kEventLogExtension)); }

void TServiceManagerLogic::PrintoutsClick() { view_.ShowLogViewer(FileMaskOf(kPrintoutExtension)); }

int TServiceManagerLogic::QueryServiceState(const std::string& machineName, const std::string& serviceName) {
  const auto service = services_.OpenService(machineName, serviceName, platform::ServiceAccess::Query);
  if (!service) return -1;
  const std::optional<platform::TServiceStatus> status = service->QueryStatus();
  return status ? status->State : -1;
}

void TServiceManagerLogic::StartServiceAndWait(const std::string& machineName, const std::string& serviceName) {
  RequestAndWait(machineName, serviceName, Request::Start);
}

void TServiceManagerLogic::StopServiceAndWait(const std::string& machineName, const std::string& serviceName) {
  RequestAndWait(machineName, serviceName, Request::Stop);
}

namespace {

std::string RequestName(bool start) { return start ? "Start" : "Stop"; }

std::string StateText(int state) {
  const std::string_view name = platform::ServiceStateName(state);
  return name.empty() ? std::string("unknown") : std::string(name);
}

}  // namespace

TServiceManagerLogic::~TServiceManagerLogic() = default;

// A refused request ends at once and says so in the status bar; the next poll
// shows the real state.
void TServiceManagerLogic::RequestAndWait(const std::string& machineName, const std::string& serviceName,
                                          Request request) {
  if (wait_) return;
  const bool start = request == Request::Start;
  view_.ShowStatusText("");
  auto wait = std::make_unique<TWait>();
  wait->Kind = request;
  wait->Goal = start ? platform::kServiceRunning : platform::kServiceStopped;
  wait->Service = services_.OpenService(machineName, serviceName,
                                        start ? platform::ServiceAccess::Start : platform::ServiceAccess::Stop);
  if (!wait->Service) {
    view_.ShowStatusText(RequestName(start) + " failed: the service " + serviceName +
                         " cannot be opened (not installed, or no right to control it)");
    return;
  }
  bool accepted = false;
  if (start) {
    accepted = wait->Service->Start();
  } else {
    std::optional<platform::TServiceStatus> handedBack;
    accepted = wait->Service->Stop(handedBack);
    if (handedBack) wait->LastState = handedBack->State;
  }
  if (!accepted) {
    if (wait->LastState != wait->Goal)
      view_.ShowStatusText(RequestName(start) + " refused by the service manager" +
                           (wait->LastState > 0 ? "; the service is " + StateText(wait->LastState) : ""));
    return;
  }
  // A stop is delivered before the service takes it up, so the service may
  // still report running at first.
  if (!start) wait->NotTakenUp = platform::kServiceRunning;
  const std::optional<platform::TServiceStatus> status = wait->Service->QueryStatus();
  if (!status) {
    EndWait(*wait, false);
    return;
  }
  wait->Status = *status;
  wait->Queried = true;
  wait->LastState = status->State;
  wait->TakenUp = wait->LastState != wait->NotTakenUp;
  wait->Deadline = clock_.Now() + kServiceWaitLimit;
  WaitUntil(std::move(wait));
}

// Each step waits the whole wait hint of the last status before it queries.
void TServiceManagerLogic::WaitUntil(std::unique_ptr<TWait> wait) {
  if (!wait->GoesOn()) {
    EndWait(*wait, false);
    return;
  }
  const std::uint32_t waitHint = wait->Status.WaitHint;
  wait_ = std::move(wait);
  view_.ScheduleWaitStep(std::chrono::milliseconds(waitHint));
}

void TServiceManagerLogic::WaitStep() {
  if (!wait_) return;
  std::unique_ptr<TWait> wait = std::move(wait_);
  const std::uint32_t checkPoint = wait->Status.CheckPoint;
  const std::optional<platform::TServiceStatus> next = wait->Service->QueryStatus();
  if (!next) {
    wait->Queried = false;
    EndWait(*wait, false);
    return;
  }
  wait->Status = *next;
  wait->LastState = next->State;
  wait->TakenUp = wait->TakenUp || wait->LastState != wait->NotTakenUp;
  const bool timedOut = clock_.Now() >= wait->Deadline;
  if (next->CheckPoint < checkPoint || timedOut) {
    EndWait(*wait, timedOut && wait->GoesOn());
    return;
  }
  WaitUntil(std::move(wait));
}

// Reached: a start reads the caption again. Not reached: the status bar says
// what the system reports.
void TServiceManagerLogic::EndWait(const TWait& wait, bool timedOut) {
  const bool start = wait.Kind == Request::Start;
  if (wait.LastState == wait.Goal) {
    if (start) UpdateCaption();
    return;
  }
  std::string text = RequestName(start);
  if (!wait.Queried) {
    text += " failed: the service's state cannot be read";
  } else if (timedOut) {
    text += " not finished after " + std::to_string(kServiceWaitLimit.count()) + " s: the service is " +
            StateText(wait.LastState);
  } else {
    text += " failed: the service is " + StateText(wait.LastState);
    if (wait.Status.ExitCode != 0) text += ", exit code " + std::to_string(wait.Status.ExitCode);
    const std::string reason = wait.Service->FailureText();
    if (!reason.empty()) text += ": " + reason;
  }
  view_.ShowStatusText(text);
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
