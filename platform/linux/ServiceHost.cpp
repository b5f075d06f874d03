#include "platform/ServiceHost.h"

#if !defined(__linux__)
#error "This is the Linux service host"
#endif

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/EventLog.h"
#include "platform/ServiceCommandLine.h"
#include "platform/linux/SystemText.h"
#include "platform/linux/SystemdBus.h"

namespace orvel::platform {

namespace {

// systemd stops a unit with SIGTERM; the other three are this service's
// pause, continue and interrogate. SIGHUP is among them so that a hang-up
// never ends the service.
constexpr std::array kControlSignals{SIGTERM, SIGUSR1, SIGUSR2, SIGHUP};

// How long asking the service manager whether it is stopping may take.
constexpr std::uint64_t kManagerQueryTimeoutUsec = 2'000'000;

sigset_t ControlSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kControlSignals) sigaddset(&set, signal);
  return set;
}

// One status report as systemd reads it: the state's text for the manager
// program, readiness and stopping for systemd itself, and more time while a
// state is pending.
void NotifyServiceManager(const TServiceStatus& status) {
  std::string message = "STATUS=" + FormatServiceStatusText(status) + "\n";
  if (status.State == kServiceRunning) message += "READY=1\n";
  if (status.State == kServiceStopPending) message += "STOPPING=1\n";
  if (IsPending(status.State)) {
    message += "EXTEND_TIMEOUT_USEC=" + std::to_string(std::uint64_t{status.WaitHint} * 1000) + "\n";
  }
  const int result = sd_notify(0, message.c_str());
  if (result < 0) throw std::runtime_error(SystemText(-result));
}

// Whether the service manager that runs this service is itself stopping (a
// system shutdown, or the end of the user's manager). Unknown counts as no.
bool ManagerIsStopping() {
  // A user manager tells the processes it starts its process id.
  const bool userManager = std::getenv("MANAGERPID") != nullptr;
  int unreachable = 0;
  const TSdBus bus = OpenServiceManagerBus(userManager, unreachable);
  if (!bus) return false;
  sd_bus_set_method_call_timeout(bus.get(), kManagerQueryTimeoutUsec);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  char* state = nullptr;
  const int result = sd_bus_get_property_string(bus.get(), "org.freedesktop.systemd1",
                                                "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                                "SystemState", &error, &state);
  sd_bus_error_free(&error);
  const bool stopping = result >= 0 && std::strcmp(state, "stopping") == 0;
  std::free(state);
  return stopping;
}

std::uint32_t ControlCodeFor(int signal) {
  switch (signal) {
    case SIGTERM:
      return ManagerIsStopping() ? kControlShutdown : kControlStop;
    case SIGUSR1:
      return kControlPause;
    case SIGUSR2:
      return kControlContinue;
    default:
      return kControlInterrogate;
  }
}

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {
    if (fd_ < 0) throw std::runtime_error(SystemText(errno));
  }
  ~TFileDescriptor() { close(fd_); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The dispatcher thread: receives the control signals and queues their codes
// on the service thread. Created and destroyed by the main thread.
class TSignalDispatcher {
 public:
  TSignalDispatcher(TServiceThread& serviceThread, std::function<void(const std::string&)> logError)
      : serviceThread_(serviceThread),
        logError_(std::move(logError)),
        signals_(CreateSignalFd()),
        wake_(eventfd(0, EFD_CLOEXEC)),
        thread_([this] { Run(); }) {}

  ~TSignalDispatcher() {
    const std::uint64_t one = 1;
    if (write(wake_.Get(), &one, sizeof one) < 0) logError_(SystemText(errno));
    thread_.join();
  }
  TSignalDispatcher(const TSignalDispatcher&) = delete;
  TSignalDispatcher& operator=(const TSignalDispatcher&) = delete;

 private:
  static int CreateSignalFd() {
    const sigset_t set = ControlSignalSet();
    return signalfd(-1, &set, SFD_CLOEXEC);
  }

  void Run() {
    try {
      while (WaitForSignal()) serviceThread_.Control(ControlCodeFor(ReadSignal()));
    } catch (const std::exception& error) {
      logError_(error.what());
    }
  }

  // False once the dispatcher is asked to end.
  bool WaitForSignal() {
    std::array<pollfd, 2> fds{pollfd{signals_.Get(), POLLIN, 0}, pollfd{wake_.Get(), POLLIN, 0}};
    while (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno != EINTR) throw std::runtime_error(SystemText(errno));
    }
    return (fds[1].revents & POLLIN) == 0;
  }

  int ReadSignal() {
    signalfd_siginfo info{};
    if (read(signals_.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
      throw std::runtime_error(SystemText(errno));
    }
    return static_cast<int>(info.ssi_signo);
  }

  TServiceThread& serviceThread_;
  std::function<void(const std::string&)> logError_;
  TFileDescriptor signals_;
  TFileDescriptor wake_;
  std::thread thread_;
};

bool StartedByServiceManager() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  return socket != nullptr && *socket != '\0';
}

}  // namespace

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

void PrepareServiceProcess() {
  const sigset_t set = ControlSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int RunAsService(TServiceModule& module, const TMainLoop& loop, const TServiceHostSettings& settings) {
  const TEventLogWriter eventLog =
      settings.EventLog ? settings.EventLog : [](const std::string& source, const std::string& message) {
        WriteEventLogError(source, message);
      };
  const auto logHostError = [&](const std::string& message) { eventLog(settings.ProgramName, message); };
  if (!StartedByServiceManager()) {
    const std::string message = "Could not connect to the service manager: " + SystemText(ENOTCONN);
    logHostError(message);
    std::cerr << message << "\nThe service manager starts this program as the service " << settings.Name
              << "; run it with -CONSOLE to run it in the foreground, or -HELP for its switches.\n";
    return 1;
  }
  PrepareServiceProcess();
  TServiceStatusReporter status(NotifyServiceManager);
  TServiceThread serviceThread(module, status, [&](const std::string& message) { eventLog(settings.Name, message); });
  try {
    const TSignalDispatcher dispatcher(serviceThread, logHostError);
    serviceThread.Start(loop.Quit);
    loop.Run();
    serviceThread.WaitFor();
  } catch (const std::exception& error) {
    logHostError(error.what());
    return 1;
  }
  return serviceThread.Failed() ? 1 : 0;
}

}  // namespace orvel::platform
