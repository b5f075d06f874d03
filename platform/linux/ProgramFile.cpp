#include "platform/ProgramFile.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <filesystem>

namespace orvel::platform {

std::string ProgramFileName() {
  // The link names the file that was started, even when it was started
  // through a symbolic link.
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string_view PathSeparators() { return "/"; }

}  // namespace orvel::platform
