/*
 * Scans one long line on a worker thread in 1 MiB steps. The worker extends own_ without a lock
 * and merges it into found_ under mutex_ after each step; TakeInto copies from there to the
 * owner's checkpoints. The stop flag is read only between steps.
 */
#include "manager/LineMeasure.h"

#include <algorithm>


namespace orvel {
namespace {

// The scan looks at its stop flag between steps of this many bytes: a few
// milliseconds for the slowest bytes.
constexpr std::size_t kStep = 1 << 20;

}  // namespace

TLineMeasure::TLineMeasure(const TTextLines& lines, std::size_t index, const TLineSpan& span,
                           const TLineLayout& layout, bool escTokens, const TLineCheckpoints& known)
    : index_(index),
      span_(span),
      layout_(layout),
      escTokens_(escTokens),
      reader_(lines.Source().NewReader()),
      own_(known),
      found_(known) {
  done_ = known.Reached().Byte;
  thread_ = std::thread([this] {
    try {
      Run();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
    }
    // Set after a failure too, so being finished does not mean the line's end was reached.
    finished_ = true;
  });
}

TLineMeasure::~TLineMeasure() {
  stop_ = true;
  thread_.join();
}

void TLineMeasure::Run() {
  const TLineBytes bytes(*reader_, span_);
  for (std::size_t target = own_.Reached().Byte; target < bytes.Size() && !own_.ReachedEnd() && !stop_;) {
    // A line of 2.5 MiB scanned from byte 0 gets the targets 1, 2 and 2.5 MiB.
    target = std::min(bytes.Size(), target + kStep);
    layout_.ColumnOf(bytes, escTokens_, target, &own_);
    const std::lock_guard lock(mutex_);
    found_.Merge(own_);
    done_ = own_.Reached().Byte;
  }
}

bool TLineMeasure::TakeInto(TLineCheckpoints& checkpoints) {
  const std::lock_guard lock(mutex_);
  // The failure is kept, so later calls raise it again and merge nothing.
  if (failure_) std::rethrow_exception(failure_);
  checkpoints.Merge(found_);
  return found_.ReachedEnd();
}

}  // namespace orvel
