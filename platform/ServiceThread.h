#pragma once
// The service thread of the host: it runs the module's start, its request
// loop and, from inside that loop, every control request, one at a time and
// in arrival order, and reports each status change.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ServiceStatus.h"

namespace orvel::platform {

class TServiceThread;

// The service events of the module the host runs. Every handler runs on the
// service thread; a handler fails by throwing. Creation and destruction of
// the module belong to the main thread and are not part of this interface.
class TServiceModule {
 public:
  virtual ~TServiceModule() = default;
  virtual void ServiceStart() = 0;
  // The request loop; by default the thread's own (ExecuteRequestLoop).
  virtual void ServiceExecute(TServiceThread& thread);
  virtual void ServiceStop() = 0;
  virtual void ServicePause() {}
  virtual void ServiceContinue() {}
  // Codes other than 1 to 5.
  virtual void ServiceCustomControl(std::uint32_t /*code*/) {}
};

// Receives the text of each error entry for the service's own source.
using TServiceErrorLog = std::function<void(const std::string& message)>;

// Owned by the host; Start, WaitFor and destruction on one thread, Control
// from any thread. The module's handlers never run at the same time.
class TServiceThread {
 public:
  TServiceThread(TServiceModule& module, TServiceStatusReporter& status, TServiceErrorLog logError,
                 std::chrono::milliseconds executeSleep = std::chrono::milliseconds(1000));
  // A thread still running is asked to shut down, then waited for.
  ~TServiceThread();
  TServiceThread(const TServiceThread&) = delete;
  TServiceThread& operator=(const TServiceThread&) = delete;

  // Reports start pending and starts the thread, which reports start pending
  // again, runs the start handler and, once it succeeded, reports running
  // and runs the request loop. When the thread has ended, stopped is
  // reported, with the failure's exit code when the start or the request
  // loop failed, and onStopped runs, still on the service thread.
  void Start(std::function<void()> onStopped);

  // Queues a control request for the service thread; ignored once the thread
  // has ended.
  void Control(std::uint32_t code);

  // Blocks until the thread has ended.
  void WaitFor();

  // True once the start or the request loop failed.
  bool Failed() const;

  // For the module's request loop: whether a stop or shutdown asked the
  // thread to end, and the handling of queued requests, either waiting for
  // requests until the thread is asked to end, or only those queued now.
  bool Terminated() const;
  void ProcessRequests(bool waitForMessage);
  // The loop a module uses unless it brings its own: handle requests until
  // asked to end, then sleep the execute sleep once.
  void ExecuteRequestLoop();

 private:
  void Execute();
  bool TakeRequest(bool waitForMessage, std::uint32_t& code);
  void HandleRequest(std::uint32_t code);
  void Report(TServiceState state, std::uint32_t exitCode = 0);
  void LogFailure(const std::string& message, std::uint32_t exitCode);
  void Terminate();

  TServiceModule& module_;
  TServiceStatusReporter& status_;
  TServiceErrorLog logError_;
  std::chrono::milliseconds executeSleep_;
  std::function<void()> onStopped_;

  mutable std::mutex lock_;
  std::condition_variable requestArrived_;
  std::deque<std::uint32_t> requests_;
  bool terminated_ = false;
  bool ended_ = false;
  std::uint32_t exitCode_ = 0;  // set once the start or the request loop failed
  std::thread thread_;
};

}  // namespace orvel::platform
