#include "platform/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace orvel::platform {

// The whole 2 MiB pages inside the buffer. A kernel without transparent
// huge pages refuses the advice; the buffer then works as it would have.
void AdviseLargePages(void* data, std::size_t size) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (begin + size) & ~(kLargePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace orvel::platform
