#pragma once
// The width of one long line measured on a thread of its own, so that the
// window goes on answering while gigabytes of it are scanned: the scan goes
// on from the checkpoints already known and leaves new ones as it passes,
// which the owner takes whenever it likes. Destroying it waits for the
// step of the scan under way: Stop, and destroy it once Finished, to wait
// for nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "manager/TextLayout.h"
#include "manager/TextLines.h"

namespace orvel {

class TLineMeasure {
 public:
  // The worker reads the line through a reader of its own.
  TLineMeasure(const TTextLines& lines, std::size_t index, const TLineSpan& span, const TLineLayout& layout,
               bool escTokens, const TLineCheckpoints& known);
  ~TLineMeasure();
  TLineMeasure(const TLineMeasure&) = delete;
  TLineMeasure& operator=(const TLineMeasure&) = delete;

  std::size_t Index() const { return index_; }
  const TLineSpan& Span() const { return span_; }
  // Merges what the scan found since the last call into checkpoints; true
  // once the line's end is reached. A read that failed is raised here.
  bool TakeInto(TLineCheckpoints& checkpoints);
  // The line's bytes passed so far.
  std::uint64_t Done() const { return done_; }
  void Stop() { stop_ = true; }
  bool Finished() const { return finished_; }

 private:
  void Run();

  const std::size_t index_;
  const TLineSpan span_;
  const TLineLayout layout_;
  const bool escTokens_;
  const std::unique_ptr<IByteSource> reader_;
  TLineCheckpoints own_;
  std::mutex mutex_;
  TLineCheckpoints found_;
  std::exception_ptr failure_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace orvel
