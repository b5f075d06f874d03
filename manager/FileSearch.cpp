/*
 * Searches a file in windows of 4 MiB, forward or backward from a position, then goes on through
 * the part not yet looked at. FindInBytes runs the two passes over one TWindows, which carries the
 * progress count and the stop flag from the first to the second. TFileSearch runs this on its own
 * thread and hands the result over through the atomic done_.
 */
#include "manager/FileSearch.h"

#include <algorithm>
#include <utility>

namespace orvel {
namespace {

// Read at a time, and a match's length less one more, so that a match
// across two windows is found whole.
constexpr std::size_t kWindow = 4 << 20;

// Turns an offset within the window into one within the file; no match stays no match.
std::optional<TByteRange> Shifted(std::optional<TByteRange> match, std::uint64_t by) {
  if (match) match->Offset += static_cast<std::size_t>(by);
  return match;
}

// Keeps references to its arguments, so it must not outlive the FindInBytes call that made it.
class TWindows {
 public:
  TWindows(const TReadBytes& read, const TTextSearch& search, const std::function<bool(std::uint64_t)>& searched)
      : read_(read), search_(search), searched_(searched), overlap_(search.Length() == 0 ? 0 : search.Length() - 1) {}

  bool Stopped() const { return stopped_; }

  // The first match that starts in [from, to).
  std::optional<TByteRange> Forward(std::uint64_t from, std::uint64_t to, std::uint64_t size) {
    for (std::uint64_t at = from; at < to && !stopped_; at += kWindow) {
      const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, to - at));
      // The overlap may reach past to, but not past size: a match need only start before to.
      read_(at, static_cast<std::size_t>(std::min<std::uint64_t>(length + overlap_, size - at)), window_);
      const auto match = search_.FindForward(window_, 0);
      // A match at length or later starts in the next window and is left to it. For a text of 5
      // bytes the overlap is 4, so one starting at 4194304 is found there at offset 0.
      if (match && match->Offset < length) return Shifted(match, at);
      Looked(length);
    }
    return std::nullopt;
  }

  // The last match that starts in [from, before).
  std::optional<TByteRange> Backward(std::uint64_t from, std::uint64_t before, std::uint64_t size) {
    while (before > from && !stopped_) {
      const std::uint64_t at = before - std::min<std::uint64_t>(before - from, kWindow);
      const std::size_t length = static_cast<std::size_t>(before - at);
      read_(at, static_cast<std::size_t>(std::min<std::uint64_t>(length + overlap_, size - at)), window_);
      // The limit length keeps out matches that start in the overlap, which belongs to the window
      // searched before.
      if (const auto match = search_.FindBackward(window_, length)) return Shifted(match, at);
      Looked(length);
      before = at;
    }
    return std::nullopt;
  }

 private:
  void Looked(std::uint64_t bytes) {
    // Counts windows without a match, over both passes.
    done_ += bytes;
    if (searched_ && !searched_(done_)) stopped_ = true;
  }

  const TReadBytes& read_;
  const TTextSearch& search_;
  const std::function<bool(std::uint64_t)>& searched_;
  const std::size_t overlap_;
  // One buffer for every window: a fresh one of megabytes would be fresh
  // pages from the system each time.
  std::string window_;
  std::uint64_t done_ = 0;
  bool stopped_ = false;
};

}  // namespace

TFound FindInBytes(const TReadBytes& read, std::uint64_t size, const TTextSearch& search, std::uint64_t from,
                   bool backward, const std::function<bool(std::uint64_t)>& searched) {
  TWindows windows(read, search, searched);
  from = std::min(from, size);
  TFound found;
  found.Match = backward ? windows.Backward(0, from, size) : windows.Forward(from, size, size);
  // A stopped search gives the same empty result as one that found nothing.
  if (found.Match || windows.Stopped()) return found;
  // With size 100 and from 40, forward looks at starts 40 to 99, then 0 to 39; backward takes the
  // same two ranges in the other order, each from its end.
  found.Match = backward ? windows.Backward(from, size, size) : windows.Forward(0, from, size);
  found.Wrapped = found.Match.has_value();
  return found;
}

TFileSearch::TFileSearch(std::shared_ptr<const platform::SharedReadFile> file, std::uint64_t size, TTextSearch search,
                         std::uint64_t from, bool backward)
    : file_(std::move(file)), size_(size), search_(std::move(search)), thread_([this, from, backward] {
        try {
          const TReadBytes read = [this](std::uint64_t offset, std::size_t length, std::string& bytes) {
            bytes.resize(length);
            // Cuts the buffer to what was read, so no filler is searched.
            bytes.resize(file_->ReadAt(offset, bytes.data(), length));
          };
          found_ = FindInBytes(read, size_, search_, from, backward, [this](std::uint64_t done) {
            searched_ = done;
            return !stop_;
          });
        } catch (...) {
          failure_ = std::current_exception();
        }
        // Set last: found_ and failure_ have no lock, so they may be read only once Done() is
        // true.
        done_ = true;
      }) {}

TFileSearch::~TFileSearch() {
  // Seen after the current window, so the join waits for that one at most.
  stop_ = true;
  thread_.join();
}

TFound TFileSearch::Result() {
  // Raises a failure once; a later call returns an empty result.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return found_;
}

}  // namespace orvel
