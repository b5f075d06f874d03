#include "platform/StandardOutput.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <algorithm>

#include "platform/Files.h"

namespace orvel::platform {

// WriteFile on the handle itself: the C runtime's text mode would turn
// every LF into CR LF.
void WriteStandardOutput(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(output, bytes.data(), chunk, &written, nullptr)) throw FileError(static_cast<int>(GetLastError()));
    bytes.remove_prefix(written);
  }
}

}  // namespace orvel::platform
