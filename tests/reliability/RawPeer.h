#pragma once
// A peer that misbehaves on purpose: it resets its connection, closes only
// its sending side, or sends without waiting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvel::test {

// One TCP connection to 127.0.0.1. Connecting fails with an exception.
class RawPeer {
 public:
  explicit RawPeer(std::uint16_t port);
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Sends all bytes; false when the connection is gone.
  bool Send(std::string_view bytes);
  // Sends what fits without waiting; the count taken, 0 when the connection
  // is gone or full.
  std::size_t SendSome(std::string_view bytes);
  // Ends the connection with a reset instead of an orderly close.
  void Reset();
  // An orderly close of the sending side only; the peer can still receive.
  void ShutdownSending();
  void Close();
  // Whether the other side closed the connection within the time.
  bool ClosedByServerWithin(std::chrono::milliseconds timeout);
  std::uint16_t LocalPort() const { return localPort_; }

 private:
  int socket_ = -1;
  std::uint16_t localPort_ = 0;
};

}  // namespace orvel::test
