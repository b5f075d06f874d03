#include "platform/FilePath.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

namespace orvel::platform {

// Linux paths are bytes, and the standard library takes them as they are.
std::filesystem::path PathOf(const std::string& text) { return std::filesystem::path(text); }

std::string TextOfPath(const std::filesystem::path& path) { return path.native(); }

}  // namespace orvel::platform
