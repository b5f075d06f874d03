#include "bench/BenchNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void ThrowSystem(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// TCP_LISTEN in the kernel's socket state numbering.
constexpr unsigned kTcpListenState = 10;

}  // namespace

std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ClientSocket::ClientSocket(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) ThrowSystem("socket");
  const sockaddr_in address = Loopback(port);
  const std::int64_t start = NowMicros();
  int rc;
  do {
    rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  connectMicros_ = NowMicros() - start;
  if (rc != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
    ThrowSystem("connect to port " + std::to_string(port));
  }
}

ClientSocket::~ClientSocket() { Close(); }

ClientSocket::ClientSocket(ClientSocket&& other) noexcept
    : fd_(other.fd_), connectMicros_(other.connectMicros_) {
  other.fd_ = -1;
}

void ClientSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ClientSocket::SetNoDelay() {
  const int on = 1;
  if (::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) ThrowSystem("TCP_NODELAY");
}

void ClientSocket::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      ThrowSystem("send");
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool ClientSocket::HalfCloseAndWaitForClose(int timeoutMs) {
  if (::shutdown(fd_, SHUT_WR) != 0) return false;
  const std::int64_t deadline = NowMicros() + std::int64_t{timeoutMs} * 1000;
  char sink[4096];
  for (;;) {
    const std::int64_t left = deadline - NowMicros();
    if (left <= 0) return false;
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left / 1000 + 1));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = ::recv(fd_, sink, sizeof sink, 0);
    if (got == 0) return true;  // the server closed: everything it read is recorded
    if (got < 0 && errno != EINTR) return false;
  }
}

void ClientSocket::Reset() {
  const linger abortive{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  Close();
}

int CountListeningPorts(int base, int count) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) ThrowSystem("netlink socket");
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = 1U << kTcpListenState;
  if (::send(fd, &query, sizeof query, 0) < 0) {
    ::close(fd);
    ThrowSystem("sock_diag query");
  }
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  int found = 0;
  std::vector<char> buffer(1 << 16);
  bool done = false;
  while (!done) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ThrowSystem("sock_diag reply");
    }
    std::size_t offset = 0;
    const auto total = static_cast<std::size_t>(got);
    while (offset + sizeof(nlmsghdr) <= total) {
      nlmsghdr header;
      std::memcpy(&header, buffer.data() + offset, sizeof header);
      if (header.nlmsg_len < sizeof header || offset + header.nlmsg_len > total) break;
      if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
        done = true;
        break;
      }
      inet_diag_msg message;
      std::memcpy(&message, buffer.data() + offset + NLMSG_HDRLEN, sizeof message);
      const int port = ntohs(message.id.idiag_sport);
      if (port >= base && port < base + count && !seen[static_cast<std::size_t>(port - base)]) {
        seen[static_cast<std::size_t>(port - base)] = true;
        ++found;
      }
      offset += NLMSG_ALIGN(header.nlmsg_len);
    }
  }
  ::close(fd);
  return found;
}

namespace {

// Bound without SO_REUSEADDR, as the service binds: a port whose connections
// linger in TIME-WAIT is not free either.
bool PortIsFree(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) ThrowSystem("socket");
  sockaddr_in address = Loopback(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

}  // namespace

bool PortsAreFree(int base, int count) {
  for (int port = base; port < base + count; ++port) {
    if (!PortIsFree(port)) return false;
  }
  return true;
}

int FindFreePorts(int count, int from, int to) {
  int run = 0;
  for (int port = from; port <= to; ++port) {
    run = PortIsFree(port) ? run + 1 : 0;
    if (run == count) return port - count + 1;
  }
  return -1;
}
