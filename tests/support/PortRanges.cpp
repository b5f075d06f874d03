#include "tests/support/PortRanges.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/support/LoopbackClient.h"

namespace orvel::test {
namespace {

bool RangeIsFree(std::uint16_t first, int count) {
  for (int i = 0; i < count; ++i)
    if (PortIsListening(static_cast<std::uint16_t>(first + i))) return false;
  return true;
}

std::string BlockName(const TPortBlocks& blocks, int block) { return blocks.Name + std::to_string(block); }

std::uint16_t FirstPortOf(const TPortBlocks& blocks, int block) {
  return static_cast<std::uint16_t>(blocks.FirstPort + block * blocks.Size);
}

// The blocks no test of this process had, least recently taken first.
std::vector<int> BlocksByLastTaken(const TPortBlocks& blocks, const std::deque<int>& held) {
  std::vector<std::pair<std::int64_t, int>> order;
  for (int block = 0; block < blocks.Count; ++block)
    if (std::find(held.begin(), held.end(), block) == held.end())
      order.emplace_back(PortBlockLastTaken(BlockName(blocks, block)), block);
  std::sort(order.begin(), order.end());
  std::vector<int> result;
  for (const auto& [taken, block] : order) result.push_back(block);
  return result;
}

}  // namespace

std::uint16_t FindFreePortRange(int count) {
  if (count < 1 || count > kLargePortBlocks.Size)
    throw std::invalid_argument("a port range of " + std::to_string(count) + " ports does not fit a block");
  const TPortBlocks& blocks = count <= kSmallPortBlocks.Size ? kSmallPortBlocks : kLargePortBlocks;
  // The blocks this process holds, the longest held first: once no block is
  // left to take, a test of this process reuses the one a test before it had.
  static std::mutex mutex;
  static std::deque<int> heldLarge;
  static std::deque<int> heldSmall;
  const std::lock_guard lock(mutex);
  std::deque<int>& held = &blocks == &kSmallPortBlocks ? heldSmall : heldLarge;
  for (const int block : BlocksByLastTaken(blocks, held)) {
    if (!HoldPortBlock(BlockName(blocks, block))) continue;
    held.push_back(block);
    if (RangeIsFree(FirstPortOf(blocks, block), count)) return FirstPortOf(blocks, block);
  }
  for (std::size_t turn = 0; turn < held.size(); ++turn) {
    const int block = held.front();
    held.pop_front();
    held.push_back(block);
    if (RangeIsFree(FirstPortOf(blocks, block), count)) return FirstPortOf(blocks, block);
  }
  throw std::runtime_error("no free port range found");
}

}  // namespace orvel::test
