#pragma once
// Turns a writer that pushes bytes (a job written as sent, piece by piece)
// into a source that hands them out as asked: the writer runs on a thread of
// its own and waits while the pipe holds a bounded amount not yet read, so
// that a job of any length is read no further than its reader asks.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  // Stops the writer where it waits, and waits for its thread.
  ~TBytePipe();
  TBytePipe(const TBytePipe&) = delete;
  TBytePipe& operator=(const TBytePipe&) = delete;

  // Fills up to into.size() bytes, waiting for the writer; 0 at the end.
  std::size_t Read(std::span<std::uint8_t> into);
  // Once Read gave 0: the writer's problem, or the message of its failure.
  std::optional<std::string> Problem() const;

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
  std::thread thread_;
};

}  // namespace orvel
