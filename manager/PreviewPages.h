#pragma once
// The pages of one job for the preview, found as they are asked for: a
// worker renders them off the window's thread, up to the page asked for
// and then on to count the rest, keeping as many pages near the one asked
// for as a memory budget allows. A page that was let go is rendered anew
// from the job's start. Only the worker reads the job's bytes.

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/BytePipe.h"
#include "manager/PagePass.h"
#include "render/PageRenderer.h"

namespace orvel {

struct TPreviewProgress {
  // Pages found so far; all of them once Complete.
  int Found = 0;
  bool Complete = false;
  // Known once the job's first bytes were read.
  std::optional<render::Language> Language;
  // What the job holds that is not shown, and a problem with its bytes;
  // known once Complete.
  std::vector<std::string> Notes;
  // Why rendering stopped early.
  std::string Failure;
  // The worker has nothing left to do.
  bool Idle = false;
};

class TPreviewPages {
 public:
  static constexpr std::size_t kKeptBytes = 64 << 20;

  // writer gives the job's bytes anew each time it is called.
  TPreviewPages(TBytePipe::TWriter writer, render::RenderOptions options, std::size_t keptBytes = kKeptBytes);
  // Waits for the page being rendered.
  ~TPreviewPages();
  TPreviewPages(const TPreviewPages&) = delete;
  TPreviewPages& operator=(const TPreviewPages&) = delete;

  // The page (from 0) to render next, before any other.
  void Want(int page);
  // The page once rendered and kept; null until then, or past the end.
  std::shared_ptr<const render::Page> Page(int page) const;
  TPreviewProgress Progress() const;
  // Waits until the worker is idle, or has rendered the page wanted: for
  // whom cannot go on without it.
  void WaitForWanted() const;
  void WaitUntilIdle() const;

 private:
  void Run();
  bool HasWork() const;
  bool WantedReady() const;
  void Keep(int number, std::shared_ptr<const render::Page> page);

  const TBytePipe::TWriter writer_;
  const render::RenderOptions options_;
  const std::size_t keptBytes_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<int, std::shared_ptr<const render::Page>> kept_;
  std::map<int, std::size_t> keptSizes_;
  std::size_t keptTotal_ = 0;
  int wanted_ = 0;
  TPreviewProgress progress_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvel
