#include "platform/StandardOutput.h"

#ifdef _WIN32
#error "This backend is for Linux"
#endif

#include <cerrno>
#include <unistd.h>

#include "platform/Files.h"

namespace orvel::platform {

void WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace orvel::platform
