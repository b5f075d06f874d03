#include "platform/EventLogHooks.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <syslog.h>

#include <string>

namespace orvel::platform::hooks {

void WriteSystemLogError(std::string_view source, std::string_view message) {
  // openlog keeps the identifier's pointer, so it stays alive until closelog.
  const std::string ident(source);
  openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  syslog(LOG_ERR, "%.*s", static_cast<int>(message.size()), message.data());
  closelog();
}

}  // namespace orvel::platform::hooks
