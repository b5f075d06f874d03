/*
 * Couples a function that pushes bytes with one that pulls them through a bounded queue: write
 * fills it on a second thread, read drains it on the caller's. One mutex guards the queue and both
 * flags, and one condition variable wakes either side. Stop comes before the join, so that a
 * writer waiting for room is released.
 */
#include "jobs/BytePipe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace orvel {
namespace {

// Thrown into the writer when the reader stopped.
struct TReaderStopped {};

class TPipe {
 public:
  void Put(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pieces_.size() < kHeldPieces || stopped_; });
    if (stopped_) throw TReaderStopped{};
    pieces_.emplace_back(bytes);
    changed_.notify_all();
  }
  std::size_t Take(char* buffer, std::size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pieces_.empty() || ended_; });
    // Nothing queued means End was called: pieces left when the writer ends are given out first,
    // then 0.
    if (pieces_.empty()) return 0;
    std::string& front = pieces_.front();
    // A 10-byte piece read 4 at a time gives 4, 4 and 2 bytes.
    const std::size_t taken = std::min(size, front.size() - offset_);
    std::memcpy(buffer, front.data() + offset_, taken);
    offset_ += taken;
    if (offset_ == front.size()) {
      pieces_.pop_front();
      offset_ = 0;
      changed_.notify_all();
    }
    return taken;
  }
  void End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kHeldPieces = 4;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  std::size_t offset_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
};

}  // namespace

void PipeBytes(const std::function<void(const TByteSink&)>& write,
               const std::function<void(const TByteSource&)>& read) {
  TPipe pipe;
  std::exception_ptr writeFailure;
  std::thread writer([&] {
    try {
      write([&pipe](std::string_view bytes) {
        // An empty piece would make Take return 0, which tells the reader that the job has ended.
        if (!bytes.empty()) pipe.Put(bytes);
      });
    } catch (const TReaderStopped&) {
    } catch (...) {
      writeFailure = std::current_exception();
    }
    // Also after a failure, or the reader would wait for good.
    pipe.End();
  });
  std::exception_ptr readFailure;
  try {
    read([&pipe](char* buffer, std::size_t size) { return pipe.Take(buffer, size); });
  } catch (...) {
    readFailure = std::current_exception();
  }
  pipe.Stop();
  writer.join();
  if (readFailure) std::rethrow_exception(readFailure);
  if (writeFailure) std::rethrow_exception(writeFailure);
}

}  // namespace orvel
