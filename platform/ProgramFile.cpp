#include "platform/ProgramFile.h"

namespace orvel::platform {

std::string ProgramName(const std::string& path) {
  const auto separator = path.find_last_of(PathSeparators());
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string DirectoryOf(const std::string& path) {
  const auto separator = path.find_last_of(PathSeparators());
  if (separator != std::string::npos) return path.substr(0, separator + 1);
  std::string current = ".";
  current += PathSeparators().front();
  return current;
}

std::string ApplicationTitle(const std::string& path) {
  const std::string name = ProgramName(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
  const auto separator = path.find_last_of(PathSeparators());
  const auto dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator + 1);
  std::string changed = hasExtension ? path.substr(0, dot) : path;
  changed += extension;
  return changed;
}

}  // namespace orvel::platform
