#include "platform/EventLoop.h"

#include <exception>
#include <mutex>
#include <utility>

#include <asio.hpp>

#include "platform/EventLoopHooks.h"

namespace orvel::platform {

struct EventLoop::Impl {
  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  std::function<void(const std::string&)> onFailure;
  std::unique_ptr<hooks::TTerminationWatch> terminationWatch;

  // Runs one piece of loop work; a failure is reported and the loop goes on.
  template <typename Task>
  void Guarded(Task&& task) {
    try {
      task();
    } catch (const std::exception& e) {
      if (onFailure) onFailure(e.what());
    }
  }
};

EventLoop::EventLoop(std::function<void(const std::string&)> onFailure) : impl_(std::make_unique<Impl>()) {
  impl_->onFailure = std::move(onFailure);
}

EventLoop::~EventLoop() = default;

void EventLoop::Run() {
  impl_->context.run();
  impl_->context.restart();
}

void EventLoop::RunFor(std::chrono::milliseconds duration) {
  impl_->context.run_for(duration);
  impl_->context.restart();
}

void EventLoop::Quit() {
  asio::post(impl_->context, [impl = impl_.get()] { impl->context.stop(); });
}

void EventLoop::Post(std::function<void()> work) {
  asio::post(impl_->context, [impl = impl_.get(), work = std::move(work)] { impl->Guarded(work); });
}

void EventLoop::QuitOnTerminationRequest() {
  if (impl_->terminationWatch) return;
  impl_->terminationWatch = hooks::WatchTerminationRequests(
      impl_->context, [impl = impl_.get()] { asio::post(impl->context, [impl] { impl->context.stop(); }); });
}

// The asio timer is touched only on the loop's thread. Enabling records the
// start of the period and arms a wait only when none is pending; a pending
// wait that finds the period moved on waits again for the new end, so
// restarting an enabled timer costs no loop work.
struct PeriodicTimer::State : std::enable_shared_from_this<PeriodicTimer::State> {
  State(EventLoop::Impl& owner, std::chrono::milliseconds period, std::function<void()> tick)
      : loop(owner), timer(owner.context), interval(period), onTick(std::move(tick)) {}

  void Arm() {
    const std::lock_guard lock(mutex);
    ArmLocked();
  }

  void ArmLocked() {
    if (!enabled) {
      waitPending = false;
      return;
    }
    timer.expires_at(periodStart + interval);
    timer.async_wait([self = shared_from_this()](const std::error_code&) { self->OnWait(); });
  }

  void OnWait() {
    {
      const std::lock_guard lock(mutex);
      if (!enabled || std::chrono::steady_clock::now() < periodStart + interval) {
        ArmLocked();
        return;
      }
      // The next period runs from this tick: a loop that was held up does
      // not owe the missed ticks.
      periodStart = std::chrono::steady_clock::now();
    }
    loop.Guarded(onTick);
    Arm();
  }

  EventLoop::Impl& loop;
  asio::steady_timer timer;
  const std::chrono::milliseconds interval;
  std::function<void()> onTick;
  mutable std::mutex mutex;
  bool enabled = false;
  bool waitPending = false;
  std::chrono::steady_clock::time_point periodStart;
};

PeriodicTimer::PeriodicTimer(EventLoop& loop, std::chrono::milliseconds interval, std::function<void()> onTick)
    : state_(std::make_shared<State>(loop.Internals(), interval, std::move(onTick))) {}

PeriodicTimer::~PeriodicTimer() {
  const std::lock_guard lock(state_->mutex);
  state_->enabled = false;
  state_->onTick = [] {};
}

void PeriodicTimer::SetEnabled(bool enabled) {
  const std::lock_guard lock(state_->mutex);
  if (enabled == state_->enabled) return;
  state_->enabled = enabled;
  if (!enabled) return;
  state_->periodStart = std::chrono::steady_clock::now();
  if (state_->waitPending) return;
  state_->waitPending = true;
  asio::post(state_->loop.context, [state = state_] { state->Arm(); });
}

bool PeriodicTimer::Enabled() const {
  const std::lock_guard lock(state_->mutex);
  return state_->enabled;
}

}  // namespace orvel::platform
