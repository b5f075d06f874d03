/*
 * Reads the steady clock, which setting the system's time does not move.
 */
#include "manager/WaitClock.h"

namespace orvel {

std::chrono::steady_clock::time_point TSystemWaitClock::Now() { return std::chrono::steady_clock::now(); }

}  // namespace orvel
