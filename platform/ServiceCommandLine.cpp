#include "platform/ServiceCommandLine.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace orvel::platform {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool FindCmdLineSwitch(const std::vector<std::string>& args, std::string_view name) {
  return std::any_of(args.begin(), args.end(), [name](const std::string& arg) {
    return arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') && EqualIgnoringCase(std::string_view(arg).substr(1), name);
  });
}

TServiceCommand ServiceCommandOf(const std::vector<std::string>& args) {
  const bool longHelp = std::find(args.begin(), args.end(), "--help") != args.end();
  if (longHelp || FindCmdLineSwitch(args, "HELP") || FindCmdLineSwitch(args, "h")) return TServiceCommand::Help;
  if (FindCmdLineSwitch(args, "INSTALL")) return TServiceCommand::Install;
  if (FindCmdLineSwitch(args, "UNINSTALL")) return TServiceCommand::Uninstall;
  return TServiceCommand::Run;
}

std::string ServiceHelpText(std::string_view programName, std::string_view serviceName) {
  const std::string name(programName);
  const std::string service(serviceName);
  return "Usage: " + name + " [switch...]\n"
         "\n"
         "Without switches the program runs as the service " + service + "; only the\n"
         "service manager (systemd) can start it so.\n"
         "\n"
         "Switches start with \"-\" or \"/\", in any case:\n"
         "  -CONSOLE    record in the foreground, not as a service; Ctrl+C ends\n"
         "  -INSTALL    register the service with systemd, enable it to start at boot\n"
         "  -UNINSTALL  disable the service and remove its registration\n"
         "  -USER       with -INSTALL or -UNINSTALL: the calling user's own service\n"
         "              manager (systemctl --user) instead of the system's\n"
         "  -SILENT     with -INSTALL or -UNINSTALL: no message on success\n"
         "  -HELP       this text (also --help and -h)\n"
         "\n"
         "Other arguments are ignored. Once running, the service is paused with\n"
         "SIGUSR1 and continued with SIGUSR2 (systemctl kill -s SIGUSR1 " + service + ").\n";
}

int RunRegistrationCommand(TServiceCommand command, const std::vector<std::string>& args,
                           TServiceRegistration service, std::ostream& out, std::ostream& err,
                           const TRegistrationAction& action) {
  const bool install = command == TServiceCommand::Install;
  service.UserManager = FindCmdLineSwitch(args, "USER");
  try {
    if (action) {
      action(service);
    } else if (install) {
      InstallService(service);
    } else {
      UninstallService(service);
    }
  } catch (const EServiceRegistrationError& error) {
    err << "Service \"" << service.DisplayName << "\" failed to " << (install ? "install" : "uninstall")
        << " with error: \"" << error.what() << "\"\n";
    return 1;
  } catch (const std::exception& error) {
    err << "Application Error: " << error.what() << "\n";
    return 1;
  }
  if (!FindCmdLineSwitch(args, "SILENT")) {
    out << (install ? "Service installed successfully" : "Service uninstalled successfully") << "\n";
  }
  return 0;
}

}  // namespace orvel::platform
