#pragma once
// The service's entries in the operating system's event log: its own
// failures, never the connections (those go to the per-port event logs).

#include <string_view>

namespace orvel::platform {

enum class EventLogSink {
  SystemLog,       // the system log, at error level, under the entry's source
  StandardError,   // one line "<source>: <message>" on standard error
};

// Chooses where entries go for the whole process; the system log until set.
void SetEventLogSink(EventLogSink sink);

// Writes one error entry. Safe from any thread; never fails.
void WriteEventLogError(std::string_view source, std::string_view message);

}  // namespace orvel::platform
