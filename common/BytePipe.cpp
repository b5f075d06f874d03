/*
 * Runs a writer on a thread of its own and lets the caller pull its bytes through a bounded
 * buffer. Put and Read wait on one condition variable, under one mutex. A failed writer looks to
 * Read like a normal end, so Problem or Failure must be asked afterwards.
 */
#include "common/BytePipe.h"

#include <algorithm>
#include <cstring>

namespace orvel {

TBytePipe::TBytePipe(TWriter writer) : thread_([this, writer = std::move(writer)] { Run(writer); }) {}

TBytePipe::~TBytePipe() { Close(); }

void TBytePipe::Close() {
  // A second call, such as the destructor's after PipeBytes, finds the thread already joined.
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TBytePipe::Run(const TWriter& writer) {
  std::optional<std::string> problem;
  std::exception_ptr failure;
  try {
    problem = writer([this](std::string_view bytes) { Put(bytes); });
  } catch (const TStopped&) {
  } catch (const std::exception& error) {
    problem = error.what();
    failure = std::current_exception();
  } catch (...) {
    problem = "the job's bytes could not be written";
    failure = std::current_exception();
  }
  const std::lock_guard lock(mutex_);
  problem_ = std::move(problem);
  failure_ = failure;
  ended_ = true;
  changed_.notify_all();
}

void TBytePipe::Put(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  // The limit is tested before the append, not after: with kHeld - 1 bytes unread, a chunk of 10
  // still goes in whole, leaving kHeld + 9.
  changed_.wait(lock, [this] { return stopping_ || held_.size() - taken_ < kHeld; });
  if (stopping_) throw TStopped{};
  if (taken_ > 0) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  changed_.notify_all();
}

std::size_t TBytePipe::Read(std::span<std::uint8_t> into) {
  std::unique_lock lock(mutex_);
  // Bytes left when the writer ends are still handed out; after them each call returns 0.
  changed_.wait(lock, [this] { return ended_ || taken_ < held_.size(); });
  const std::size_t count = std::min(into.size(), held_.size() - taken_);
  if (count > 0) std::memcpy(into.data(), held_.data() + taken_, count);
  taken_ += count;
  changed_.notify_all();
  return count;
}

std::optional<std::string> TBytePipe::Problem() const {
  const std::lock_guard lock(mutex_);
  return problem_;
}

std::exception_ptr TBytePipe::Failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void PipeBytes(const std::function<void(const TByteSink&)>& write,
               const std::function<void(const TByteSource&)>& read) {
  TBytePipe pipe([&write](const TByteSink& sink) -> std::optional<std::string> {
    write(sink);
    return std::nullopt;
  });
  std::exception_ptr readFailure;
  try {
    read([&pipe](char* buffer, std::size_t size) {
      return pipe.Read({reinterpret_cast<std::uint8_t*>(buffer), size});
    });
  } catch (...) {
    readFailure = std::current_exception();
  }
  // Frees a writer still waiting in Put if read stopped early, and the join makes Failure final. A
  // read failure wins over the writer's.
  pipe.Close();
  if (readFailure) std::rethrow_exception(readFailure);
  if (const std::exception_ptr writeFailure = pipe.Failure()) std::rethrow_exception(writeFailure);
}

}  // namespace orvel
