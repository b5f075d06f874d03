#pragma once
// The systemd unit that runs the service. One text serves both the
// registration the program writes itself and the unit the Debian package
// ships, so the two always run the service the same way.

#include <string>

#include "platform/ServiceInstaller.h"

namespace orvel::platform {

// The unit for the service's program: run as root from its own directory,
// which is the only place it may write, with only what it needs to listen
// on TCP ports (also below 1024), report its status and log to the journal;
// the files it creates are readable by the directory's group alone.
// The unit for a user's own manager keeps the sandbox that works without
// privileges.
// A program path with control characters fails with the system's "invalid
// argument" error.
std::string SystemdUnitText(const TServiceRegistration& service, bool userManager);

}  // namespace orvel::platform
