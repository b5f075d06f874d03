#include "platform/ServiceThread.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace orvel::platform {

namespace {

constexpr std::array<std::string_view, 5> kRequestNames{"stop", "pause", "continue", "interrogate", "shutdown"};

std::string ServiceFailed(std::string_view event, std::string_view message) {
  return "Service failed on " + std::string(event) + ": " + std::string(message);
}

std::string RequestFailed(std::uint32_t code, std::string_view message) {
  if (code >= kControlStop && code <= kControlShutdown) return ServiceFailed(kRequestNames[code - 1], message);
  return "Service failed in custom message(" + std::to_string(code) + "): " + std::string(message);
}

// The message of the exception being handled.
std::string CurrentMessage() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace

void TServiceModule::ServiceExecute(TServiceThread& thread) { thread.ExecuteRequestLoop(); }

TServiceThread::TServiceThread(TServiceModule& module, TServiceStatusReporter& status, TServiceErrorLog logError,
                               std::chrono::milliseconds executeSleep)
    : module_(module), status_(status), logError_(std::move(logError)), executeSleep_(executeSleep) {}

TServiceThread::~TServiceThread() {
  if (!thread_.joinable()) return;
  Control(kControlShutdown);
  thread_.join();
}

void TServiceThread::Start(std::function<void()> onStopped) {
  onStopped_ = std::move(onStopped);
  Report(kServiceStartPending);
  thread_ = std::thread([this] { Execute(); });
}

void TServiceThread::Control(std::uint32_t code) {
  {
    const std::lock_guard guard(lock_);
    if (ended_) return;
    requests_.push_back(code);
  }
  requestArrived_.notify_one();
}

void TServiceThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool TServiceThread::Failed() const {
  const std::lock_guard guard(lock_);
  return failed_;
}

bool TServiceThread::Terminated() const {
  const std::lock_guard guard(lock_);
  return terminated_;
}

void TServiceThread::Execute() {
  try {
    Report(kServiceStartPending);
    module_.ServiceStart();
    try {
      Report(kServiceRunning);
      module_.ServiceExecute(*this);
      ProcessRequests(false);
    } catch (...) {
      LogFailure(ServiceFailed("execute", CurrentMessage()), true);
    }
  } catch (...) {
    LogFailure(ServiceFailed("start", CurrentMessage()), true);
  }
  {
    const std::lock_guard guard(lock_);
    ended_ = true;
    requests_.clear();
  }
  Report(kServiceStopped);
  if (onStopped_) onStopped_();
}

void TServiceThread::ExecuteRequestLoop() {
  while (!Terminated()) {
    ProcessRequests(true);
    std::this_thread::sleep_for(executeSleep_);
  }
}

void TServiceThread::ProcessRequests(bool waitForMessage) {
  std::uint32_t code = 0;
  while (!(waitForMessage && Terminated()) && TakeRequest(waitForMessage, code)) HandleRequest(code);
}

bool TServiceThread::TakeRequest(bool waitForMessage, std::uint32_t& code) {
  std::unique_lock guard(lock_);
  if (waitForMessage) requestArrived_.wait(guard, [this] { return !requests_.empty(); });
  if (requests_.empty()) return false;
  code = requests_.front();
  requests_.pop_front();
  return true;
}

// A paused service thread waits here for its next request like a running
// one, which is what resuming it before each request amounts to.
void TServiceThread::HandleRequest(std::uint32_t code) {
  const TServiceState previous = status_.Current();
  try {
    switch (code) {
      case kControlStop:
        Report(kServiceStopPending);
        module_.ServiceStop();
        Terminate();
        break;
      case kControlPause:
        Report(kServicePausePending);
        module_.ServicePause();
        Report(kServicePaused);
        break;
      case kControlContinue:
        Report(kServiceContinuePending);
        module_.ServiceContinue();
        Report(kServiceRunning);
        break;
      case kControlInterrogate:
        Report(previous);
        break;
      case kControlShutdown:
        // No handler: the module's listener stays active until the program
        // ends and the module is destroyed.
        Report(kServiceStopPending);
        Terminate();
        break;
      default:
        module_.ServiceCustomControl(code);
        break;
    }
  } catch (...) {
    const std::string message = RequestFailed(code, CurrentMessage());
    if (code != kControlShutdown) Report(previous);
    LogFailure(message, false);
  }
}

void TServiceThread::Terminate() {
  const std::lock_guard guard(lock_);
  terminated_ = true;
}

// A report that fails is logged with its reason, and the service goes on.
void TServiceThread::Report(TServiceState state) {
  try {
    status_.Report(state);
  } catch (...) {
    if (logError_) logError_(CurrentMessage());
  }
}

// A failed start or request loop ends the service as failed; a failed
// request leaves it running.
void TServiceThread::LogFailure(const std::string& message, bool endsService) {
  if (endsService) {
    const std::lock_guard guard(lock_);
    failed_ = true;
  }
  if (logError_) logError_(message);
}

}  // namespace orvel::platform
