// Looks at the running service from another process, for the system tests
// under Wine: opens its files, sends it control codes through the Service
// Control Manager, and times its start. Prints what it found on standard
// output, a failed system call as "error N" with the system's error code;
// exit code 2 for a wrong command line.
//
//   ServiceProbe open FILE read|write
//       "opened" or "error N"; read asks for reading and lets others read
//       and write, write asks for writing and lets others read and write
//   ServiceProbe control SERVICE pause|continue
//       sends the control code, waits up to 20 s for the state it leads to
//       and prints the state then as sc does (RUNNING, PAUSED, ...), or
//       "error N"
//   ServiceProbe start-timed SERVICE
//       starts the service and prints start_call_ms (until StartService
//       returned: the service's process runs), running_ms (until RUNNING),
//       threads (the service process's threads then) and threads_after_1s;
//       or the state it ended in
//   ServiceProbe hold FILE SECONDS
//       holds the file sharing nothing, prints "held" and ends after
//       SECONDS; or "error N"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TSystemError : std::runtime_error {
  explicit TSystemError(DWORD code) : std::runtime_error("error " + std::to_string(code)) {}
};

struct TServiceHandleCloser {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using TServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TServiceHandleCloser>;

TServiceHandle OpenServiceFor(const std::string& name, DWORD access) {
  const TServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) throw TSystemError(GetLastError());
  TServiceHandle service(OpenServiceA(manager.get(), name.c_str(), access));
  if (!service) throw TSystemError(GetLastError());
  return service;
}

SERVICE_STATUS_PROCESS QueryStatus(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                            &needed)) {
    throw TSystemError(GetLastError());
  }
  return status;
}

std::string StateName(DWORD state) {
  static const char* const names[] = {"",        "STOPPED",          "START_PENDING", "STOP_PENDING",
                                      "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  return state < std::size(names) ? names[state] : std::to_string(state);
}

bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING ||
         state == SERVICE_PAUSE_PENDING;
}

// Waits up to 20 s for a state that settles: one that is not pending, or
// with done given, one that done accepts.
DWORD SettledState(SC_HANDLE service, bool (*done)(DWORD) = nullptr) {
  const auto settled = [done](DWORD state) { return done != nullptr ? done(state) : !IsPending(state); };
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  DWORD state = QueryStatus(service).dwCurrentState;
  while (!settled(state) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = QueryStatus(service).dwCurrentState;
  }
  return state;
}

int OpenFile(const std::string& path, const std::string& mode) {
  const DWORD access = mode == "write" ? GENERIC_WRITE : GENERIC_READ;
  const HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw TSystemError(GetLastError());
  CloseHandle(file);
  std::cout << "opened\n";
  return 0;
}

// Holds the file for the given seconds as a program would that shares
// nothing.
int HoldFile(const std::string& path, const std::string& seconds) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw TSystemError(GetLastError());
  std::cout << "held" << std::endl;
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(seconds)));
  CloseHandle(file);
  return 0;
}

// The service handles a control code on its own thread, some time after
// ControlService has handed it over: until then the state is unchanged, so
// the wait is for the state the request leads to (or a stop).
int Control(const std::string& name, const std::string& request) {
  const bool pause = request == "pause";
  const TServiceHandle service = OpenServiceFor(name, SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  if (!ControlService(service.get(), pause ? SERVICE_CONTROL_PAUSE : SERVICE_CONTROL_CONTINUE, &status)) {
    throw TSystemError(GetLastError());
  }
  const auto paused = [](DWORD state) { return state == SERVICE_PAUSED || state == SERVICE_STOPPED; };
  const auto running = [](DWORD state) { return state == SERVICE_RUNNING || state == SERVICE_STOPPED; };
  std::cout << StateName(SettledState(service.get(), pause ? +paused : +running)) << "\n";
  return 0;
}

std::size_t ThreadCount(DWORD processId) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) throw TSystemError(GetLastError());
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  std::size_t count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == processId) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int StartTimed(const std::string& name) {
  const TServiceHandle service = OpenServiceFor(name, SERVICE_START | SERVICE_QUERY_STATUS);
  const auto start = Clock::now();
  if (!StartServiceA(service.get(), 0, nullptr)) throw TSystemError(GetLastError());
  const double startCallMs = MillisecondsSince(start);
  const DWORD state = SettledState(service.get());
  const double runningMs = MillisecondsSince(start);
  if (state != SERVICE_RUNNING) {
    std::cout << "state=" << StateName(state) << "\n";
    return 0;
  }
  const DWORD processId = QueryStatus(service.get()).dwProcessId;
  std::cout << "start_call_ms=" << startCallMs << "\nrunning_ms=" << runningMs
            << "\nthreads=" << ThreadCount(processId) << "\n";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::cout << "threads_after_1s=" << ThreadCount(processId) << "\n";
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[0] == "open") return OpenFile(args[1], args[2]);
  if (args.size() == 3 && args[0] == "control") return Control(args[1], args[2]);
  if (args.size() == 2 && args[0] == "start-timed") return StartTimed(args[1]);
  if (args.size() == 3 && args[0] == "hold") return HoldFile(args[1], args[2]);
  std::cerr << "usage: ServiceProbe open FILE read|write | control SERVICE pause|continue"
               " | start-timed SERVICE | hold FILE SECONDS\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const TSystemError& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
}
