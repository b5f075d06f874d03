#include "manager/LineIndex.h"

#include <algorithm>

#include "manager/LineBreakFinder.h"

namespace orvel {
namespace {

// How a line began: after a break, or at a CR of a run that is not followed
// by an LF (an empty line that the CR ends); the first of those in a long
// run is marked, so that no lookup scans a whole run to tell it apart.
enum class TLineBegun { AfterBreak, InCrRun, OpensLongCrRun };

constexpr auto kNoContent = [](std::uint64_t, std::uint64_t) {};

// Lines begun at the CRs after the first of a run that ended at runEnd
// without an LF.
template <class OnLine>
bool BeginCrRunLines(TScanState& s, std::uint64_t runEnd, OnLine& onLine) {
  const bool longRun = runEnd - s.RunStart > TLineIndex::kLinesPerMark;
  for (std::uint64_t at = s.RunStart + 1; at < runEnd; ++at) {
    s.LineStart = at;
    s.LineContinuations = 0;
    ++s.Lines;
    const bool opens = longRun && at == s.RunStart + 1;
    if (!onLine(s.Lines - 1, at, opens ? TLineBegun::OpensLongCrRun : TLineBegun::InCrRun)) return false;
  }
  return true;
}

// Runs the line-break rules over bytes that follow state. onLine(line,
// start, begun) hears of each line begun and returns false to stop the scan
// right there; onContent(from, to) hears of each stretch of a line's own
// bytes, onCrsBeforeLf(from, to) of each run of CRs that an LF ends. False
// when stopped.
template <class OnLine, class OnContent, class OnCrsBeforeLf>
bool Scan(TScanState& s, std::string_view bytes, OnLine onLine, OnContent onContent, OnCrsBeforeLf onCrsBeforeLf) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = bytes[i];
    switch (s.State) {
      case TBreakState::AtLineStart:
        s.LineStart = s.Offset + i;
        s.LineContinuations = 0;
        ++s.Lines;
        s.State = TBreakState::InLine;
        if (!onLine(s.Lines - 1, s.LineStart, TLineBegun::AfterBreak)) {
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
        s.LongestChars = std::max(s.LongestChars, s.Offset + end - s.LineStart - s.LineContinuations);
        const char b = bytes[i];
        if (b == '\r') s.RunStart = s.Offset + i;
        s.State = b == '\r' ? TBreakState::AfterCr : b == '\n' ? TBreakState::AtLineStart : TBreakState::AfterFf;
        ++i;
        break;
      }
      case TBreakState::AfterFf:
        if (c == '\r') s.RunStart = s.Offset + i;
        if (c == '\r' || c == '\n') ++i;
        s.State = c == '\r' ? TBreakState::AfterCr : TBreakState::AtLineStart;
        break;
      case TBreakState::AfterCr: {
        while (i < size && bytes[i] == '\r') ++i;
        if (i == size) break;
        const std::uint64_t runEnd = s.Offset + i;
        s.State = TBreakState::AtLineStart;
        if (bytes[i] == '\n') {
          onCrsBeforeLf(s.RunStart, runEnd);
          ++i;
        } else if (!BeginCrRunLines(s, runEnd, onLine)) {
          s.Offset += i;
          return false;
        }
        break;
      }
      case TBreakState::InLoneCrs:
        if (c != '\r') {
          s.State = TBreakState::AtLineStart;
          break;
        }
        s.LineStart = s.Offset + i;
        ++s.Lines;
        if (!onLine(s.Lines - 1, s.LineStart, TLineBegun::InCrRun)) {
          s.Offset += i;
          return false;
        }
        ++i;
        break;
      case TBreakState::InCrsBeforeLf:
        if (c == '\r' || c == '\n') ++i;
        if (c != '\r') s.State = TBreakState::AtLineStart;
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
    if (!Scan(s, bytes.substr(static_cast<std::size_t>(within), length), onLine, kNoContent, kNoContent)) return;
  }
}

// A scan resumed at a mark; a mark of an empty line in a run of CRs resumes
// past the CR that ends it.
TScanState StateAt(const TLineMark& mark) {
  TScanState s;
  s.Offset = mark.Offset;
  s.Lines = mark.Line + 1;
  s.LineStart = mark.Offset;
  s.State = TBreakState::InLine;
  if (mark.Kind == TLineMarkKind::InLoneCrs) {
    s.Offset = mark.Offset + 1;
    s.State = TBreakState::InLoneCrs;
  } else if (mark.Kind == TLineMarkKind::InCrsBeforeLf) {
    s.State = TBreakState::InCrsBeforeLf;
  }
  return s;
}

}  // namespace

std::string_view TMemoryBytes::Read(std::uint64_t offset, std::size_t length) const {
  if (offset >= bytes_.size()) return {};
  return bytes_.substr(static_cast<std::size_t>(offset), length);
}

