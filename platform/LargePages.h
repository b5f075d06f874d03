#pragma once
// Large buffers written once from end to end (a copied text of hundreds of
// megabytes): the system is asked to back them with large pages where it
// can, so that filling them costs a page fault every 2 MiB instead of every
// 4 KiB. Only advice: where the system does not take it, nothing changes.

#include <cstddef>

namespace orvel::platform {

void AdviseLargePages(void* data, std::size_t size);

}  // namespace orvel::platform
