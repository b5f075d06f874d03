#include "platform/EventLoopHooks.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <asio/posix/stream_descriptor.hpp>

#include "platform/linux/SystemText.h"

namespace orvel::platform::hooks {
namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// The signals are held back in every thread (the threads started later
// inherit the mask) and read from a descriptor that the loop watches: one
// that arrives before the loop runs waits in the kernel until it is read,
// and no signal handler ever runs. They stay held back after the first, so
// that a second Ctrl+C cannot cut the stop short.
class TSignalWatch final : public TTerminationWatch {
 public:
  TSignalWatch(asio::io_context& context, std::function<void()> onRequest)
      : descriptor_(context), onRequest_(std::move(onRequest)) {
    const sigset_t set = TerminationSignals();
    const int result = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (result != 0) throw std::runtime_error(SystemText(result));
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) throw std::runtime_error(SystemText(errno));
    descriptor_.assign(fd);
    Wait();
  }

 private:
  void Wait() {
    descriptor_.async_wait(asio::posix::descriptor_base::wait_read, [this](const std::error_code& error) {
      if (error) return;  // the watch is being destroyed
      if (ReadRequest()) {
        onRequest_();
      } else {
        Wait();
      }
    });
  }

  bool ReadRequest() {
    signalfd_siginfo info{};
    return read(descriptor_.native_handle(), &info, sizeof info) == static_cast<ssize_t>(sizeof info);
  }

  asio::posix::stream_descriptor descriptor_;
  std::function<void()> onRequest_;
};

}  // namespace

std::unique_ptr<TTerminationWatch> WatchTerminationRequests(asio::io_context& context,
                                                            std::function<void()> onRequest) {
  return std::make_unique<TSignalWatch>(context, std::move(onRequest));
}

}  // namespace orvel::platform::hooks
