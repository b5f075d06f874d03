#include "platform/DirectoryWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace orvel::platform {

DirectoryWatch::DirectoryWatch(const std::string& directory) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  constexpr std::uint32_t kEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(fd, directory.c_str(), kEvents) < 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

DirectoryWatch::~DirectoryWatch() {
  if (Watching()) ::close(static_cast<int>(handle_));
}

// Every pending event is read, so that one call tells of them all.
bool DirectoryWatch::Changed() {
  if (!Watching()) return false;
  bool changed = false;
  alignas(inotify_event) char events[4096];
  while (::read(static_cast<int>(handle_), events, sizeof events) > 0) changed = true;
  return changed;
}

}  // namespace orvel::platform
