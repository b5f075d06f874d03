#include "platform/EventLogHooks.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <map>
#include <string>

namespace orvel::platform::hooks {
namespace {

// Each source is registered with the event log on its first use and stays
// registered for the process's life.
HANDLE EventSource(std::string_view source) {
  static std::map<std::string, HANDLE, std::less<>> sources;
  const auto known = sources.find(source);
  if (known != sources.end()) return known->second;
  const std::string name(source);
  const HANDLE handle = RegisterEventSourceA(nullptr, name.c_str());
  if (handle != nullptr) sources.emplace(name, handle);
  return handle;
}

}  // namespace

// An error entry, category 0 and event identifier 0, with the message as its
// only text. A log that cannot be written leaves nowhere to report that.
void WriteSystemLogError(std::string_view source, std::string_view message) {
  const HANDLE handle = EventSource(source);
  if (handle == nullptr) return;
  const std::string text(message);
  const char* strings[] = {text.c_str()};
  ReportEventA(handle, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
}

}  // namespace orvel::platform::hooks
