#pragma once
// Registering the service with the system's service manager and removing it.

#include <stdexcept>
#include <string>
#include <vector>

namespace orvel::platform {

struct TServiceRegistration {
  std::string Name;         // the service's name
  std::string DisplayName;  // the name operators see
  std::string ProgramPath;  // the program file's full path, run as the service
  std::string Description{};  // what the service does, where the system shows it
};

// How a removal went: at once, or left to the system until the running
// service stops.
enum class TRemoval { Done, WhenStopped };

// The service manager could not be reached at all, or refuses the caller
// (no bus, no rights). Nothing was changed.
class EServiceManagerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creating, opening or removing the service failed, with the system's error
// code: "System Error.  Code: <code>." CR LF and the system's text, or "A
// call to an OS function failed" when there is no code.
class EServiceRegistrationError : public std::runtime_error {
 public:
  EServiceRegistrationError(int code, const std::string& text)
      : std::runtime_error(code == 0 ? "A call to an OS function failed"
                                     : "System Error.  Code: " + std::to_string(code) + ".\r\n" + text),
        Code(code) {}
  const int Code;
};

// Registers the service to be started automatically and stopped with
// enough time for its orderly stop. An existing registration of the same name
// is not touched: that fails with the system's error for it. args are the
// program's arguments, where a backend finds switches of its own.
void InstallService(const TServiceRegistration& service, const std::vector<std::string>& args);

// Removes the registration; a running service goes on until it stops. A
// service that is not registered fails with the system's error for it.
TRemoval UninstallService(const TServiceRegistration& service, const std::vector<std::string>& args);

}  // namespace orvel::platform
