#include "manager/WaitClock.h"

#include <thread>

namespace orvel {

std::chrono::steady_clock::time_point TSystemWaitClock::Now() { return std::chrono::steady_clock::now(); }

void TSystemWaitClock::Sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

}  // namespace orvel
