#pragma once
// Printing and saving a job's pages off the window's thread: a worker of its
// own makes one pass over the job from its first page and either hands each
// page of the range to a sink on the worker (a PDF file), or keeps a few
// pages ahead for the window's thread to take (a printer, which may only be
// painted on that thread). Stopping ends the pass after the page being
// rendered.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/BytePipe.h"
#include "render/PageRenderer.h"

namespace orvel {

// Pages from 1; 0 for no bound.
struct TPageRange {
  int First = 0;
  int Last = 0;
};

// Takes the pages on the worker.
class IPageSink {
 public:
  virtual ~IPageSink() = default;
  virtual void Add(const render::Page& page) = 0;
  // After the last page, unless stopped or failed.
  virtual void Finish() = 0;
};

struct TOutputProgress {
  // Pages of the range rendered so far.
  int Rendered = 0;
  // Rendered and not taken yet.
  int Waiting = 0;
  // The worker is done: all pages rendered (and the sink finished), stopped
  // or failed.
  bool Finished = false;
  std::string Failure;
};

class TPageOutput {
 public:
  // Pages rendered ahead of the one taken when there is no sink.
  static constexpr std::size_t kPagesAhead = 2;

  // Pages go to the sink when one is given, else they wait to be taken.
  TPageOutput(TBytePipe::TWriter writer, render::RenderOptions options, TPageRange range,
              std::unique_ptr<IPageSink> sink = nullptr);
  // Stops and waits for the worker.
  ~TPageOutput();
  TPageOutput(const TPageOutput&) = delete;
  TPageOutput& operator=(const TPageOutput&) = delete;

  void Stop();
  // The next page rendered, in order; none while none waits.
  std::optional<render::Page> Take();
  TOutputProgress Progress() const;

 private:
  void Run();
  void Deliver(render::Page page);

  const TBytePipe::TWriter writer_;
  const render::RenderOptions options_;
  const TPageRange range_;
  const std::unique_ptr<IPageSink> sink_;
  mutable std::mutex mutex_;
  std::condition_variable taken_;
  std::deque<render::Page> waiting_;
  TOutputProgress progress_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvel
