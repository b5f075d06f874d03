#include "manager/PreviewPages.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace orvel {
namespace {

// About what a page holds in memory.
std::size_t SizeOf(const render::Page& page) {
  std::size_t size = sizeof page;
  for (const render::PageItem& item : page.items) {
    size += sizeof item;
    if (const auto* bitmap = std::get_if<render::Bitmap>(&item)) size += bitmap->bits.size();
    if (const auto* run = std::get_if<render::TextRun>(&item)) size += run->text.size() * 8;
  }
  return size;
}

}  // namespace

TPreviewPages::TPreviewPages(TBytePipe::TWriter writer, render::RenderOptions options, std::size_t keptBytes)
    : writer_(std::move(writer)), options_(std::move(options)), keptBytes_(keptBytes), thread_([this] { Run(); }) {}

TPreviewPages::~TPreviewPages() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TPreviewPages::Want(int page) {
  {
    const std::lock_guard lock(mutex_);
    wanted_ = std::max(0, page);
    progress_.Idle = !HasWork();
  }
  changed_.notify_all();
}

std::shared_ptr<const render::Page> TPreviewPages::Page(int page) const {
  const std::lock_guard lock(mutex_);
  const auto found = kept_.find(page);
  return found == kept_.end() ? nullptr : found->second;
}

TPreviewProgress TPreviewPages::Progress() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

void TPreviewPages::WaitForWanted() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return progress_.Idle || WantedReady(); });
}

void TPreviewPages::WaitUntilIdle() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return progress_.Idle; });
}

bool TPreviewPages::WantedReady() const {
  return kept_.contains(wanted_) || (progress_.Complete && wanted_ >= progress_.Found);
}

// The page wanted is not kept, or the rest of the job is not counted yet.
bool TPreviewPages::HasWork() const { return !progress_.Failure.empty() ? false : !WantedReady() || !progress_.Complete; }

void TPreviewPages::Run() {
  // Only the worker touches its pass over the job.
  std::unique_ptr<TPagePass> pass;
  std::unique_lock lock(mutex_);
  for (;;) {
    progress_.Idle = !HasWork();
    changed_.notify_all();
    changed_.wait(lock, [this] { return stopping_ || HasWork(); });
    if (stopping_) return;
    // A page behind the pass that was let go: the job is read anew.
    const bool restart = !pass || (!kept_.contains(wanted_) && wanted_ < pass->Count());
    lock.unlock();
    std::optional<render::Page> page;
    std::vector<std::string> notes;
    std::string failure;
    try {
      if (restart) {
        pass.reset();
        pass = std::make_unique<TPagePass>(writer_, options_);
      }
      page = pass->Next();
      if (!page) notes = pass->EndNotes();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    lock.lock();
    if (!failure.empty()) {
      progress_.Failure = failure;
      progress_.Complete = true;
      continue;
    }
    if (!progress_.Language) progress_.Language = pass->UsedLanguage();
    if (!page) {
      // The pass stays at its end, so that a page behind it starts a new one.
      progress_.Found = pass->Count();
      progress_.Complete = true;
      progress_.Notes = std::move(notes);
      continue;
    }
    progress_.Found = std::max(progress_.Found, pass->Count());
    Keep(pass->Count() - 1, std::make_shared<const render::Page>(std::move(*page)));
  }
}

// Keeps the page, then lets go of the pages farthest from the one wanted
// while more than the budget is kept; the page wanted always stays.
void TPreviewPages::Keep(int number, std::shared_ptr<const render::Page> page) {
  const std::size_t size = SizeOf(*page);
  kept_[number] = std::move(page);
  keptSizes_[number] = size;
  keptTotal_ += size;
  while (keptTotal_ > keptBytes_ && kept_.size() > 1) {
    const int first = kept_.begin()->first;
    const int last = kept_.rbegin()->first;
    const int dropped = std::abs(first - wanted_) > std::abs(last - wanted_) ? first : last;
    if (dropped == wanted_) break;
    keptTotal_ -= keptSizes_[dropped];
    keptSizes_.erase(dropped);
    kept_.erase(dropped);
  }
}

}  // namespace orvel
