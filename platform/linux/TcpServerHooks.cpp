#include "platform/TcpServerHooks.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <stdexcept>
#include <string>

namespace orvel::platform::hooks {
namespace {

// Descriptors kept free beside the listening sockets for the files and
// connections of the first peers.
constexpr rlim_t kSpareDescriptors = 64;

}  // namespace

// Raises the soft limit of open files to the hard limit when the listening
// sockets would not fit under it.
void EnsureDescriptorsFor(std::size_t sockets) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t needed = static_cast<rlim_t>(sockets) + kSpareDescriptors;
  if (limit.rlim_cur == RLIM_INFINITY || needed <= limit.rlim_cur) return;
  if (limit.rlim_max != RLIM_INFINITY && needed > limit.rlim_max) {
    throw std::runtime_error("Cannot listen on " + std::to_string(sockets) + " ports: the limit of open files is " +
                             std::to_string(limit.rlim_max));
  }
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    throw std::runtime_error("Cannot listen on " + std::to_string(sockets) +
                             " ports: the limit of open files cannot be raised");
  }
}

// Termination and control requests are meant for the main thread's loop; a
// signal delivered to a busy pool thread could wait there until that thread
// next blocks.
void StartPoolThreads(const std::function<void()>& startThreads) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  startThreads();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// SO_REUSEADDR lets a port whose connections linger in TIME_WAIT be bound at
// once; a port that another socket listens on is still refused.
void SetListenAddressOptions(asio::ip::tcp::acceptor& acceptor, std::error_code& error) {
  acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
}

// EACCES is a port below 1024 without the right to bind it, not a holder.
bool IsAddressInUse(const std::error_code& error) { return error == asio::error::address_in_use; }

namespace {

std::error_code LastError() { return {errno, asio::error::get_system_category()}; }

// The network errors accept4 passes on from a connection that failed before
// it was taken: the next one may be fine.
bool IsPeerGone(int error) {
  switch (error) {
    case ECONNABORTED:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool AcceptsAfterWaiting() { return true; }

// One call gives the socket non-blocking, closed on exec and with its peer.
NativeSocket AcceptPeer(asio::ip::tcp::acceptor& acceptor, asio::ip::tcp::endpoint& peer, std::error_code& error) {
  for (;;) {
    socklen_t length = static_cast<socklen_t>(peer.capacity());
    const int socket = ::accept4(acceptor.native_handle(), peer.data(), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket >= 0) {
      peer.resize(length);
      error.clear();
      return socket;
    }
    if (errno == EINTR) continue;
    error = IsPeerGone(errno) ? asio::error::connection_aborted : LastError();
    return -1;
  }
}

std::size_t ReceiveSome(NativeSocket socket, char* buffer, std::size_t size, std::error_code& error) {
  for (;;) {
    const ssize_t count = ::recv(socket, buffer, size, 0);
    if (count > 0) {
      error.clear();
      return static_cast<std::size_t>(count);
    }
    if (count == 0) {
      error = asio::error::eof;
      return 0;
    }
    if (errno == EINTR) continue;
    error = LastError();
    return 0;
  }
}

void CloseSocket(NativeSocket socket, bool reset) {
  if (reset) {
    const linger abortive{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  }
  ::close(socket);
}

}  // namespace orvel::platform::hooks
