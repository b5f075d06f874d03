#pragma once
// Peers for tests: plain blocking sockets on the loopback address, and
// helpers to find free ports and wait for files.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvel::test {

inline constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1, host order

// One TCP peer connected to 127.0.0.1, or to the address to from the local
// address from (host order; 0: the system's choice). Fails when the
// connection cannot be made.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::uint16_t port, std::uint32_t to = kLoopback, std::uint32_t from = 0);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  void Send(std::string_view bytes);
  void Close();
  std::uint16_t LocalPort() const { return localPort_; }
  // Whether the other side closed the connection within the time.
  bool ClosedByServerWithin(std::chrono::milliseconds timeout);

  // How the server ended the connection, as a spooler sees it: a close
  // means that the job was taken, a reset that it was not.
  enum class End { Closed, Reset, StillOpen };
  // Sends bytes (a send refused by a reset counts as the reset), ends the
  // sending, then reads until the server ends the connection or the time is
  // up, as a spooler waits for the printer's last word.
  End SendAllAndAwaitEnd(std::string_view bytes, std::chrono::milliseconds timeout);
  // Whether this system's sockets show every reset as one; Wine's may show
  // a reset that came before the peer's own shutdown as an orderly close.
  static bool SeesEveryReset();

 private:
  int socket_ = -1;
  std::uint16_t localPort_ = 0;
};

// Whether some socket listens on the port on the IPv4 wildcard or loopback.
bool PortIsListening(std::uint16_t port);

// The first of count (at most a block's) consecutive ports on which nothing
// listens now, in a block no other test process holds (tests/support/PortRanges.h).
std::uint16_t FindFreePortRange(int count);

// Holds a port by listening on it, as another program would.
class PortHolder {
 public:
  explicit PortHolder(std::uint16_t port);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

 private:
  int socket_ = -1;
};

// Polls until condition holds or the time is up; returns the last result.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// The file's bytes, or empty when it does not exist.
std::string ReadIfExists(const std::string& path);

}  // namespace orvel::test
