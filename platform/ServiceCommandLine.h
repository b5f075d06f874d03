#pragma once
// The service program's command line: its switches, its help, and the
// registration commands with their messages and exit codes.

#include <functional>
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

// The switches and what each does on this system, for the program that runs
// as the service serviceName; from the service host's backend.
std::string ServiceHelpText(std::string_view programName, std::string_view serviceName);

// What carries out a registration; InstallService or UninstallService.
using TRegistrationAction =
    std::function<TRemoval(const TServiceRegistration&, const std::vector<std::string>& args)>;

enum class TMessageKind {
  Information,       // a success
  Error,             // a registration that failed
  ApplicationError,  // a failure that ends the program (no service manager)
};
using TMessageReport = std::function<void(TMessageKind kind, const std::string& text)>;

// How this system tells the user the outcome of a registration: message
// boxes on Windows, standard output and error where there are none.
void ShowServiceMessage(TMessageKind kind, const std::string& text);

// Carries out INSTALL or UNINSTALL with the program's arguments and reports
// the outcome (success, unless SILENT; failure always). A removal of a
// service that still runs says that it is removed once the service stops. Returns the
// program's exit code, 0 or 1.
int RunRegistrationCommand(TServiceCommand command, const std::vector<std::string>& args,
                           const TServiceRegistration& service, const TMessageReport& report,
                           const TRegistrationAction& action = nullptr);

}  // namespace orvel::platform
