#pragma once
// Looking for a text in a file of any size: the bytes are read window by
// window, so that only a few megabytes are ever in memory, on a thread of
// its own that shows how far it has come and can be stopped at once.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "manager/TextSearch.h"
#include "platform/SharedReadFile.h"

namespace orvel {

// Puts up to length bytes from offset into bytes, whose memory serves the
// next read again.
using TReadBytes = std::function<void(std::uint64_t offset, std::size_t length, std::string& bytes)>;

struct TFound {
  std::optional<TByteRange> Match;
  // Found only after going on from the other end.
  bool Wrapped = false;
};

// The first match from from on, or (backward) the last one that starts
// before from; when there is none, the search goes on from the other end.
// searched hears of each window looked at and returns false to stop.
TFound FindInBytes(const TReadBytes& read, std::uint64_t size, const TTextSearch& search, std::uint64_t from,
                   bool backward, const std::function<bool(std::uint64_t done)>& searched = {});

// FindInBytes over the first size bytes of a file, on a worker thread.
// Destroying it stops the work.
class TFileSearch {
 public:
  TFileSearch(std::shared_ptr<const platform::SharedReadFile> file, std::uint64_t size, TTextSearch search,
              std::uint64_t from, bool backward);
  ~TFileSearch();
  TFileSearch(const TFileSearch&) = delete;
  TFileSearch& operator=(const TFileSearch&) = delete;

  bool Done() const { return done_; }
  // Bytes looked at so far, of up to twice the size (going on from the
  // other end looks at bytes once more).
  std::uint64_t Searched() const { return searched_; }
  std::uint64_t Size() const { return size_; }
  // Once done; a read that failed is raised here.
  TFound Result();

 private:
  const std::shared_ptr<const platform::SharedReadFile> file_;
  const std::uint64_t size_;
  const TTextSearch search_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> searched_{0};
  TFound found_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace orvel
