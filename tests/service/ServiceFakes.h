#pragma once
// Stand-ins for the listener's connections and the clock, so that the
// sessions and the module's handlers can be driven directly.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/TcpServer.h"

namespace orvel::test {

class FakeClock final : public platform::MonotonicClock {
 public:
  std::int64_t NowMilliseconds() const override { return now_; }
  void Advance(std::int64_t milliseconds) { now_ += milliseconds; }

 private:
  std::atomic<std::int64_t> now_{1000000};
};

// A connection whose received bytes the test hands in. Disconnect, Reset
// and Terminate only count and record, as the listener would act later.
class FakeConnection final : public platform::TcpConnection {
 public:
  FakeConnection(std::string peerAddress, std::uint16_t peerPort, std::uint16_t localPort)
      : peerAddress_(std::move(peerAddress)), peerPort_(peerPort), localPort_(localPort) {}

  bool Connected() const override { return connected; }
  std::string_view Buffered() const override { return std::string_view(buffer_).substr(taken_); }
  void Consume(std::size_t count) override { taken_ += count; }
  std::string PeerAddress() const override {
    RequireConnection();
    return peerAddress_;
  }
  std::uint16_t PeerPort() const override {
    RequireConnection();
    return peerPort_;
  }
  std::uint16_t LocalPort() const override {
    RequireConnection();
    return localPort_;
  }
  bool ReadTimedOut() const override { return timedOut; }
  void Disconnect() override {
    connected = false;
    ++disconnects;
  }
  void Reset() override {
    connected = false;
    ++resets;
  }
  void Terminate() override { ++terminates; }

  // The next receive delivers bytes.
  void Receive(std::string bytes) {
    buffer_ = std::move(bytes);
    taken_ = 0;
  }

  std::atomic<bool> connected{true};
  std::atomic<bool> timedOut{false};
  std::atomic<int> disconnects{0};
  std::atomic<int> terminates{0};
  std::atomic<int> resets{0};

 private:
  void RequireConnection() const {
    if (!connected) throw std::runtime_error("Not connected.");
  }

  std::string peerAddress_;
  std::uint16_t peerPort_;
  std::uint16_t localPort_;
  std::string buffer_;
  std::size_t taken_ = 0;
};

}  // namespace orvel::test
