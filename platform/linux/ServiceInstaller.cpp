#include "platform/ServiceInstaller.h"

#if !defined(__linux__)
#error "This is the Linux service installer"
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ServiceCommandLine.h"
#include "platform/linux/SystemText.h"
#include "platform/linux/SystemdBus.h"
#include "platform/linux/SystemdUnitFile.h"

namespace orvel::platform {

namespace {

constexpr const char* kManagerDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

EServiceRegistrationError RegistrationError(int error) { return {error, SystemText(error)}; }

TSdBus OpenServiceManager(bool userManager) {
  int error = 0;
  TSdBus bus = OpenServiceManagerBus(userManager, error);
  if (!bus) {
    throw EServiceManagerError("Cannot connect to the " + std::string(userManager ? "user's" : "system's") +
                               " service manager: " + SystemText(error));
  }
  return bus;
}

// -USER: the calling user's own service manager instead of the system's.
bool UsesUserManager(const std::vector<std::string>& args) { return FindCmdLineSwitch(args, "USER"); }

// Calls one method of the service manager; a refusal or failure ends the
// operation with the manager's own text.
template <typename... Args>
void CallManager(sd_bus* bus, const char* method, const char* signature, Args... args) {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call_method(bus, kManagerDestination, kManagerPath, kManagerInterface, method, &error,
                                        &reply, signature, args...);
  sd_bus_message_unref(reply);
  if (result < 0) {
    const std::string text = sd_bus_error_is_set(&error) ? error.message : SystemText(-result);
    sd_bus_error_free(&error);
    throw EServiceRegistrationError(-result, text);
  }
}

// Whether the manager has a unit file of that name anywhere in its search
// path, for instance one that a package installed.
bool ManagerKnowsUnitFile(sd_bus* bus, const std::string& unit) {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call_method(bus, kManagerDestination, kManagerPath, kManagerInterface,
                                        "GetUnitFileState", &error, &reply, "s", unit.c_str());
  sd_bus_message_unref(reply);
  const bool unknown = result == -ENOENT || sd_bus_error_has_name(&error, "org.freedesktop.systemd1.NoSuchUnit");
  const std::string text = sd_bus_error_is_set(&error) ? error.message : SystemText(-result);
  sd_bus_error_free(&error);
  if (result >= 0) return true;
  if (unknown) return false;
  throw EServiceRegistrationError(-result, text);
}

void Reload(sd_bus* bus) { CallManager(bus, "Reload", ""); }

std::string UnitName(const TServiceRegistration& service) { return service.Name + ".service"; }

std::string UnitDirectory(bool userManager) {
  if (!userManager) return "/etc/systemd/system";
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return std::string(config) + "/systemd/user";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') throw EServiceManagerError("HOME is not set to a full path");
  return std::string(home) + "/.config/systemd/user";
}

// Creates the unit file; one that exists already is left alone.
void WriteNewFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw RegistrationError(errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = write(fd, text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) {
      const int error = errno;
      close(fd);
      unlink(path.c_str());
      throw RegistrationError(error);
    }
    written += static_cast<std::size_t>(result);
  }
  if (close(fd) < 0) {
    const int error = errno;
    unlink(path.c_str());
    throw RegistrationError(error);
  }
}

// The unit directory must exist and be writable, as the rights to change the
// manager's configuration.
// A directory that is missing and could not be created shows as missing
// when the unit file is written or looked for.
void CheckRights(const std::string& directory, bool createIt) {
  std::error_code shownLater;
  if (createIt) std::filesystem::create_directories(directory, shownLater);
  if (access(directory.c_str(), W_OK) != 0 && errno != ENOENT) {
    throw EServiceManagerError("Cannot change the service manager's configuration in " + directory + ": " +
                               SystemText(errno));
  }
}

}  // namespace

void ShowServiceMessage(TMessageKind kind, const std::string& text) {
  if (kind == TMessageKind::Information) {
    std::cout << text << "\n";
  } else {
    std::cerr << (kind == TMessageKind::ApplicationError ? "Application Error: " : "") << text << "\n";
  }
}

void InstallService(const TServiceRegistration& service, const std::vector<std::string>& args) {
  const bool userManager = UsesUserManager(args);
  const TSdBus bus = OpenServiceManager(userManager);
  CheckRights(UnitDirectory(userManager), userManager);
  const std::string path = UnitDirectory(userManager) + "/" + UnitName(service);
  if (ManagerKnowsUnitFile(bus.get(), UnitName(service))) throw RegistrationError(EEXIST);
  WriteNewFile(path, SystemdUnitText(service, userManager));
  try {
    Reload(bus.get());
    const std::string unit = UnitName(service);
    CallManager(bus.get(), "EnableUnitFiles", "asbb", 1, unit.c_str(), 0, 0);
  } catch (...) {
    // A registration that cannot be enabled is not left half done.
    unlink(path.c_str());
    // The failure reported is the first one; a manager that cannot reload
    // now has already said why.
    try {
      Reload(bus.get());
    } catch (const EServiceRegistrationError&) {
    }
    throw;
  }
}

TRemoval UninstallService(const TServiceRegistration& service, const std::vector<std::string>& args) {
  const bool userManager = UsesUserManager(args);
  const TSdBus bus = OpenServiceManager(userManager);
  CheckRights(UnitDirectory(userManager), false);
  const std::string path = UnitDirectory(userManager) + "/" + UnitName(service);
  if (access(path.c_str(), F_OK) != 0) throw RegistrationError(errno);
  const std::string unit = UnitName(service);
  CallManager(bus.get(), "DisableUnitFiles", "asb", 1, unit.c_str(), 0);
  if (unlink(path.c_str()) != 0) throw RegistrationError(errno);
  Reload(bus.get());
  return TRemoval::Done;
}

}  // namespace orvel::platform
