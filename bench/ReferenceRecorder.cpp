// The benchmark's yardsticks: the plainest recorders that could stand in
// for the capture service, so that its figures can be set beside what the
// machine allows. Both accept one connection at a time on any port of a
// range (blocking accept, then blocking reads until the peer closes).
//
//   ReferenceRecorder plain  --base P --count N --dir D
//     64 KiB reads appended to the port's file, opened once at the start.
//   ReferenceRecorder format --base P --count N --dir D
//     the capture format: each read of at most 32 KiB is one chunk with LF
//     turned into CR LF and a CR LF at its end (none added after a chunk
//     that ends with one), handed to the system in one write; the port's
//     file is opened for appending when a connection comes and closed when
//     it ends, as the service must.
//
// Files are named like the service's (06003.mon). SIGTERM ends the program.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/LoadOptions.h"

namespace {

constexpr std::size_t kPlainRead = 65536;
constexpr std::size_t kChunk = 32768;

volatile std::sig_atomic_t stopping = 0;

void OnTerminate(int) { stopping = 1; }

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

int Listen(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("socket");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind " + std::to_string(port));
  if (::listen(fd, SOMAXCONN) != 0) Fail("listen");
  return fd;
}

std::string PortFile(const std::string& dir, std::uint16_t port) {
  char name[16];
  std::snprintf(name, sizeof name, "/%05u.mon", static_cast<unsigned>(port));
  return dir + name;
}

int OpenAppending(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + path);
  return fd;
}

void WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Hands every read to onBytes until the peer closes or the read fails.
template <typename OnBytes>
void ReadUntilClosed(int peer, char* buffer, std::size_t size, OnBytes onBytes) {
  while (true) {
    const ssize_t got = ::read(peer, buffer, size);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR && !stopping) continue;
      return;
    }
    onBytes(static_cast<std::size_t>(got));
  }
}

// LF to CR LF, then the chunk's line end unless it ends with one already.
std::size_t FormatChunk(const char* in, std::size_t size, char* out) {
  char* to = out;
  for (std::size_t i = 0; i < size; ++i) {
    if (in[i] == '\n') *to++ = '\r';
    *to++ = in[i];
  }
  const bool endsWithLineEnd = to - out >= 2 && to[-2] == '\r' && to[-1] == '\n';
  if (!endsWithLineEnd) {
    *to++ = '\r';
    *to++ = '\n';
  }
  return static_cast<std::size_t>(to - out);
}

class Recorder {
 public:
  Recorder(bool format, std::uint16_t base, int count, std::string dir) : format_(format), dir_(std::move(dir)) {
    for (int i = 0; i < count; ++i) {
      const auto port = static_cast<std::uint16_t>(base + i);
      listeners_.push_back({Listen(port), POLLIN, 0});
      ports_.push_back(port);
      if (!format_) files_[port] = OpenAppending(PortFile(dir_, port));
    }
  }

  // The termination signals are held back except while waiting for a
  // connection, so that one arriving between the check and the wait cannot
  // be lost; a connection being served is finished first.
  void Run(const sigset_t& waitMask) {
    while (!stopping) {
      if (::ppoll(listeners_.data(), listeners_.size(), nullptr, &waitMask) < 0) {
        if (errno == EINTR) continue;
        Fail("poll");
      }
      for (std::size_t i = 0; i < listeners_.size() && !stopping; ++i) {
        if ((listeners_[i].revents & POLLIN) == 0) continue;
        const int peer = ::accept4(listeners_[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        Serve(peer, ports_[i]);
        ::close(peer);
      }
    }
  }

 private:
  void Serve(int peer, std::uint16_t port) {
    if (!format_) {
      const int file = files_[port];
      ReadUntilClosed(peer, buffer_.data(), kPlainRead, [&](std::size_t got) { WriteFully(file, buffer_.data(), got); });
      return;
    }
    const int file = OpenAppending(PortFile(dir_, port));
    ReadUntilClosed(peer, buffer_.data(), kChunk, [&](std::size_t got) {
      WriteFully(file, formatted_.data(), FormatChunk(buffer_.data(), got, formatted_.data()));
    });
    ::close(file);
  }

  bool format_;
  std::string dir_;
  std::vector<pollfd> listeners_;
  std::vector<std::uint16_t> ports_;
  std::map<std::uint16_t, int> files_;
  std::vector<char> buffer_ = std::vector<char>(kPlainRead);
  std::vector<char> formatted_ = std::vector<char>(2 * kChunk + 2);
};

}  // namespace

int main(int argc, char** argv) {
  try {
    const LoadOptions options(argc, argv);
    const std::string& mode = options.Mode();
    const long long base = options.Number("base", 0);
    const long long count = options.Number("count", 1);
    if ((mode != "plain" && mode != "format") || base < 1 || count < 1 || base + count > 65536) {
      throw std::runtime_error("usage: ReferenceRecorder plain|format --base P [--count N] --dir D");
    }
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t termination;
    sigset_t waitMask;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    ::sigprocmask(SIG_BLOCK, &termination, &waitMask);
    Recorder recorder(mode == "format", static_cast<std::uint16_t>(base), static_cast<int>(count),
                      options.Required("dir"));
    recorder.Run(waitMask);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "ReferenceRecorder: " << error.what() << "\n";
    return 1;
  }
}
