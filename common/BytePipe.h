#pragma once
// Turns a writer that pushes bytes (a job written as sent, piece by piece)
// into a source that hands them out as asked: the writer runs on a thread of
// its own and waits while the pipe holds a bounded amount not yet read, so
// that a job of any length is read no further than its reader asks.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/OrvelJobBytes.h"

namespace orvel {

class TBytePipe {
 public:
  // Writes the bytes to the sink; what it returns is a problem with them
  // ("the hash of its bytes as sent is not the job index's").
  using TWriter = std::function<std::optional<std::string>(const TByteSink&)>;
  static constexpr std::size_t kHeld = 1 << 20;

  explicit TBytePipe(TWriter writer);
  // Close()s the pipe.
  ~TBytePipe();
  TBytePipe(const TBytePipe&) = delete;
  TBytePipe& operator=(const TBytePipe&) = delete;

  // Fills up to into.size() bytes, waiting for the writer; 0 at the end.
  std::size_t Read(std::span<std::uint8_t> into);
  // Stops the writer at its next bytes and waits for its thread.
  void Close();
  // Once Read gave 0, or after Close: the writer's problem, or the message
  // of its failure.
  std::optional<std::string> Problem() const;
  // The writer's failure itself, to be thrown again; none when it returned.
  std::exception_ptr Failure() const;

 private:
  struct TStopped {};
  void Run(const TWriter& writer);
  void Put(std::string_view bytes);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> held_;
  std::size_t taken_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  std::optional<std::string> problem_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// Runs write (on a thread of its own) and read together: read's source
// gives the bytes write hands to its sink, then 0 once write has returned.
// A failure of either is thrown here after both have stopped, read's first;
// read need not take every byte, and returning stops write at its next bytes.
void PipeBytes(const std::function<void(const TByteSink&)>& write,
               const std::function<void(const TByteSource&)>& read);

}  // namespace orvel
