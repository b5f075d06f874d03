/*
 * Writes a selection's text in two passes on a worker thread. The constructor starts the first,
 * which only counts units; once the phase is Counted the owner provides memory of that length and
 * calls Write for the second. Both passes go through Run and differ only in the ITextOut they
 * write to. The worker reports through phase_ and done_, and stop_ makes the outputs throw
 * TStopped to unwind it.
 */
#include "manager/TextCopy.h"

#include <algorithm>

namespace orvel {
namespace {

// Ends the work from inside the layout's writing.
struct TStopped {};

class TCountOut final : public ITextOut {
 public:
  TCountOut(const std::atomic<bool>& stop, std::size_t longest) : stop_(stop), longest_(longest) {}
  void Write(std::u16string_view text) override {
    Count += text.size();
    // Checked after adding, so a text of exactly longest_ units still passes.
    if (Count > longest_ || stop_) throw TStopped();
  }
  std::size_t Count = 0;

 private:
  const std::atomic<bool>& stop_;
  const std::size_t longest_;
};

class TSpanOut final : public ITextOut {
 public:
  TSpanOut(const std::atomic<bool>& stop, std::span<char16_t> text) : stop_(stop), rest_(text) {}
  void Write(std::u16string_view text) override {
    if (stop_) throw TStopped();
    // Guards the owner's memory should the second pass yield more than was counted; the exception
    // ends in Start as the phase Failed.
    if (text.size() > rest_.size()) throw std::logic_error("The selected text is longer than its space");
    std::copy(text.begin(), text.end(), rest_.begin());
    rest_ = rest_.subspan(text.size());
  }

 private:
  const std::atomic<bool>& stop_;
  std::span<char16_t> rest_;
};

// Gathers copies into writes of about 4096 units. A break of 2 units gives 2048 copies a write, so
// 5000 breaks go out as 2048, 2048 and 904. The inner max avoids dividing by zero for an empty
// text, the outer one keeps at least one copy for a long text.
void WriteRepeated(ITextOut& out, std::u16string_view text, std::uint64_t count) {
  const std::size_t perWrite = std::max<std::size_t>(1, 4096 / std::max<std::size_t>(1, text.size()));
  std::u16string buffer;
  for (std::size_t i = 0; i < std::min<std::uint64_t>(count, perWrite); ++i) buffer.append(text);
  for (std::uint64_t left = count; left > 0;) {
    const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, perWrite));
    out.Write(std::u16string_view(buffer).substr(0, now * text.size()));
    left -= now;
  }
}

}  // namespace

TSelectionCopy::TSelectionCopy(const TTextDocument& document, const TTextSelection& selection,
                               std::u16string lineBreak, std::size_t longest)
    : walked_(document.Lines().Source().NewReader()),
      read_(document.Lines().Source().NewReader()),
      layout_(document.Layout()),
      escTokens_(document.EscTokens()),
      lineBreak_(std::move(lineBreak)),
      longest_(longest),
      first_(selection.First()),
      last_(selection.Last()) {
  const TTextLines& lines = document.Lines();
  last_.Line = std::min(last_.Line, lines.LineCount() - 1);
  start_ = lines.LineStart(first_.Line);
  const TLineSpan lastSpan = lines.Span(last_.Line);
  // Counts whole lines, from the start of the first to the end of the last, whatever the columns:
  // it measures progress, not the length of the text.
  size_ = lastSpan.Start + lastSpan.Length - start_;
  end_ = lines.Size();
  // Started last, since the worker reads the members set above.
  Start([this] {
    TCountOut out(stop_, longest_);
    try {
      Run(out);
      // Stored before the phase, so that whoever sees Counted also sees the length.
      length_ = out.Count;
      phase_ = TPhase::Counted;
    } catch (const TStopped&) {
      // TStopped has two causes: with stop_ unset it was the limit that was passed.
      if (!stop_) phase_ = TPhase::TooLarge;
    }
  });
}

TSelectionCopy::~TSelectionCopy() {
  // Set before the join, which would otherwise wait for the whole pass.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TSelectionCopy::Write(std::span<char16_t> text) {
  // The counting thread has to be joined even when finished: assigning to a joinable std::thread
  // terminates the program.
  if (thread_.joinable()) thread_.join();
  done_ = 0;
  phase_ = TPhase::Writing;
  Start([this, text] {
    TSpanOut out(stop_, text);
    try {
      Run(out);
      phase_ = TPhase::Written;
    } catch (const TStopped&) {
    }
  });
}

void TSelectionCopy::Start(std::function<void()> work) {
  thread_ = std::thread([this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      // An exception leaving a thread function would end the program, so it is kept for
      // RethrowFailure, and stored before the phase that announces it.
      failure_ = std::current_exception();
      phase_ = TPhase::Failed;
    }
  });
}

// The lines from the first to the last, the first from its column and the
// last up to its own.
void TSelectionCopy::Run(ITextOut& out) {
  TLineWalker walker(*walked_, start_, end_);
  for (std::size_t line = first_.Line; line <= last_.Line; ++line) {
    if (line > first_.Line) {
      // A flood of empty lines is a run of line breaks.
      const std::uint64_t empty = walker.EmptyLines(last_.Line - line + 1);
      if (empty > 0) {
        WriteRepeated(out, lineBreak_, empty);
        line += static_cast<std::size_t>(empty) - 1;
        done_.store(walker.Offset() - start_, std::memory_order_relaxed);
        if (stop_) throw TStopped();
        continue;
      }
    }
    const TLineSpan span = walker.Next();
    if (line > first_.Line) out.Write(lineBreak_);
    const TColumn from = line == first_.Line ? first_.Column : 0;
    const TColumn to = line == last_.Line ? last_.Column : kAllColumns;
    if (span.Length > 0 && to > from)
      layout_.WriteText(out, TLineBytes(*read_, span), escTokens_, from, to - from, TTabText::Tab);
    // Told now and then: a store per line of a flood of empty lines costs.
    if ((line & 0x3FFF) == 0) {
      // Relaxed is enough: done_ is a progress figure and no other data is read on the strength of
      // it.
      done_.store(walker.Offset() - start_, std::memory_order_relaxed);
      if (stop_) throw TStopped();
    }
  }
}

}  // namespace orvel