std::unique_ptr<IByteSource> TMemoryBytes::NewReader() const {
  return owner_ ? std::make_unique<TMemoryBytes>(owner_) : std::make_unique<TMemoryBytes>(bytes_);
}

void TLineIndexBuilder::Mark(std::uint64_t line, std::uint64_t offset, TLineMarkKind kind) {
  marks_.push_back({line, offset, kind});
  state_.LastMark = offset;
}

// A line's start is marked before any mark inside it, so that the first mark
// of a line is always its start.
void TLineIndexBuilder::MarkContent(std::uint64_t from, std::uint64_t to, TLineMarkKind kind) {
  while (to - state_.LastMark > TLineIndex::kBytesPerMark) {
    const std::uint64_t at = std::max(from, state_.LastMark + TLineIndex::kBytesPerMark);
    if (at >= to) return;
    if (!state_.LineMarked) {
      Mark(state_.Lines - 1, state_.LineStart);
      state_.LineMarked = true;
      continue;
    }
    Mark(state_.Lines - 1, at, kind);
  }
}

void TLineIndexBuilder::Add(std::string_view bytes) {
  const std::uint64_t base = state_.Offset;
  Scan(
      state_, bytes,
      [this](std::uint64_t line, std::uint64_t start, TLineBegun begun) {
        state_.LineMarked = line % TLineIndex::kLinesPerMark == 0 || begun == TLineBegun::OpensLongCrRun;
        if (state_.LineMarked)
          Mark(line, start, begun == TLineBegun::AfterBreak ? TLineMarkKind::InLine : TLineMarkKind::InLoneCrs);
        return true;
      },
      [&](std::uint64_t from, std::uint64_t to) {
        state_.LineContinuations += CountUtf8Continuations(bytes, static_cast<std::size_t>(from - base),
                                                           static_cast<std::size_t>(to - base), state_.BytesBefore);
        MarkContent(from, to);
      },
      [this](std::uint64_t from, std::uint64_t to) { MarkContent(from, to, TLineMarkKind::InCrsBeforeLf); });
  for (std::size_t i = bytes.size() - std::min<std::size_t>(bytes.size(), 3); i < bytes.size(); ++i)
    state_.BytesBefore = (state_.BytesBefore << 8 | static_cast<std::uint8_t>(bytes[i])) & 0xFFFFFFu;
}

// The first byte goes through the rules (it may end a break or begin a
// line); the rest are the line's own.
void TLineIndexBuilder::AddZeros(std::uint64_t count) {
  if (count == 0) return;
  Add(std::string_view("\0", 1));
  MarkContent(state_.Offset, state_.Offset + count - 1);
  state_.Offset += count - 1;
  state_.BytesBefore = count > 3 ? 0 : state_.BytesBefore << (8 * (count - 1)) & 0xFFFFFFu;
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

std::uint64_t TLineIndex::LongestLineChars() const {
  const bool open = state_.State == TBreakState::InLine;
  return std::max(state_.LongestChars, open ? state_.Offset - state_.LineStart - state_.LineContinuations : 0);
}

std::uint64_t TLineIndex::PendingLines() const {
  return state_.State == TBreakState::AfterCr ? state_.Offset - state_.RunStart - 1 : 0;
}

std::uint64_t TLineIndex::LineStart(const IByteSource& source, std::uint64_t index) const {
  if (index >= state_.Lines) return state_.RunStart + 1 + (index - state_.Lines);
  const auto at = std::lower_bound(marks_.begin(), marks_.end(), index,
                                   [](const TLineMark& mark, std::uint64_t line) { return mark.Line < line; });
  if (at != marks_.end() && at->Line == index) return at->Offset;
  // Line 0 always has a mark, so one lies before.
  TScanState s = StateAt(*std::prev(at));
  std::uint64_t start = s.Offset;
  ScanSource(source, s, End(), [&](std::uint64_t line, std::uint64_t begun, TLineBegun) {
    start = begun;
    return line < index;
  });
  return start;
}

// The marks of a line inside its break come after those of its bytes.
std::vector<TLineMark>::const_iterator TLineIndex::LastContentMark(std::uint64_t index) const {
  const auto [first, last] = std::equal_range(marks_.begin(), marks_.end(), TLineMark{index, 0},
                                              [](const TLineMark& a, const TLineMark& b) { return a.Line < b.Line; });
  const auto inBreak = std::partition_point(
      first, last, [](const TLineMark& mark) { return mark.Kind != TLineMarkKind::InCrsBeforeLf; });
  return inBreak == first ? marks_.end() : std::prev(inBreak);
}

TLineSpan TLineIndex::Line(const IByteSource& source, std::uint64_t index) const {
  TLineSpan span;
  span.Start = LineStart(source, index);
  const auto mark = LastContentMark(index);
  const std::uint64_t from = mark == marks_.end() ? span.Start : mark->Offset;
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

// A byte in a run of CRs belongs to the line the run ends when an LF
// follows the run, else to the line its CR ends: the scan up to the byte
// goes on until the run is told apart.
std::uint64_t TLineIndex::LineOf(const IByteSource& source, std::uint64_t offset) const {
  if (offset >= End()) return LineCount() - 1;
  if (PendingLines() > 0 && offset > state_.RunStart) return state_.Lines - 1 + (offset - state_.RunStart);
  const auto after = std::upper_bound(marks_.begin(), marks_.end(), offset,
                                      [](std::uint64_t at, const TLineMark& mark) { return at < mark.Offset; });
  if (after != marks_.end() && after->Kind == TLineMarkKind::InCrsBeforeLf) return after->Line;
  TScanState s = StateAt(*std::prev(after));
  std::uint64_t found = s.Lines - 1;
  const auto onLine = [&](std::uint64_t line, std::uint64_t start, TLineBegun) {
    if (start > offset) return false;
    found = line;
    return true;
  };
  ScanSource(source, s, offset + 1, onLine);
  if (s.State == TBreakState::AfterCr && offset > s.RunStart) ScanSource(source, s, End(), onLine);
  return found;
}

// The bytes from offset to the end of its block, never past the end.
std::string_view TLineWalker::BytesAt(std::uint64_t offset) {
  const std::uint64_t index = offset / IByteSource::kBlockSize;
  if (index != blockIndex_) {
    block_ = source_.Block(index);
    blockIndex_ = index;
  }
  const std::uint64_t within = offset - index * IByteSource::kBlockSize;
  if (within >= block_.size()) return {};
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size() - within, end_ - offset));
  return block_.substr(static_cast<std::size_t>(within), length);
}

