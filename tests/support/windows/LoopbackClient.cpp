/*
 * Plays the client side of a TCP connection for tests through Winsock, and probes or occupies
 * ports. Sockets come from one helper that starts Winsock first, so callers need no setup of their
 * own. Handles are kept as int in the objects and widened again for each call. A peer connects in
 * its constructor and sends blocking; how the other side ended the connection is read from the
 * result of a receive.
 */
#include "tests/support/LoopbackClient.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace orvel::test {
namespace {

// Winsock is started once for the test program's life.
void StartWinsock() {
  // The initialiser runs once even with several threads calling, and its result is kept: after a
  // failed start, later calls throw too.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}

sockaddr_in Address(std::uint32_t host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  return address;
}

// Winsock reports errors through WSAGetLastError, not errno, so the message carries the number.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": socket error " + std::to_string(WSAGetLastError()));
}

SOCKET NewSocket() {
  StartWinsock();
  const SOCKET created = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (created == INVALID_SOCKET) Fail("socket");
  return created;
}

SOCKET AsSocket(int handle) { return static_cast<SOCKET>(handle); }

}  // namespace

// Socket handles fit the int the header keeps them in.
LoopbackPeer::LoopbackPeer(std::uint16_t port, std::uint32_t to, std::uint32_t from) {
  const SOCKET peer = NewSocket();
  const auto source = Address(from, 0);
  // A source of 0 leaves the address to the system; otherwise only the address is fixed and port 0
  // lets the system pick a free one.
  if (from != 0 && ::bind(peer, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
    ::closesocket(peer);
    Fail("bind to the source address");
  }
  const auto address = Address(to, port);
  if (::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(peer);
    Fail("connect to port " + std::to_string(port));
  }
  sockaddr_in local{};
  int length = sizeof local;
  ::getsockname(peer, reinterpret_cast<sockaddr*>(&local), &length);
  localPort_ = ntohs(local.sin_port);
  // Stored only once connected. A constructor that throws runs no destructor, so the failing paths
  // above close the handle themselves.
  socket_ = static_cast<int>(peer);
}

LoopbackPeer::~LoopbackPeer() { Close(); }

void LoopbackPeer::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // A send may accept fewer bytes than offered; the rest goes out in the next round.
    const int sent = ::send(AsSocket(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent == SOCKET_ERROR) Fail("send");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void LoopbackPeer::Close() {
  if (socket_ >= 0) ::closesocket(AsSocket(socket_));
  // The destructor calls Close again after an explicit one; -1 makes that second call do nothing.
  socket_ = -1;
}

bool LoopbackPeer::ClosedByServerWithin(std::chrono::milliseconds timeout) {
  WSAPOLLFD entry{AsSocket(socket_), POLLRDNORM, 0};
  if (WSAPoll(&entry, 1, static_cast<INT>(timeout.count())) <= 0) return false;
  char byte = 0;
  u_long available = 0;
  ::ioctlsocket(AsSocket(socket_), FIONREAD, &available);
  // The socket is blocking, so the receive runs only if it was reported readable with no bytes
  // waiting, which means an end or a reset. With data waiting the answer is false and the data
  // stays unread.
  return available == 0 && ::recv(AsSocket(socket_), &byte, 1, 0) <= 0;
}

// Wine's sockets may end a receive after a reset that came early as an
// orderly close; its Linux peers see the reset.
bool LoopbackPeer::SeesEveryReset() {
  // Wine's ntdll exports wine_get_version and the one of Windows does not, so finding it tells the
  // two apart.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

LoopbackPeer::End LoopbackPeer::SendAllAndAwaitEnd(std::string_view bytes, std::chrono::milliseconds timeout) {
  const auto resetOr = [] {
    const int error = WSAGetLastError();
    // Winsock may report a connection broken off by the other side under either code.
    if (error == WSAECONNRESET || error == WSAECONNABORTED) return End::Reset;
    // This is how a receive reports that its time-out ran out: the connection had not ended by
    // then.
    if (error == WSAETIMEDOUT) return End::StillOpen;
    Fail("send or receive");
  };
  const SOCKET peer = AsSocket(socket_);
  while (!bytes.empty()) {
    const int sent = ::send(peer, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent == SOCKET_ERROR) return resetOr();
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  ::shutdown(peer, SD_SEND);
  // A blocking receive with a time-out: Wine's WSAPoll reports a reset as a
  // hang-up after which the receive reads an orderly end.
  const DWORD milliseconds = static_cast<DWORD>(timeout.count());
  ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds), sizeof milliseconds);
  char buffer[256];
  while (true) {
    // Data is thrown away and the loop goes on. The time-out applies to each receive separately,
    // so arriving data starts the wait afresh.
    const int received = ::recv(peer, buffer, sizeof buffer, 0);
    if (received == 0) return End::Closed;
    if (received == SOCKET_ERROR) return resetOr();
  }
}

// Without options a bind fails only where a socket holds the port.
bool PortIsListening(std::uint16_t port) {
  const SOCKET probe = NewSocket();
  const auto address = Address(INADDR_ANY, port);
  const bool held = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;
  ::closesocket(probe);
  return held;
}

// Listens without accepting, which keeps the port occupied until the destructor closes the socket.
PortHolder::PortHolder(std::uint16_t port) {
  const SOCKET holder = NewSocket();
  const auto address = Address(INADDR_ANY, port);
  if (::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(holder, 1) != 0) {
    ::closesocket(holder);
    Fail("hold port " + std::to_string(port));
  }
  socket_ = static_cast<int>(holder);
}

PortHolder::~PortHolder() { ::closesocket(AsSocket(socket_)); }

}  // namespace orvel::test
