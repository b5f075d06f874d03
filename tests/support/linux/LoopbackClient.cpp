/*
 * Plays the client side of a TCP connection for tests and probes or occupies ports. A peer
 * connects in its constructor, sends blocking, and can then be asked how the other side ended the
 * connection. Setup and send errors become exceptions carrying the errno text, except where a
 * reset is itself the awaited result. The port functions bind to all local addresses instead of
 * connecting.
 */
#include "tests/support/LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvel::test {
namespace {

// Takes host and port in host byte order and converts both to network order.
sockaddr_in Address(std::uint32_t host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  return address;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

LoopbackPeer::LoopbackPeer(std::uint16_t port, std::uint32_t to, std::uint32_t from) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) Fail("socket");
  const auto source = Address(from, 0);
  // A source of 0 leaves the choice of address to the system. With a given source, port 0 still
  // lets the system pick a free port.
  if (from != 0 && ::bind(socket_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
    ::close(socket_);
    Fail("bind to the source address");
  }
  const auto address = Address(to, port);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket_);
    Fail("connect to port " + std::to_string(port));
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
  // The system chose this port during bind or connect, so it is known only now.
  localPort_ = ntohs(local.sin_port);
}

LoopbackPeer::~LoopbackPeer() { Close(); }

void LoopbackPeer::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a broken connection into EPIPE; without it SIGPIPE would end the test
    // program. A send may take only part of the bytes, hence the loop.
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) Fail("send");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void LoopbackPeer::Close() {
  if (socket_ >= 0) ::close(socket_);
  // Marks the socket as gone, so the destructor does nothing after an explicit Close.
  socket_ = -1;
}

bool LoopbackPeer::ClosedByServerWithin(std::chrono::milliseconds timeout) {
  pollfd entry{socket_, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char byte = 0;
  // An orderly end gives 0 and a reset gives -1, and both count as closed. Waiting data gives 1,
  // so the answer is false and that byte is consumed.
  return ::recv(socket_, &byte, 1, MSG_DONTWAIT) <= 0;
}

bool LoopbackPeer::SeesEveryReset() { return true; }

LoopbackPeer::End LoopbackPeer::SendAllAndAwaitEnd(std::string_view bytes, std::chrono::milliseconds timeout) {
  // Must run right after the failed call, while errno still belongs to it. Errors other than a
  // reset or a broken pipe throw.
  const auto resetOr = [] {
    if (errno == ECONNRESET || errno == EPIPE) return End::Reset;
    Fail("send or receive");
  };
  while (!bytes.empty()) {
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) return resetOr();
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  ::shutdown(socket_, SHUT_WR);
  // One deadline covers the whole wait, so data that keeps arriving does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[256];
  while (true) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{socket_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return End::StillOpen;
    // Received data is discarded; only the way the connection ends matters here.
    const auto received = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received == 0) return End::Closed;
    // EAGAIN means poll woke up with nothing to read, so the loop waits again for the time left.
    if (received < 0 && errno != EAGAIN) return resetOr();
  }
}

bool PortIsListening(std::uint16_t port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const auto address = Address(INADDR_ANY, port);
  // With SO_REUSEADDR only a listening socket keeps the bind from working.
  const bool held = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;
  ::close(probe);
  return held;
}

// Listens but never accepts, keeping the port occupied until the destructor closes the socket.
PortHolder::PortHolder(std::uint16_t port) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // As servers do, so that connections of an earlier test still closing on
  // the port do not keep it from listening.
  const int reuse = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const auto address = Address(INADDR_ANY, port);
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 1) != 0) {
    ::close(socket_);
    Fail("hold port " + std::to_string(port));
  }
}

PortHolder::~PortHolder() { ::close(socket_); }

}  // namespace orvel::test