std::uint64_t TLineWalker::FindBreak(std::uint64_t from) {
  while (from < end_) {
    const std::string_view bytes = BytesAt(from);
    if (bytes.empty()) return end_;
    const std::size_t found = FindLineBreak(bytes, 0);
    if (found < bytes.size()) return from + found;
    from += bytes.size();
  }
  return end_;
}

// Where the next line starts after the CR at run: past the LF that ends
// the run, or past this CR alone when none does.
std::uint64_t TLineWalker::AfterCrs(std::uint64_t run) {
  std::uint64_t crs = run;
  while (crs < end_) {
    const std::string_view bytes = BytesAt(crs);
    if (bytes.empty()) break;
    const std::size_t other = bytes.find_first_not_of('\r');
    if (other != std::string_view::npos) {
      crs += other;
      if (bytes[other] == '\n') return crs + 1;
      break;
    }
    crs += bytes.size();
  }
  loneCrsEnd_ = std::min(crs, end_);
  return run + 1;
}

// A form feed followed by an LF or a CR takes them into its line end, so
// the last of a run of form feeds is left to Next.
std::uint64_t TLineWalker::EmptyLines(std::uint64_t most) {
  if (at_ < loneCrsEnd_) {
    const std::uint64_t crs = std::min(most, loneCrsEnd_ - at_);
    at_ += crs;
    return crs;
  }
  std::uint64_t passed = 0;
  while (passed < most && at_ < end_) {
    const std::string_view bytes = BytesAt(at_);
    if (bytes.empty() || (bytes.front() != '\n' && bytes.front() != '\f')) break;
    const char fill = bytes.front();
    const std::size_t run = std::min<std::uint64_t>(std::min(bytes.find_first_not_of(fill), bytes.size()), most - passed);
    const std::size_t taken = fill == '\f' && at_ + run < end_ && (run == bytes.size() || bytes[run] != '\f') ? run - 1 : run;
    at_ += taken;
    passed += taken;
    if (taken < run || taken < bytes.size()) break;
  }
  return passed;
}

TLineSpan TLineWalker::Next() {
  TLineSpan span;
  span.Start = at_;
  if (at_ < loneCrsEnd_) {
    ++at_;
    return span;
  }
  const std::uint64_t stop = FindBreak(at_);
  span.Length = stop - at_;
  if (stop >= end_) {
    at_ = end_;
    return span;
  }
  const char ended = ByteAt(stop);
  span.PageBreak = ended == '\f';
  at_ = stop + 1;
  if (ended == '\r') {
    at_ = AfterCrs(stop);
  } else if (ended == '\f' && at_ < end_) {
    const char after = ByteAt(at_);
    if (after == '\n') ++at_;
    if (after == '\r') at_ = AfterCrs(at_);
  }
  return span;
}

}  // namespace orvel
