#include "platform/linux/SystemdBus.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvel::platform {
namespace {

// The private socket of the manager the caller may use; empty when none.
std::string PrivateSocketPath(bool userManager) {
  if (!userManager) return geteuid() == 0 ? "/run/systemd/private" : "";
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  return runtimeDir == nullptr || *runtimeDir == '\0' ? "" : std::string(runtimeDir) + "/systemd/private";
}

TSdBus OpenPrivateSocket(const std::string& path) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  TSdBus owned(bus);
  if (sd_bus_set_address(bus, ("unix:path=" + path).c_str()) < 0 || sd_bus_start(bus) < 0) owned.reset();
  return owned;
}

}  // namespace

TSdBus OpenServiceManagerBus(bool userManager, int& error) {
  const char* systemAddress = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const bool addressGiven = !userManager && systemAddress != nullptr && *systemAddress != '\0';
  if (const std::string path = PrivateSocketPath(userManager); !addressGiven && !path.empty()) {
    if (TSdBus bus = OpenPrivateSocket(path)) return bus;
  }
  sd_bus* bus = nullptr;
  const int result = userManager ? sd_bus_open_user(&bus) : sd_bus_open_system(&bus);
  if (result < 0) {
    error = -result;
    return nullptr;
  }
  return TSdBus(bus);
}

}  // namespace orvel::platform
