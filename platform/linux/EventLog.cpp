#include "platform/EventLog.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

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
  // openlog keeps the identifier's pointer, so it stays alive until closelog.
  const std::string ident(source);
  openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  syslog(LOG_ERR, "%.*s", static_cast<int>(message.size()), message.data());
  closelog();
}

}  // namespace orvel::platform
