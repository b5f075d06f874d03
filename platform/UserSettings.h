#pragma once
// Where the user's own settings are kept: the manager keeps its windows'
// placement there, in a file named after the program.

#include <string>

namespace orvel::platform {

// The user's settings folder, without a trailing separator: on Linux
// $XDG_CONFIG_HOME or else ~/.config, on Windows the roaming application data
// folder. Throws when the system does not say.
std::string UserSettingsDirectory();

// The user's home folder, without a trailing separator: $HOME on Linux, the
// profile folder on Windows. Throws when the system does not say.
std::string UserHomeDirectory();

}  // namespace orvel::platform
