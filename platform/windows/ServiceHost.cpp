#include "platform/ServiceHost.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/EventLog.h"
#include "platform/ServiceCommandLine.h"
#include "platform/windows/SystemText.h"

namespace orvel::platform {
namespace {

constexpr DWORD kServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
constexpr DWORD kAcceptedControls = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;

// What the service main function and the control handler share with the
// main thread. The process hosts one service, so there is one of it.
struct THost {
  TServiceModule* Module = nullptr;
  std::string Name;
  TEventLogWriter EventLog;
  std::function<void(const std::string&)> LogHostError;
  SERVICE_STATUS_HANDLE StatusHandle = nullptr;

  std::mutex Lock;
  std::condition_variable MainEnded;
  TServiceThread* ServiceThread = nullptr;  // while the service thread exists
  bool MainStarted = false;
  bool MainDone = false;
  bool Failed = false;
};

THost* theHost = nullptr;

// Runs on a thread of the Service Control Manager's; it only queues the code
// for the service thread.
DWORD WINAPI ServiceControlHandler(DWORD control, DWORD /*eventType*/, LPVOID /*eventData*/, LPVOID context) {
  THost& host = *static_cast<THost*>(context);
  const std::lock_guard guard(host.Lock);
  if (host.ServiceThread != nullptr) host.ServiceThread->Control(control);
  return NO_ERROR;
}

void ReportStatus(const THost& host, const TServiceStatus& status) {
  SERVICE_STATUS report{};
  report.dwServiceType = kServiceType;
  report.dwCurrentState = static_cast<DWORD>(status.State);
  report.dwControlsAccepted = status.State == kServiceStartPending ? 0 : kAcceptedControls;
  // A failed start or request loop ends with its error number as the
  // service's own code, which net start and the Services console show.
  report.dwWin32ExitCode = status.ExitCode != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
  report.dwServiceSpecificExitCode = status.ExitCode;
  report.dwCheckPoint = status.CheckPoint;
  report.dwWaitHint = status.WaitHint;
  if (!SetServiceStatus(host.StatusHandle, &report)) throw std::runtime_error(SystemText(GetLastError()));
}

void RunServiceThread(THost& host) {
  TServiceStatusReporter status([&host](const TServiceStatus& report) { ReportStatus(host, report); });
  TServiceThread serviceThread(*host.Module, status,
                               [&host](const std::string& message) { host.EventLog(host.Name, message); });
  {
    const std::lock_guard guard(host.Lock);
    host.ServiceThread = &serviceThread;
  }
  serviceThread.Start(nullptr);
  serviceThread.WaitFor();
  const std::lock_guard guard(host.Lock);
  host.ServiceThread = nullptr;
  host.Failed = serviceThread.Failed();
}

// The service main function, on a thread the dispatcher starts.
void WINAPI ServiceMain(DWORD /*argc*/, LPSTR* /*argv*/) {
  THost& host = *theHost;
  {
    const std::lock_guard guard(host.Lock);
    host.MainStarted = true;
  }
  host.StatusHandle = RegisterServiceCtrlHandlerExA(host.Name.c_str(), ServiceControlHandler, &host);
  if (host.StatusHandle == nullptr) {
    host.LogHostError(SystemText(GetLastError()));
  } else {
    RunServiceThread(host);
  }
  const std::lock_guard guard(host.Lock);
  host.MainDone = true;
  host.MainEnded.notify_all();
}

}  // namespace

std::string ServiceHelpText(std::string_view programName, std::string_view serviceName) {
  const std::string name(programName);
  const std::string service(serviceName);
  return "Usage: " + name + " [switch...]\n"
         "\n"
         "Without switches the program runs as the service " + service + "; only the\n"
         "Service Control Manager can start it so (net start " + service + ").\n"
         "\n"
         "Switches start with \"-\" or \"/\", in any case:\n"
         "  /CONSOLE    record in the foreground, not as a service; Ctrl+C ends\n"
         "  /INSTALL    register the service, started automatically as LocalSystem\n"
         "  /UNINSTALL  remove the service's registration\n"
         "  /SILENT     with /INSTALL or /UNINSTALL: no message box on success\n"
         "  /HELP       this text (also --help and -h)\n"
         "\n"
         "Other arguments are ignored. Once running, the service is paused and\n"
         "continued with net pause and net continue.\n";
}

// Control requests come from the Service Control Manager, not as signals.
void PrepareServiceProcess() {}

// The dispatcher runs on a thread of its own so that the main thread keeps
// its loop; it returns once the service has stopped.
int RunAsService(TServiceModule& module, const TMainLoop& loop, const TServiceHostSettings& settings) {
  THost host;
  host.Module = &module;
  host.Name = settings.Name;
  host.EventLog = settings.EventLog ? settings.EventLog : [](const std::string& source, const std::string& message) {
    WriteEventLogError(source, message);
  };
  host.LogHostError = [&](const std::string& message) { host.EventLog(settings.ProgramName, message); };
  theHost = &host;

  DWORD dispatchError = NO_ERROR;
  std::thread dispatcher([&] {
    std::string name = settings.Name;
    SERVICE_TABLE_ENTRYA table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) dispatchError = GetLastError();
    loop.Quit();
  });
  loop.Run();
  dispatcher.join();
  {
    std::unique_lock guard(host.Lock);
    host.MainEnded.wait(guard, [&] { return !host.MainStarted || host.MainDone; });
  }
  theHost = nullptr;

  if (dispatchError != NO_ERROR) {
    const std::string message = SystemText(dispatchError);
    host.LogHostError(message);
    std::cerr << "Could not connect to the Service Control Manager: " << message << "\n"
              << "The Service Control Manager starts this program as the service " << settings.Name
              << "; run it with /CONSOLE to run it in the foreground, or /HELP for its switches.\n";
    return 1;
  }
  return host.Failed ? 1 : 0;
}

}  // namespace orvel::platform
