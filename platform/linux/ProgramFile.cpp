#include "platform/ProgramFile.h"

#include <filesystem>
#include <system_error>

namespace orvel::platform {

std::string ProgramFileName() {
  // The link names the file that was started, even when it was started
  // through a symbolic link.
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace orvel::platform
