#pragma once
// The main thread's event loop: posted work and periodic timers run on the
// thread that runs the loop, one at a time.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orvel::platform {

class EventLoop {
 public:
  // onFailure receives the message of a failure that escaped posted work or
  // a timer tick; the loop then goes on. Without it the failure is dropped.
  explicit EventLoop(std::function<void(const std::string&)> onFailure = {});
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until Quit; a Quit that came before Run ends it at once.
  void Run();
  // Runs for at most the given time, or until Quit.
  void RunFor(std::chrono::milliseconds duration);
  // Ends Run; callable from any thread.
  void Quit();
  // Runs work on the loop's thread; callable from any thread.
  void Post(std::function<void()> work);
  // Lets the system's termination requests (interrupt, terminate, the
  // closing of the console) end Run. Call on the main thread before any
  // other thread exists: on Linux the signals are then held back in every
  // thread and read as loop events, so one that arrives early waits for the
  // loop instead of being lost, and nothing runs inside a signal handler.
  void QuitOnTerminationRequest();

  struct Impl;
  Impl& Internals() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A timer that calls onTick on the loop's thread every interval while it is
// enabled. SetEnabled may be called from any thread. Destroy it on the loop's
// thread or while the loop does not run, so that no tick is under way.
class PeriodicTimer {
 public:
  PeriodicTimer(EventLoop& loop, std::chrono::milliseconds interval, std::function<void()> onTick);
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Enabling a disabled timer starts a full interval from now; enabling an
  // enabled one or disabling a disabled one changes nothing.
  void SetEnabled(bool enabled);
  bool Enabled() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace orvel::platform
