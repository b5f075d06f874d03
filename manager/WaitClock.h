#pragma once
// The time source of the start and stop waits' limit, replaceable in tests.

#include <chrono>

namespace orvel {

class TWaitClock {
 public:
  virtual ~TWaitClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
};

class TSystemWaitClock final : public TWaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override;
};

}  // namespace orvel
