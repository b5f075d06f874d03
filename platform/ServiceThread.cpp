#include "platform/ServiceThread.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/ErrorNumber.h"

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

// The exit code of the exception being handled: the system's error number
// that it carries, or 1.
std::uint32_t CurrentExitCode() {
  int code = 1;
  try {
    throw;
  } catch (const NumberedError& error) {
    code = error.Code;
  } catch (const std::system_error& error) {
    code = error.code().value();
  } catch (...) {
  }
  return code > 0 ? static_cast<std::uint32_t>(code) : 1;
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
  return exitCode_ != 0;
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
      LogFailure(ServiceFailed("execute", CurrentMessage()), CurrentExitCode());
    }
  } catch (...) {
    LogFailure(ServiceFailed("start", CurrentMessage()), CurrentExitCode());
  }
  std::uint32_t exitCode = 0;
  {
    const std::lock_guard guard(lock_);
    ended_ = true;
    requests_.clear();
    exitCode = exitCode_;
  }
  Report(kServiceStopped, exitCode);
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
    LogFailure(message, 0);
  }
}

void TServiceThread::Terminate() {
  const std::lock_guard guard(lock_);
  terminated_ = true;
}

// A report that fails is logged with its reason, and the service goes on.
void TServiceThread::Report(TServiceState state, std::uint32_t exitCode) {
  try {
    status_.Report(state, exitCode);
  } catch (...) {
    if (logError_) logError_(CurrentMessage());
  }
}

// A failed start or request loop ends the service as failed, with its exit
// code; a failed request (exit code 0) leaves it running.
void TServiceThread::LogFailure(const std::string& message, std::uint32_t exitCode) {
  if (exitCode != 0) {
    const std::lock_guard guard(lock_);
    exitCode_ = exitCode;
  }
  if (logError_) logError_(message);
}

}  // namespace orvel::platform
