#include "platform/EventLoopHooks.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/windows/SystemText.h"

namespace orvel::platform::hooks {
namespace {

// The console's handler is one per process; it reaches the watch through
// these, under the lock.
std::mutex watchMutex;
std::function<void()>* requestReceiver = nullptr;

// Runs on a thread that the system starts for each console event. Once a
// handler returns from the closing of the console, a log-off or a shutdown,
// the system ends the process, so this one waits instead: the program stops
// as on Ctrl+C and ends by itself (within the system's grace time).
BOOL WINAPI OnConsoleControl(DWORD event) {
  {
    const std::lock_guard lock(watchMutex);
    if (requestReceiver == nullptr) return FALSE;
    (*requestReceiver)();
  }
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

class TConsoleWatch final : public TTerminationWatch {
 public:
  explicit TConsoleWatch(std::function<void()> onRequest) : onRequest_(std::move(onRequest)) {
    {
      const std::lock_guard lock(watchMutex);
      requestReceiver = &onRequest_;
    }
    if (!SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
      const DWORD error = GetLastError();
      Release();
      throw std::runtime_error(SystemText(error));
    }
  }

  ~TConsoleWatch() override {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    Release();
  }

 private:
  static void Release() {
    const std::lock_guard lock(watchMutex);
    requestReceiver = nullptr;
  }

  std::function<void()> onRequest_;
};

}  // namespace

std::unique_ptr<TTerminationWatch> WatchTerminationRequests(asio::io_context& /*context*/,
                                                            std::function<void()> onRequest) {
  return std::make_unique<TConsoleWatch>(std::move(onRequest));
}

}  // namespace orvel::platform::hooks
