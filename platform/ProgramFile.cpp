#include "platform/ProgramFile.h"

namespace orvel::platform {

std::string ProgramName(const std::string& path) {
  const auto separator = path.find_last_of(PathSeparators());
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string DirectoryOf(const std::string& path) {
  const auto separator = path.find_last_of(PathSeparators());
  return separator == std::string::npos ? "." + std::string(1, PathSeparators().front())
                                        : path.substr(0, separator + 1);
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
  const auto separator = path.find_last_of(PathSeparators());
  const auto dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator + 1);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace orvel::platform
