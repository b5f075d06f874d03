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

}  // namespace orvel::platform::hooks
