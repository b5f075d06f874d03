#pragma once
// The capture service module: reads the ports from the configuration file,
// runs the TCP listener on them and records every connection through a
// session.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/OrvelNames.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/TcpServer.h"
#include "service/OrvelNoticeLimit.h"
#include "service/OrvelPeerFilter.h"
#include "service/OrvelSessions.h"

namespace orvel {

// "Service failed on <action>: <message>", the event-log text of a handler
// that failed.
std::string ServiceFailureText(std::string_view action, std::string_view message);

// What the listener listens on, for the operator: "ports 6000 to 6500 of
// every local IPv4 address", "port 9100 of 127.0.0.1".
std::string ListeningText(const platform::TcpServer& server);

// Where the module finds its files, and the periods that tests shorten.
struct TServiceSettings {
  std::string ProgramFileName;  // the configuration file and the per-port files lie beside it
  std::chrono::milliseconds ReadTimeout{60000};
  std::chrono::milliseconds TickInterval{5000};
  std::int64_t IdleTimeout = 1800000;
  const platform::MonotonicClock* Clock = &platform::SystemClock();
  unsigned ListenerThreads = 0;  // 0: the number of processor cores
  // Where the service's own notices go (refused peers, an unusable
  // AllowFrom list, port files that cannot be opened, failed connection
  // handlers); none: the system log under the service's name.
  std::function<void(std::string_view message)> SystemLog;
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
  // Reads the ports and listens on them. Every value that is written but is
  // not a number is named in the system log, and its default used. Fails
  // when a port cannot be bound (no port stays open then), a configured port
  // lies outside 1 to 65535, a range of more than 10,000 ports comes from a
  // value that could not be read, ListenAddress is not an IPv4 address or
  // AllowFrom cannot be used (then before any port is opened).
  void ServiceStart();
  // Stops accepting and closes every connection; fails with "Terminate
  // Thread Timeout" when connections do not end within 5 seconds.
  void ServiceStop();
  void ServicePause() {}
  void ServiceContinue() {}
  // Closes the listener and every connection, then frees the registry. Run
  // by the destructor when the host did not.
  void ServiceDestroy();

  // Takes a session for the connection, unless the service stops or
  // AllowFrom refuses its peer: then the connection is closed before a byte
  // is read, and with CreateLog the port's event log tells of the refusal.
  // A connection whose printout cannot be opened is reset before a byte is
  // read, so that its sender keeps the job, and the system log tells why.
  void TCPServerConnect(TConnection& connection);
  void TCPServerExecute(TConnection& connection);
  void TCPServerDisconnect(TConnection& connection);

  bool Stopping() const { return stopping_; }
  TSessions* Sessions() { return sessions_.get(); }
  platform::TcpServer& TCPServer() { return *tcpServer_; }
  const std::string& IniFileName() const { return iniFileName_; }

 private:
  void ConfigureBindings(const TIniFile& configuration);
  void TellUnreadable(const std::optional<std::string>& unreadable);
  void Refuse(TConnection& connection, std::string_view reason, const TIniFile& configuration);
  // The system log's lines about connections, at most one a minute for each
  // port and kind of trouble; they must not fail.
  void ReportUnopened(const TConnection& connection, const std::string& fileName, const std::exception& failure,
                      std::string_view outcome) noexcept;
  void ReportHandlerFailure(TConnection& connection, platform::TcpEvent event, std::uint16_t localPort,
                            std::string_view message) noexcept;
  void Notice(const std::string& key, const std::string& text) noexcept;

  platform::EventLoop& mainLoop_;
  const TServiceSettings settings_;
  const std::string iniFileName_;
  // Read anew whenever the file changed: at every start and for every
  // connection.
  TIniFileCache configuration_;
  const TPeerFilter::SystemLog systemLog_;
  TNoticeLimit notices_;
  TPeerFilter peerFilter_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<TSessions> sessions_;
  std::unique_ptr<platform::TcpServer> tcpServer_;
};

}  // namespace orvel
