#pragma once
// The time source of the start and stop waits, replaceable in tests.

#include <chrono>

namespace orvel {

class TWaitClock {
 public:
  virtual ~TWaitClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Blocks the calling thread.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

class TSystemWaitClock final : public TWaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override;
  void Sleep(std::chrono::milliseconds duration) override;
};

}  // namespace orvel
