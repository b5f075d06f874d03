#include "platform/ProgramFile.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <stdexcept>

namespace orvel::platform {

std::string ProgramFileName() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw std::runtime_error("The program file's name is not known");
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string_view PathSeparators() { return "\\/"; }

}  // namespace orvel::platform
