#pragma once
// What the listener needs of each system beside Asio; one backend file per
// system implements it.

#include <cstddef>
#include <functional>
#include <system_error>

#include <asio/ip/tcp.hpp>

namespace orvel::platform::hooks {

// Makes room for sockets listening sockets beside the process's other open
// files; throws std::runtime_error when that cannot be had.
void EnsureDescriptorsFor(std::size_t sockets);

// Runs startThreads so that the threads it creates take no asynchronous
// signals meant for the main thread.
void StartPoolThreads(const std::function<void()>& startThreads);

// Sets the address options of an opened listening socket before it is
// bound: a port whose earlier connections linger may be bound again at
// once, while a port that another socket listens on stays refused.
void SetListenAddressOptions(asio::ip::tcp::acceptor& acceptor, std::error_code& error);

// Whether a listening socket's failure to bind means that another socket
// holds the port.
bool IsAddressInUse(const std::error_code& error);

// The system's handle of a socket, and the handle of none.
using NativeSocket = asio::detail::socket_type;
constexpr NativeSocket kNoSocket = asio::detail::invalid_socket;

// Whether the listener waits until its socket is readable and then accepts
// with AcceptPeer; where the event loop cannot wait so on a listening
// socket (Windows), it accepts through the loop, and the accepted socket is
// made non-blocking by the listener.
bool AcceptsAfterWaiting();

// Accepts the next connection waiting on a non-blocking listening socket:
// the new socket is non-blocking, not inherited by child processes, and its
// peer is filled in. would_block when none waits; connection_aborted for a
// peer gone before it was accepted.
NativeSocket AcceptPeer(asio::ip::tcp::acceptor& acceptor, asio::ip::tcp::endpoint& peer, std::error_code& error);

// Receives into buffer from a non-blocking socket: the bytes taken, or 0
// with would_block, eof for the peer's orderly close, or its failure.
std::size_t ReceiveSome(NativeSocket socket, char* buffer, std::size_t size, std::error_code& error);

// Closes a socket the event loop does not know; with reset, the close
// sends a reset and drops what the peer sent and nobody read.
void CloseSocket(NativeSocket socket, bool reset);

}  // namespace orvel::platform::hooks
