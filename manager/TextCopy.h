#pragma once
// A selection's text written out on a thread of its own, so that copying
// many megabytes never holds the window: first counted, the count stopping
// as soon as it passes the longest text allowed, then written into memory
// the owner gives once it knows the length. The lines are walked in order
// over a reader of the worker's own. Destroying it stops the work at once.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "manager/TextDocument.h"
#include "manager/TextSelection.h"

namespace orvel {

class TSelectionCopy {
 public:
  enum class TPhase { Counting, Counted, TooLarge, Writing, Written, Failed };

  // Copies what the document and selection hold now; the selection must be
  // active. longest is in UTF-16 units.
  TSelectionCopy(const TTextDocument& document, const TTextSelection& selection, std::u16string lineBreak,
                 std::size_t longest);
  ~TSelectionCopy();
  TSelectionCopy(const TSelectionCopy&) = delete;
  TSelectionCopy& operator=(const TSelectionCopy&) = delete;

  TPhase Phase() const { return phase_; }
  // Once Counted.
  std::size_t Length() const { return length_; }
  // Starts writing the text into text, of Length() units, which must stay
  // untouched until Written.
  void Write(std::span<char16_t> text);
  // The selection's bytes gone through in this phase, of Size().
  std::uint64_t Done() const { return done_; }
  std::uint64_t Size() const { return size_; }
  // Raises what made the work fail.
  [[noreturn]] void RethrowFailure() const { std::rethrow_exception(failure_); }

 private:
  void Run(ITextOut& out);
  void Start(std::function<void()> work);

  // One reader finds the lines, another reads their bytes, so that reading
  // a long line never drops the block the walk goes on in.
  const std::unique_ptr<IByteSource> walked_;
  const std::unique_ptr<IByteSource> read_;
  const TLineLayout layout_;
  const bool escTokens_;
  const std::u16string lineBreak_;
  const std::size_t longest_;
  TTextPosition first_;
  TTextPosition last_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  std::uint64_t size_ = 0;
  std::size_t length_ = 0;
  std::atomic<TPhase> phase_{TPhase::Counting};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> done_{0};
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace orvel
