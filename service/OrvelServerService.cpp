// The capture service program. With the switch CONSOLE ("-CONSOLE" or
// "/console") it runs the service in the foreground until it is interrupted
// or terminated, writing its event-log entries to standard error.

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/EventLog.h"
#include "platform/EventLoop.h"
#include "platform/ProgramFile.h"
#include "service/OrvelServer.h"

namespace {

// A switch anywhere on the command line, introduced by "/" or "-", letters
// in either case.
bool HasSwitch(int argc, char** argv, std::string_view name) {
  const auto sameLetter = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') &&
        std::equal(name.begin(), name.end(), arg.begin() + 1, sameLetter)) {
      return true;
    }
  }
  return false;
}

// Create, start, run the main loop until a termination request, stop,
// destroy. A failed start ends the program with exit code 1.
int RunInForeground() {
  using orvel::platform::WriteEventLogError;
  orvel::platform::SetEventLogSink(orvel::platform::EventLogSink::StandardError);
  const std::string programFile = orvel::platform::ProgramFileName();
  const std::string programName = programFile.substr(programFile.rfind('/') + 1);

  // Failures on the main thread (the idle timers' reactions) are entries
  // under the program's name; the loop goes on.
  orvel::platform::EventLoop mainLoop(
      [&programName](const std::string& message) { WriteEventLogError(programName, message); });
  mainLoop.QuitOnTerminationRequest();

  orvel::TServiceSettings settings;
  settings.ProgramFileName = programFile;
  orvel::TOrvelTCPServer module(mainLoop, settings);
  try {
    module.ServiceStart();
  } catch (const std::exception& e) {
    WriteEventLogError(orvel::kServiceName, orvel::ServiceFailureText("start", e.what()));
    return 1;
  }
  mainLoop.Run();

  int exitCode = 0;
  try {
    module.ServiceStop();
  } catch (const std::exception& e) {
    WriteEventLogError(orvel::kServiceName, orvel::ServiceFailureText("stop", e.what()));
    exitCode = 1;
  }
  try {
    module.ServiceDestroy();
  } catch (const std::exception& e) {
    WriteEventLogError(programName, e.what());
    exitCode = 1;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasSwitch(argc, argv, "CONSOLE")) return RunInForeground();
  std::cerr << "OrvelServerService: only -CONSOLE is supported yet: it runs the service in the foreground.\n";
  return 1;
}
