#pragma once
// The one way this backend reaches systemd's service manager over sd-bus.

#include <systemd/sd-bus.h>

#include <memory>

namespace orvel::platform {

struct TSdBusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using TSdBus = std::unique_ptr<sd_bus, TSdBusClose>;

// A connection to the system's service manager, or to the calling user's
// own one. The manager's private socket comes first where the caller may use
// it (root for the system's manager, the user for their own): it works
// without a message bus, also while the bus is already gone during a
// shutdown. Then the message bus. A system bus address set in the
// environment (DBUS_SYSTEM_BUS_ADDRESS) is only ever set on purpose and is
// taken before the private socket. Null when none can be reached; error
// then holds the errno value of the bus.
TSdBus OpenServiceManagerBus(bool userManager, int& error);

}  // namespace orvel::platform
