// Prints the systemd unit of the service for the program at the given full
// path, as -INSTALL registers it with the system's manager (with --user, with
// the user's own manager).
//
//   orvel_systemd_unit [--user] PROGRAM_PATH

#include <iostream>
#include <string>

#include "platform/linux/SystemdUnitFile.h"

int main(int argc, char** argv) {
  const bool userManager = argc == 3 && std::string(argv[1]) == "--user";
  if ((argc != 2 && !userManager) || argv[argc - 1][0] != '/') {
    std::cerr << "usage: orvel_systemd_unit [--user] PROGRAM_PATH (a full path)\n";
    return 2;
  }
  try {
    std::cout << orvel::platform::SystemdUnitText(
        {"OrvelTCPServer", "Orvel Server Service", argv[argc - 1]}, userManager);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
