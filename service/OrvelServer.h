#pragma once
// The capture service module: reads the ports from the configuration file,
// runs the TCP listener on them and records every connection through a
// session.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/OrvelNames.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/TcpServer.h"
#include "service/OrvelSessions.h"

namespace orvel {

// "Service failed on <action>: <message>", the event-log text of a handler
// that failed.
std::string ServiceFailureText(std::string_view action, std::string_view message);

// Where the module finds its files, and the periods that tests shorten.
struct TServiceSettings {
  std::string ProgramFileName;  // the configuration file and the per-port files lie beside it
  std::chrono::milliseconds ReadTimeout{60000};
  std::chrono::milliseconds TickInterval{5000};
  std::int64_t IdleTimeout = 1800000;
  const platform::MonotonicClock* Clock = &platform::SystemClock();
  unsigned ListenerThreads = 0;  // 0: the number of processor cores
};

// The one service module of the program. A host creates it on the main
// thread (ServiceCreate), calls ServiceStart, ServiceStop, ServicePause and
// ServiceContinue from one control thread, one at a time, keeps mainLoop
// running on the main thread (the sessions' idle timers tick there), and
// destroys it on the main thread once the loop has ended (ServiceDestroy).
// The connection handlers run on the listener's threads.
class TOrvelTCPServer {
 public:
  TOrvelTCPServer(platform::EventLoop& mainLoop, TServiceSettings settings);
  ~TOrvelTCPServer();
  TOrvelTCPServer(const TOrvelTCPServer&) = delete;
  TOrvelTCPServer& operator=(const TOrvelTCPServer&) = delete;

  // Creates the session registry. Run by the constructor.
  void ServiceCreate();
  // Reads the ports and listens on them. Fails when a port cannot be bound
  // (no port stays open then) or a configured port lies outside 1 to 65535.
  void ServiceStart();
  // Stops accepting and closes every connection; fails with "Terminate
  // Thread Timeout" when connections do not end within 5 seconds.
  void ServiceStop();
  void ServicePause() {}
  void ServiceContinue() {}
  // Closes the listener and every connection, then frees the registry. Run
  // by the destructor when the host did not.
  void ServiceDestroy();

  void TCPServerConnect(TConnection& connection);
  void TCPServerExecute(TConnection& connection);
  void TCPServerDisconnect(TConnection& connection);

  bool Stopping() const { return stopping_; }
  TSessions* Sessions() { return sessions_.get(); }
  platform::TcpServer& TCPServer() { return *tcpServer_; }
  const std::string& IniFileName() const { return iniFileName_; }

 private:
  void ConfigureBindings();

  platform::EventLoop& mainLoop_;
  const TServiceSettings settings_;
  const std::string iniFileName_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<TSessions> sessions_;
  std::unique_ptr<platform::TcpServer> tcpServer_;
};

}  // namespace orvel
