#include "platform/LargePages.h"

namespace orvel::platform {

// Windows gives large pages only to VirtualAlloc of a process holding the
// lock-pages privilege: memory already allocated takes no advice.
void AdviseLargePages(void* /*data*/, std::size_t /*size*/) {}

}  // namespace orvel::platform
