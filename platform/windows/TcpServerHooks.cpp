#include "platform/TcpServerHooks.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <asio/detail/socket_option.hpp>

#include <algorithm>

namespace orvel::platform::hooks {

// Windows sets no limit of open handles that listening sockets could reach.
void EnsureDescriptorsFor(std::size_t /*sockets*/) {}

// Console and service control requests arrive on threads of their own, not
// as signals on the pool's threads.
void StartPoolThreads(const std::function<void()>& startThreads) { startThreads(); }

// SO_REUSEADDR would let a second program bind the port from under the
// service on Windows; SO_EXCLUSIVEADDRUSE refuses it instead. A port whose
// earlier connections linger in TIME_WAIT can be bound without either.
void SetListenAddressOptions(asio::ip::tcp::acceptor& acceptor, std::error_code& error) {
  using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(ExclusiveAddressUse(true), error);
}

// A port that another socket holds with exclusive use, as a second copy of
// this service does, refuses the bind with WSAEACCES instead of
// WSAEADDRINUSE.
bool IsAddressInUse(const std::error_code& error) {
  return error == asio::error::address_in_use || error == asio::error::access_denied;
}

namespace {

std::error_code LastError() { return {::WSAGetLastError(), asio::error::get_system_category()}; }

}  // namespace

// Asio's wait for a readable socket is a receive of no bytes there, which a
// listening socket refuses.
bool AcceptsAfterWaiting() { return false; }

// The accepted socket is made non-blocking here, as the listener's sockets
// are read without waiting; Windows' sockets are not inherited unless asked.
NativeSocket AcceptPeer(asio::ip::tcp::acceptor& acceptor, asio::ip::tcp::endpoint& peer, std::error_code& error) {
  int length = static_cast<int>(peer.capacity());
  const SOCKET socket = ::accept(acceptor.native_handle(), peer.data(), &length);
  if (socket == INVALID_SOCKET) {
    const int code = ::WSAGetLastError();
    error = code == WSAECONNRESET || code == WSAECONNABORTED ? std::error_code(asio::error::connection_aborted)
                                                             : std::error_code(code, asio::error::get_system_category());
    return INVALID_SOCKET;
  }
  u_long nonBlocking = 1;
  if (::ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
    error = LastError();
    ::closesocket(socket);
    return INVALID_SOCKET;
  }
  peer.resize(static_cast<std::size_t>(length));
  error.clear();
  return socket;
}

std::size_t ReceiveSome(NativeSocket socket, char* buffer, std::size_t size, std::error_code& error) {
  const int count = ::recv(socket, buffer, static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF)), 0);
  if (count > 0) {
    error.clear();
    return static_cast<std::size_t>(count);
  }
  error = count == 0 ? std::error_code(asio::error::eof) : LastError();
  return 0;
}

void CloseSocket(NativeSocket socket, bool reset) {
  if (reset) {
    const linger abortive{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
  }
  ::closesocket(socket);
}

}  // namespace orvel::platform::hooks
