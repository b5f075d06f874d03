#pragma once
// The service program's command line: its switches, its help, and the
// registration commands with their messages and exit codes.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ServiceInstaller.h"

namespace orvel::platform {

// Whether the switch appears anywhere among args (the program's arguments,
// without its name), introduced by "/" or "-", letters in either case.
bool FindCmdLineSwitch(const std::vector<std::string>& args, std::string_view name);

enum class TServiceCommand {
  Help,       // HELP, --help or -h
  Install,    // INSTALL
  Uninstall,  // UNINSTALL without INSTALL
  Run,        // none of these: run as the service (or in the console)
};

TServiceCommand ServiceCommandOf(const std::vector<std::string>& args);

// The switches and what each does, for the program that runs as the service
// serviceName.
std::string ServiceHelpText(std::string_view programName, std::string_view serviceName);

// What carries out a registration; InstallService or UninstallService.
using TRegistrationAction = std::function<void(const TServiceRegistration&)>;

// Carries out INSTALL or UNINSTALL (USER for the user's own service manager)
// and reports on out (success, unless SILENT) or err (failure). Returns the
// program's exit code, 0 or 1.
int RunRegistrationCommand(TServiceCommand command, const std::vector<std::string>& args,
                           TServiceRegistration service, std::ostream& out, std::ostream& err,
                           const TRegistrationAction& action = nullptr);

}  // namespace orvel::platform
