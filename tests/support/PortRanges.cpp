#include "tests/support/PortRanges.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/support/LoopbackClient.h"

namespace orvel::test {
namespace {

bool RangeIsFree(std::uint16_t first, int count) {
  for (int i = 0; i < count; ++i)
    if (PortIsListening(static_cast<std::uint16_t>(first + i))) return false;
  return true;
}

std::uint16_t FirstPortOf(int block) { return static_cast<std::uint16_t>(kFirstBlockPort + block * kPortBlockSize); }

}  // namespace

std::uint16_t FindFreePortRange(int count) {
  if (count < 1 || count > kPortBlockSize)
    throw std::invalid_argument("a port range of " + std::to_string(count) + " ports does not fit a block");
  // The blocks this process holds, the longest held first: once no block is
  // left to take, a test of this process reuses the one a test before it had.
  static std::mutex mutex;
  static std::deque<int> held;
  const std::lock_guard lock(mutex);
  // Starting at a random block spreads the processes over the blocks.
  std::random_device seed;
  const int start = std::uniform_int_distribution<int>(0, kPortBlocks - 1)(seed);
  for (int step = 0; step < kPortBlocks; ++step) {
    const int block = (start + step) % kPortBlocks;
    if (std::find(held.begin(), held.end(), block) != held.end() || !HoldPortBlock(block)) continue;
    held.push_back(block);
    if (RangeIsFree(FirstPortOf(block), count)) return FirstPortOf(block);
  }
  for (std::size_t turn = 0; turn < held.size(); ++turn) {
    const int block = held.front();
    held.pop_front();
    held.push_back(block);
    if (RangeIsFree(FirstPortOf(block), count)) return FirstPortOf(block);
  }
  throw std::runtime_error("no free port range found");
}

}  // namespace orvel::test
