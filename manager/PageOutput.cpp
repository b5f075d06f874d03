/*
 * Runs one page pass on a worker thread that starts with the object. Run() pulls the pages, drops
 * those before the range and hands the rest to Deliver(), which feeds the sink or queues them for
 * Take(). The queue, progress and stop flag are guarded by mutex_.
 */
#include "manager/PageOutput.h"

#include <exception>

#include "manager/PagePass.h"

namespace orvel {

// thread_ is declared last, so everything Run() uses is built before the worker starts.
TPageOutput::TPageOutput(TBytePipe::TWriter writer, render::RenderOptions options, TPageRange range,
                         std::unique_ptr<IPageSink> sink)
    : writer_(std::move(writer)),
      options_(std::move(options)),
      range_(range),
      sink_(std::move(sink)),
      thread_([this] { Run(); }) {}

TPageOutput::~TPageOutput() {
  // Without this, a worker waiting for room in the queue would never wake and join() would hang.
  Stop();
  thread_.join();
}

void TPageOutput::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  taken_.notify_all();
}

std::optional<render::Page> TPageOutput::Take() {
  std::optional<render::Page> page;
  {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    page = std::move(waiting_.front());
    waiting_.pop_front();
    progress_.Waiting = static_cast<int>(waiting_.size());
  }
  taken_.notify_all();
  return page;
}

TOutputProgress TPageOutput::Progress() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

void TPageOutput::Run() {
  std::string failure;
  try {
    TPagePass pass(writer_, options_);
    for (;;) {
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) break;
      }
      // For pages 3 to 5, pages 1 and 2 are rendered but not delivered, and the loop ends before
      // page 6 is rendered.
      if (range_.Last > 0 && pass.Count() >= range_.Last) break;
      auto page = pass.Next();
      if (!page) break;
      if (pass.Count() >= range_.First) Deliver(std::move(*page));
    }
    bool stopped;
    {
      const std::lock_guard lock(mutex_);
      stopped = stopping_;
    }
    if (sink_ && !stopped) sink_->Finish();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  const std::lock_guard lock(mutex_);
  progress_.Failure = std::move(failure);
  progress_.Finished = true;
}

// To the sink, or into the pages waiting once there is room for it.
void TPageOutput::Deliver(render::Page page) {
  if (sink_) {
    // Called without the lock, so Progress() and Stop() need not wait for the sink.
    sink_->Add(page);
    const std::lock_guard lock(mutex_);
    ++progress_.Rendered;
    return;
  }
  std::unique_lock lock(mutex_);
  taken_.wait(lock, [this] { return stopping_ || waiting_.size() < kPagesAhead; });
  if (stopping_) return;
  waiting_.push_back(std::move(page));
  progress_.Waiting = static_cast<int>(waiting_.size());
  ++progress_.Rendered;
}

}  // namespace orvel
