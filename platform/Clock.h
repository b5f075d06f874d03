#pragma once
// A monotonic millisecond clock that can be replaced, so that idle periods of
// half an hour can be tested without waiting for them.

#include <cstdint>

namespace orvel::platform {

// Milliseconds from an arbitrary start, never going back and never wrapping.
// Implementations are safe to call from any thread.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::int64_t NowMilliseconds() const = 0;
};

// The system's steady clock.
const MonotonicClock& SystemClock();

}  // namespace orvel::platform
