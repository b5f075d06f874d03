#pragma once
// Running the program as a service under the system's service manager.
//
// The host keeps the threads of a classic service framework: the main thread
// creates the module, runs the program's event loop until the service has
// stopped, and destroys the module afterwards; one service thread runs the
// module's start, its request loop and every control request, one at a time,
// from a queue (TServiceThread); a dispatcher thread turns the service
// manager's requests into control codes on that queue and touches nothing of
// the module.

#include <functional>
#include <string>

#include "platform/ServiceThread.h"

namespace orvel::platform {

// The main thread's event loop as the host drives it. Run blocks until Quit;
// Quit may be called from any thread, also before Run has begun, in which
// case Run returns at once.
struct TMainLoop {
  std::function<void()> Run;
  std::function<void()> Quit;
};

// Writes one error entry to the system's event log under a source name.
using TEventLogWriter = std::function<void(const std::string& source, const std::string& message)>;

struct TServiceHostSettings {
  // The service's name: the source of the entries of the service thread.
  std::string Name;
  // The program file's name: the source of the host's own entries.
  std::string ProgramName;
  // Where entries go; the system log when empty.
  TEventLogWriter EventLog;
};

// Call on the main thread before any other thread exists, and before the
// module is created: holds the control requests back from every thread so
// that only the host's dispatcher receives them.
void PrepareServiceProcess();

// Runs the module as the service until it has stopped, on the calling (main)
// thread, which runs loop meanwhile. Returns the exit code: 0 after a stop or
// shutdown; 1 after a failed start or request loop, or when the program was
// not started by the service manager (then the failure is logged under the
// program's name and explained on standard error, and nothing of the module
// runs).
int RunAsService(TServiceModule& module, const TMainLoop& loop, const TServiceHostSettings& settings);

}  // namespace orvel::platform
