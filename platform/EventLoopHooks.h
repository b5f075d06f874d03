#pragma once
// What the main event loop needs of each system beside Asio; one backend
// file per system implements it.

#include <functional>
#include <memory>

#include <asio/io_context.hpp>

namespace orvel::platform::hooks {

// Receives the system's requests to end a program that runs in the
// foreground while it exists.
class TTerminationWatch {
 public:
  virtual ~TTerminationWatch() = default;
};

// Calls onRequest once for the first termination request: an interrupt or
// terminate signal on Linux (and a hang-up of the terminal); Ctrl+C,
// Ctrl+Break or the closing of the console window on Windows. Call on the
// main thread before any other thread exists. On Linux onRequest runs on the
// loop's thread; on Windows on the system's console thread.
std::unique_ptr<TTerminationWatch> WatchTerminationRequests(asio::io_context& context,
                                                            std::function<void()> onRequest);

}  // namespace orvel::platform::hooks
