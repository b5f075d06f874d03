// The capture service program. Without switches it runs as the service
// OrvelTCPServer under the system's service manager; with CONSOLE
// ("-CONSOLE" or "/console") it runs the service in the foreground until it
// is interrupted or terminated, writing its event-log entries to standard
// error; INSTALL and UNINSTALL register and
// remove the service, HELP lists the switches.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/EventLog.h"
#include "platform/EventLoop.h"
#include "platform/ProgramFile.h"
#include "platform/ServiceCommandLine.h"
#include "platform/ServiceHost.h"
#include "service/OrvelServer.h"

namespace {

// Destroys the module on the main thread; a failure is logged under the
// program's name and gives exit code 1.
int DestroyModule(orvel::TOrvelTCPServer& module, const std::string& programName) {
  try {
    module.ServiceDestroy();
  } catch (const std::exception& e) {
    orvel::platform::WriteEventLogError(programName, e.what());
    return 1;
  }
  return 0;
}

// Create, start, run the main loop until a termination request, stop,
// destroy. A failed start ends the program with exit code 1.
int RunInForeground() {
  using orvel::platform::WriteEventLogError;
  orvel::platform::SetEventLogSink(orvel::platform::EventLogSink::StandardError);
  const std::string programFile = orvel::platform::ProgramFileName();
  const std::string programName = orvel::platform::ProgramName(programFile);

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
  std::cout << orvel::kServiceName << " listens on " << orvel::ListeningText(module.TCPServer())
            << "; press Ctrl+C to stop it" << std::endl;
  mainLoop.Run();

  int exitCode = 0;
  try {
    module.ServiceStop();
  } catch (const std::exception& e) {
    WriteEventLogError(orvel::kServiceName, orvel::ServiceFailureText("stop", e.what()));
    exitCode = 1;
  }
  return DestroyModule(module, programName) == 0 ? exitCode : 1;
}

// The module's service events as the service host calls them, on its
// service thread.
class TModuleEvents : public orvel::platform::TServiceModule {
 public:
  explicit TModuleEvents(orvel::TOrvelTCPServer& module) : module_(module) {}
  void ServiceStart() override { module_.ServiceStart(); }
  void ServiceStop() override { module_.ServiceStop(); }
  void ServicePause() override { module_.ServicePause(); }
  void ServiceContinue() override { module_.ServiceContinue(); }

 private:
  orvel::TOrvelTCPServer& module_;
};

// Create on the main thread, run as the service until it has stopped while
// the main loop runs, destroy on the main thread. The control signals are
// held back before any thread exists, so that only the host receives them.
int RunAsSystemService() {
  using orvel::platform::WriteEventLogError;
  orvel::platform::PrepareServiceProcess();
  const std::string programFile = orvel::platform::ProgramFileName();
  const std::string programName = orvel::platform::ProgramName(programFile);

  orvel::platform::EventLoop mainLoop(
      [&programName](const std::string& message) { WriteEventLogError(programName, message); });
  orvel::TServiceSettings settings;
  settings.ProgramFileName = programFile;
  orvel::TOrvelTCPServer module(mainLoop, settings);
  TModuleEvents events(module);
  int exitCode = orvel::platform::RunAsService(
      events, {[&mainLoop] { mainLoop.Run(); }, [&mainLoop] { mainLoop.Quit(); }},
      {std::string(orvel::kServiceName), programName,
       [](const std::string& source, const std::string& message) { WriteEventLogError(source, message); }});
  // After a shutdown request this is where the connections are closed.
  return DestroyModule(module, programName) == 0 ? exitCode : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using orvel::platform::TServiceCommand;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const TServiceCommand command = orvel::platform::ServiceCommandOf(args);
  if (command == TServiceCommand::Help) {
    std::cout << orvel::platform::ServiceHelpText(orvel::kServiceProgramName, orvel::kServiceName);
    return 0;
  }
  if (command == TServiceCommand::Install || command == TServiceCommand::Uninstall) {
    return orvel::platform::RunRegistrationCommand(
        command, args,
        {std::string(orvel::kServiceName), std::string(orvel::kServiceDisplayName), orvel::platform::ProgramFileName(),
         std::string(orvel::kServiceDescription)},
        orvel::platform::ShowServiceMessage);
  }
  if (orvel::platform::FindCmdLineSwitch(args, "CONSOLE")) return RunInForeground();
  return RunAsSystemService();
}
