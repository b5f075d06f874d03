/*
 * Counts the entries of /proc/self/task, where Linux keeps one directory per thread.
 */
#include "tests/support/ProcessThreads.h"

#include <filesystem>

namespace orvel::test {

std::size_t ThreadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace orvel::test
