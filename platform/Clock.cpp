#include "platform/Clock.h"

#include <chrono>

namespace orvel::platform {
namespace {

class SteadyClock final : public MonotonicClock {
 public:
  std::int64_t NowMilliseconds() const override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  }
};

}  // namespace

const MonotonicClock& SystemClock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace orvel::platform
