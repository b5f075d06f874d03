#pragma once
// The service's TCP listener: IPv4 on all local addresses or one of them,
// one listening socket per port, connections served asynchronously by a small pool of
// threads. Each connection runs its connect, execute and disconnect handlers
// in this order and never two at once; nothing is ever sent to a peer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorNumber.h"

namespace orvel::platform {

// One accepted connection. The object is pooled and reused for later
// connections, so its address identifies the connection while it is open and
// a reused one shows the same identity.
class TcpConnection {
 public:
  virtual ~TcpConnection() = default;

  // Whether the connection is still open; false once it has been closed from
  // this side. Any thread.
  virtual bool Connected() const = 0;

  // The bytes received and not yet taken, and taking count bytes from their
  // front. Only from the connection's own handlers.
  virtual std::string_view Buffered() const = 0;
  virtual void Consume(std::size_t count) = 0;

  // The peer and the local port of the listening socket that accepted the
  // connection. A connection closed from this side has none any more: they
  // then fail, also when another thread closed it. From the connection's own
  // handlers, or from a thread that keeps them from finishing meanwhile.
  virtual std::string PeerAddress() const = 0;
  virtual std::uint16_t PeerPort() const = 0;
  virtual std::uint16_t LocalPort() const = 0;

  // Whether the connection ended because nothing arrived within the read
  // time-out; from the disconnect handler.
  virtual bool ReadTimedOut() const = 0;

  // Closes the connection; a pending receive ends at once and the disconnect
  // handler runs. Any thread.
  virtual void Disconnect() = 0;

  // Closes the connection as Disconnect does, but with a reset in place of
  // the orderly close, and without waiting for unread bytes: a peer that
  // writes or reads then sees its connection reset, which tells a spooler
  // that its job was not taken. Any thread.
  virtual void Reset() = 0;

  // Lets the connection end after the handler it is in: its disconnect
  // handler runs, then it is closed. Any thread.
  virtual void Terminate() = 0;

  // A slot for the handlers' own context of the connection's current use,
  // so that they reach it without a lookup; empty when a use begins. Only
  // from the connection's own handlers.
  void* OwnerContext() const { return ownerContext_; }
  void SetOwnerContext(void* context) { ownerContext_ = context; }

 private:
  void* ownerContext_ = nullptr;
};

// The handler of a connection that failed.
enum class TcpEvent { Connect, Execute, Disconnect };

// What the listener calls for each connection, on the pool thread that
// serves it. A connect handler that fails resets the connection (nothing of
// it was recorded) without the disconnect handler; an execute handler that
// fails ends the connection, and the disconnect handler runs. Every failure
// of a handler is handed to OnException first.
struct TcpServerHandlers {
  std::function<void(TcpConnection&)> OnConnect;
  // Called whenever received bytes are buffered; it is expected to take them.
  std::function<void(TcpConnection&)> OnExecute;
  std::function<void(TcpConnection&)> OnDisconnect;
  // A handler's failure, with the port that accepted the connection (the
  // connection's own addresses may be gone by then); must not fail.
  std::function<void(TcpConnection&, TcpEvent, std::uint16_t localPort, std::string_view message)> OnException;
};

// A failure to listen. The message is "Could not bind socket. Address and
// port are already in use." for a port another socket holds, else
// "Socket Error # <code>" CR LF and the system's description.
class SocketError : public NumberedError {
 public:
  using NumberedError::NumberedError;
};

// A receive that found nothing within the read time-out.
class ReadTimeoutError : public std::runtime_error {
 public:
  ReadTimeoutError() : std::runtime_error("Read Timeout") {}
};

// Activation and deactivation come from one thread at a time (the service's
// control thread or the main thread); the handlers run on the pool.
class TcpServer {
 public:
  // threads: the size of the pool; 0 means the number of processor cores.
  explicit TcpServer(TcpServerHandlers handlers, unsigned threads = 0);
  // Deactivates (closing every connection) and stops the pool.
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // The ports to listen on, in order; when empty, activation listens on
  // DefaultPort alone.
  std::vector<std::uint16_t> Bindings;
  std::uint16_t DefaultPort = 12000;
  // The local IPv4 address to listen on, in host order; 0 (0.0.0.0) is
  // every local IPv4 address.
  std::uint32_t ListenAddress = 0;
  // How long a connection may wait for its next bytes before it ends with
  // ReadTimeoutError.
  std::chrono::milliseconds ReadTimeout{60000};
  // How long deactivation waits for open connections to end.
  std::chrono::milliseconds TerminateWaitTime{5000};

  // Listens on every binding in order, raising the open-file limit where
  // the bindings need it. When one fails, the sockets already opened are
  // closed and the failure (SocketError, or std::runtime_error when the
  // open-file limit cannot be met) propagates. Nothing when active.
  void Activate();

  // Stops accepting, closes every open connection and waits up to
  // TerminateWaitTime (looking every 250 ms) for all of them to end; fails
  // with "Terminate Thread Timeout" when some are left, and then still
  // counts as active. Nothing when inactive.
  void Deactivate();

  bool Active() const;
  std::size_t ConnectionCount() const;
  unsigned ThreadCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvel::platform
