#include "platform/UserSettings.h"

#include <cstdlib>
#include <stdexcept>

namespace orvel::platform {

std::string UserSettingsDirectory() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') return config;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') throw std::runtime_error("The user's settings folder is not known");
  return std::string(home) + "/.config";
}

std::string UserHomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') throw std::runtime_error("The user's home folder is not known");
  return home;
}

}  // namespace orvel::platform
