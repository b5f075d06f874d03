#include "platform/TcpServerHooks.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <asio/detail/socket_option.hpp>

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

}  // namespace orvel::platform::hooks
