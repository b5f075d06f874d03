#include "platform/EventLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/EventLogHooks.h"

namespace orvel::platform {
namespace {

std::atomic<EventLogSink> currentSink{EventLogSink::SystemLog};
std::mutex writeLock;

}  // namespace

void SetEventLogSink(EventLogSink sink) { currentSink = sink; }

void WriteEventLogError(std::string_view source, std::string_view message) {
  const std::lock_guard lock(writeLock);
  if (currentSink == EventLogSink::StandardError) {
    std::string line;
    line.reserve(source.size() + message.size() + 3);
    line.append(source).append(": ").append(message).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return;
  }
  hooks::WriteSystemLogError(source, message);
}

}  // namespace orvel::platform
