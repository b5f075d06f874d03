#pragma once

#include <cstdint>
#include <string_view>

// Loopback client sockets and a view of the listening ports, for driving a
// recorder from the load generator. Failures throw std::runtime_error with the
// port and the system's error text.

// A connected TCP socket to 127.0.0.1:port, closed on destruction.
class ClientSocket {
 public:
  explicit ClientSocket(int port);
  ~ClientSocket();
  ClientSocket(ClientSocket&& other) noexcept;
  ClientSocket& operator=(ClientSocket&&) = delete;
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  void SetNoDelay();
  void SendAll(std::string_view bytes);
  // Shuts down the sending side and waits until the server closes the
  // connection. False when the server reset it instead, or did not close it
  // within timeoutMs.
  bool HalfCloseAndWaitForClose(int timeoutMs);
  // Closes at once with a reset (SO_LINGER 0): unsent and unread data is dropped.
  void Reset();
  void Close();
  int Fd() const { return fd_; }
  // Microseconds the connect call took (a dropped handshake shows as about a second).
  std::int64_t ConnectMicros() const { return connectMicros_; }

 private:
  int fd_ = -1;
  std::int64_t connectMicros_ = 0;
};

// Number of ports in [base, base + count) that have a TCP socket listening on
// them, as the kernel reports it (sock_diag); nothing connects to the ports.
int CountListeningPorts(int base, int count);

// Whether every port in [base, base + count) can be bound on 0.0.0.0 now.
bool PortsAreFree(int base, int count);

// The first port of a run of count ports in [from, to] that can all be bound
// now, or -1.
int FindFreePorts(int count, int from, int to);

// Monotonic clock in microseconds.
std::int64_t NowMicros();
