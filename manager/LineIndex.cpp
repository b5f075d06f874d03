#include "manager/LineIndex.h"

#include <algorithm>

#include "manager/LineBreakFinder.h"

namespace orvel {
namespace {

// Runs the line-break rules over bytes that follow state. onLine(line,
// start) hears of each line begun and returns false to stop the scan right
// there; onContent(from, to) hears of each stretch of a line's own bytes.
// False when stopped.
template <class OnLine, class OnContent>
bool Scan(TScanState& s, std::string_view bytes, OnLine onLine, OnContent onContent) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = bytes[i];
    switch (s.State) {
      case TBreakState::AtLineStart:
        s.LineStart = s.Offset + i;
        ++s.Lines;
        s.State = TBreakState::InLine;
        if (!onLine(s.Lines - 1, s.LineStart)) {
          s.Offset += i;
          return false;
        }
        break;
      case TBreakState::InLine: {
        const std::size_t end = FindLineBreak(bytes, i);
        if (end > i) onContent(s.Offset + i, s.Offset + end);
        i = end;
        if (end == size) break;
        s.Longest = std::max(s.Longest, s.Offset + end - s.LineStart);
        const char b = bytes[i++];
        s.State = b == '\r' ? TBreakState::AfterCr : b == '\n' ? TBreakState::AtLineStart : TBreakState::AfterFf;
        break;
      }
      case TBreakState::AfterFf:
        if (c == '\r') {
          ++i;
          s.State = TBreakState::AfterFfCr;
          break;
        }
        [[fallthrough]];
      case TBreakState::AfterCr:
      case TBreakState::AfterFfCr:
        if (c == '\n') ++i;
        s.State = TBreakState::AtLineStart;
        break;
    }
  }
  s.Offset += size;
  return true;
}

// Scans the source's bytes from state on, up to end.
template <class OnLine>
void ScanSource(const IByteSource& source, TScanState& s, std::uint64_t end, OnLine onLine) {
  while (s.Offset < end) {
    const std::uint64_t block = s.Offset / IByteSource::kBlockSize;
    const std::string_view bytes = source.Block(block);
    const std::uint64_t within = s.Offset - block * IByteSource::kBlockSize;
    if (within >= bytes.size()) return;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - within, end - s.Offset));
    if (!Scan(s, bytes.substr(static_cast<std::size_t>(within), length), onLine, [](std::uint64_t, std::uint64_t) {}))
      return;
  }
}

TScanState StateAt(const TLineMark& mark) {
  TScanState s;
  s.Offset = mark.Offset;
  s.Lines = mark.Line + 1;
  s.State = TBreakState::InLine;
  return s;
}

}  // namespace

std::string_view TMemoryBytes::Block(std::uint64_t index) const {
  const std::uint64_t from = index * kBlockSize;
  if (from >= bytes_.size()) return {};
  return bytes_.substr(static_cast<std::size_t>(from), kBlockSize);
}

void TLineIndexBuilder::Mark(std::uint64_t line, std::uint64_t offset) {
  marks_.push_back({line, offset});
  state_.LastMark = offset;
}

// A line's start is marked before any mark inside it, so that the first mark
// of a line is always its start.
void TLineIndexBuilder::MarkContent(std::uint64_t from, std::uint64_t to) {
  while (to - state_.LastMark > TLineIndex::kBytesPerMark) {
    const std::uint64_t at = std::max(from, state_.LastMark + TLineIndex::kBytesPerMark);
    if (at >= to) return;
    if (!state_.LineMarked) {
      Mark(state_.Lines - 1, state_.LineStart);
      state_.LineMarked = true;
      continue;
    }
    Mark(state_.Lines - 1, at);
  }
}

void TLineIndexBuilder::Add(std::string_view bytes) {
  Scan(
      state_, bytes,
      [this](std::uint64_t line, std::uint64_t start) {
        state_.LineMarked = line % TLineIndex::kLinesPerMark == 0;
        if (state_.LineMarked) Mark(line, start);
        return true;
      },
      [this](std::uint64_t from, std::uint64_t to) { MarkContent(from, to); });
}

// The first byte goes through the rules (it may end a break or begin a
// line); the rest are the line's own.
void TLineIndexBuilder::AddZeros(std::uint64_t count) {
  if (count == 0) return;
  Add(std::string_view("\0", 1));
  MarkContent(state_.Offset, state_.Offset + count - 1);
  state_.Offset += count - 1;
}

void TLineIndex::Add(std::string_view bytes) {
  TLineIndexBuilder builder(state_);
  builder.Add(bytes);
  Extend(builder.TakeMarks(), builder.State());
}

void TLineIndex::Extend(const std::vector<TLineMark>& marks, const TScanState& state) {
  marks_.insert(marks_.end(), marks.begin(), marks.end());
  state_ = state;
}

std::uint64_t TLineIndex::LongestLine() const {
  const bool open = state_.State == TBreakState::InLine;
  return std::max(state_.Longest, open ? state_.Offset - state_.LineStart : 0);
}

std::uint64_t TLineIndex::LineStart(const IByteSource& source, std::uint64_t index) const {
  const auto at = std::lower_bound(marks_.begin(), marks_.end(), index,
                                   [](const TLineMark& mark, std::uint64_t line) { return mark.Line < line; });
  if (at != marks_.end() && at->Line == index) return at->Offset;
  // Line 0 always has a mark, so one lies before.
  TScanState s = StateAt(*std::prev(at));
  std::uint64_t start = s.Offset;
  ScanSource(source, s, End(), [&](std::uint64_t line, std::uint64_t begun) {
    start = begun;
    return line < index;
  });
  return start;
}

TLineSpan TLineIndex::Line(const IByteSource& source, std::uint64_t index) const {
  TLineSpan span;
  span.Start = LineStart(source, index);
  // The line's last mark, when it has marks inside it.
  const auto after = std::upper_bound(marks_.begin(), marks_.end(), index,
                                      [](std::uint64_t line, const TLineMark& mark) { return line < mark.Line; });
  std::uint64_t from = span.Start;
  if (after != marks_.begin() && std::prev(after)->Line == index) from = std::prev(after)->Offset;
  for (std::uint64_t offset = from; offset < End();) {
    const std::uint64_t block = offset / IByteSource::kBlockSize;
    const std::string_view bytes = source.Block(block);
    const std::uint64_t within = offset - block * IByteSource::kBlockSize;
    if (within >= bytes.size()) break;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - within, End() - offset));
    const std::string_view part = bytes.substr(static_cast<std::size_t>(within), length);
    const std::size_t stop = FindLineBreak(part, 0);
    if (stop != part.size()) {
      span.Length = offset + stop - span.Start;
      span.PageBreak = part[stop] == '\f';
      return span;
    }
    offset += length;
  }
  span.Length = End() - span.Start;
  return span;
}

std::uint64_t TLineIndex::LineOf(const IByteSource& source, std::uint64_t offset) const {
  if (offset >= End()) return LineCount() - 1;
  const auto after = std::upper_bound(marks_.begin(), marks_.end(), offset,
                                      [](std::uint64_t at, const TLineMark& mark) { return at < mark.Offset; });
  TScanState s = StateAt(*std::prev(after));
  std::uint64_t found = s.Lines - 1;
  ScanSource(source, s, End(), [&](std::uint64_t line, std::uint64_t start) {
    if (start > offset) return false;
    found = line;
    return true;
  });
  return found;
}

}  // namespace orvel
