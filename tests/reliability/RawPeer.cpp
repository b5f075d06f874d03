/*
 * Drives one blocking IPv4 loopback connection, opened in the constructor, whose several ways of
 * ending are separate calls. They share socket_, where -1 means closed, so the destructor can
 * follow an explicit close or reset.
 */
#include "tests/reliability/RawPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvel::test {

RawPeer::RawPeer(std::uint16_t port) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first because close may overwrite errno; the destructor does not run after a throwing
    // constructor.
    const int error = errno;
    ::close(socket_);
    throw std::runtime_error("connect to port " + std::to_string(port) + ": " + std::strerror(error));
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
  localPort_ = ntohs(local.sin_port);
}

RawPeer::~RawPeer() { Close(); }

bool RawPeer::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that would
    // end the process.
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::size_t RawPeer::SendSome(std::string_view bytes) {
  const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

void RawPeer::Reset() {
  if (socket_ < 0) return;
  // Lingering for zero seconds makes close discard unsent data and send a reset.
  const linger abort{1, 0};
  ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  Close();
}

void RawPeer::ShutdownSending() { ::shutdown(socket_, SHUT_WR); }

void RawPeer::Close() {
  if (socket_ >= 0) ::close(socket_);
  // Keeps a second call from closing a descriptor number since reused.
  socket_ = -1;
}

bool RawPeer::ClosedByServerWithin(std::chrono::milliseconds timeout) {
  pollfd entry{socket_, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char byte = 0;
  // End of stream gives 0 and a reset -1; a waiting data byte gives 1, hence false.
  return ::recv(socket_, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace orvel::test
