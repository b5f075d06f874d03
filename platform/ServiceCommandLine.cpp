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

int RunRegistrationCommand(TServiceCommand command, const std::vector<std::string>& args,
                           const TServiceRegistration& service, const TMessageReport& report,
                           const TRegistrationAction& action) {
  const bool install = command == TServiceCommand::Install;
  TRemoval removal = TRemoval::Done;
  try {
    if (action) {
      removal = action(service, args);
    } else if (install) {
      InstallService(service, args);
    } else {
      removal = UninstallService(service, args);
    }
  } catch (const EServiceRegistrationError& error) {
    report(TMessageKind::Error, "Service \"" + service.DisplayName + "\" failed to " +
                                    (install ? "install" : "uninstall") + " with error: \"" + error.what() + "\"");
    return 1;
  } catch (const std::exception& error) {
    report(TMessageKind::ApplicationError, error.what());
    return 1;
  }
  if (!FindCmdLineSwitch(args, "SILENT")) {
    report(TMessageKind::Information,
           install                             ? "Service installed successfully"
           : removal == TRemoval::WhenStopped ? "Service \"" + service.DisplayName +
                                                     "\" is still running: it will be removed when it stops"
                                              : "Service uninstalled successfully");
  }
  return 0;
}

}  // namespace orvel::platform
