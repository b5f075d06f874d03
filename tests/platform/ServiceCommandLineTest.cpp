#include "platform/ServiceCommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orvel::platform {
namespace {

using Args = std::vector<std::string>;

TEST(ServiceCommandLine, SwitchesAreFoundAnywhereWithEitherPrefixInAnyCase) {
  struct Case {
    Args args;
    TServiceCommand command;
  };
  const std::vector<Case> cases{
      {{}, TServiceCommand::Run},
      {{"-CONSOLE"}, TServiceCommand::Run},
      {{"INSTALL"}, TServiceCommand::Run},
      {{"--install"}, TServiceCommand::Run},
      {{"-installer"}, TServiceCommand::Run},
      {{"unknown", "/install"}, TServiceCommand::Install},
      {{"-Install", "-SILENT"}, TServiceCommand::Install},
      {{"/UNINSTALL", "-install"}, TServiceCommand::Install},
      {{"-silent", "/uninstall"}, TServiceCommand::Uninstall},
      {{"-INSTALL", "/help"}, TServiceCommand::Help},
      {{"--help"}, TServiceCommand::Help},
      {{"-h"}, TServiceCommand::Help},
      {{"/H"}, TServiceCommand::Help},
  };
  for (const auto& [args, command] : cases) {
    std::string line;
    for (const auto& arg : args) line += arg + " ";
    EXPECT_EQ(ServiceCommandOf(args), command) << line;
  }
}

// The messages and exit codes of a registration, with the registration
// itself replaced.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome Register(TServiceCommand command, const Args& args, const TRegistrationAction& action) {
  // The messages as the console shows them.
  std::ostringstream out, err;
  const auto report = [&](TMessageKind kind, const std::string& text) {
    if (kind == TMessageKind::Information) out << text << "\n";
    if (kind == TMessageKind::Error) err << text << "\n";
    if (kind == TMessageKind::ApplicationError) err << "Application Error: " << text << "\n";
  };
  const int code =
      RunRegistrationCommand(command, args, {"OrvelTCPServer", "Orvel Server Service", "/opt/x"}, report, action);
  return {code, out.str(), err.str()};
}

TEST(ServiceCommandLine, RegistrationReportsSuccessUnlessSilentAndFailureAlways) {
  Args passed;
  const auto succeed = [&](const TServiceRegistration&, const Args& args) {
    passed = args;
    return TRemoval::Done;
  };
  const auto running = [](const TServiceRegistration&, const Args&) { return TRemoval::WhenStopped; };
  const auto exists = [](const TServiceRegistration&, const Args&) -> TRemoval {
    throw EServiceRegistrationError(17, "File exists");
  };
  const auto missing = [](const TServiceRegistration&, const Args&) -> TRemoval {
    throw EServiceRegistrationError(2, "No such file or directory");
  };
  const auto noCode = [](const TServiceRegistration&, const Args&) -> TRemoval {
    throw EServiceRegistrationError(0, "");
  };
  const auto noBus = [](const TServiceRegistration&, const Args&) -> TRemoval {
    throw EServiceManagerError("Cannot connect to the system's service manager: No such file or directory");
  };

  auto result = Register(TServiceCommand::Install, {"-INSTALL"}, succeed);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "Service installed successfully\n");
  EXPECT_EQ(result.err, "");

  result = Register(TServiceCommand::Uninstall, {"-UNINSTALL", "/User", "-silent"}, succeed);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "");
  // The backend's own switches reach it with the rest of the arguments.
  EXPECT_EQ(passed, (Args{"-UNINSTALL", "/User", "-silent"}));

  // Removing a service that still runs is not done until it stops.
  result = Register(TServiceCommand::Uninstall, {"/UNINSTALL"}, running);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "Service \"Orvel Server Service\" is still running: it will be removed when it stops\n");

  result = Register(TServiceCommand::Install, {"-INSTALL", "-SILENT"}, exists);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Service \"Orvel Server Service\" failed to install with error: \"System Error.  Code: 17.\r\n"
            "File exists\"\n");

  result = Register(TServiceCommand::Uninstall, {"-UNINSTALL"}, missing);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err,
            "Service \"Orvel Server Service\" failed to uninstall with error: \"System Error.  Code: 2.\r\n"
            "No such file or directory\"\n");

  result = Register(TServiceCommand::Uninstall, {"-UNINSTALL"}, noCode);
  EXPECT_EQ(result.err,
            "Service \"Orvel Server Service\" failed to uninstall with error: \"A call to an OS function failed\"\n");

  result = Register(TServiceCommand::Install, {"-INSTALL", "-SILENT"}, noBus);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Application Error: Cannot connect to the system's service manager: No such file or directory\n");
}

}  // namespace
}  // namespace orvel::platform
