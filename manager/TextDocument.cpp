#include "manager/TextDocument.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace orvel {
TTextDocument::TTextDocument(std::size_t measuredAtOnce)
    : layout_(platform::kDefaultCodePage), measuredAtOnce_(std::max(measuredAtOnce, TLineCheckpoints::kSpacing)) {}

TTextDocument::~TTextDocument() = default;

void TTextDocument::DropMeasure() const {
  std::erase_if(stopped_, [](const std::unique_ptr<TLineMeasure>& measure) { return measure->Finished(); });
  if (!measure_) return;
  measure_->Stop();
  stopped_.push_back(std::move(measure_));
}

void TTextDocument::ForgetScans() {
  DropMeasure();
  toMeasure_.clear();
  failed_.reset();
  stoppedPercent_.reset();
  placing_.reset();
  scanned_.clear();
}

void TTextDocument::Assign(std::string bytes) {
  lines_.Assign(std::move(bytes));
  currentMatch_.reset();
  job_.reset();
  ForgetScans();
}

void TTextDocument::AssignFile(std::shared_ptr<const platform::SharedReadFile> file) {
  lines_.AssignFile(std::move(file));
  currentMatch_.reset();
  job_.reset();
  ForgetScans();
}

void TTextDocument::AppendLine(std::string_view text) {
  lines_.AppendLine(text);
  ForgetScans();
}

void TTextDocument::SetCodePage(int codePage) {
  if (codePage == layout_.CodePage()) return;
  layout_ = TLineLayout(codePage);
  ForgetScans();
}

void TTextDocument::SetEscTokens(bool on) {
  if (on == escTokens_) return;
  escTokens_ = on;
  ForgetScans();
}

// A line that grew keeps what it can of its checkpoints; one found at
// another place starts without.
TTextDocument::TLineToScan TTextDocument::Scanned(std::size_t index) const {
  const TLineSpan span = lines_.Span(index);
  if (span.Length < TLineCheckpoints::kSpacing) return {span, nullptr};
  const auto found = std::find_if(scanned_.begin(), scanned_.end(), [&](const TScannedLine& line) {
    return line.Index == index && line.Span.Start == span.Start && line.Span.Length <= span.Length;
  });
  if (found != scanned_.end()) {
    if (found->Span.Length < span.Length) found->Checkpoints.Grown(static_cast<std::size_t>(found->Span.Length));
    found->Span = span;
    std::rotate(found, found + 1, scanned_.end());
  } else {
    std::erase_if(scanned_, [index](const TScannedLine& line) { return line.Index == index; });
    if (scanned_.size() == kScannedLinesKept) scanned_.erase(scanned_.begin());
    scanned_.push_back({index, span, TLineCheckpoints()});
  }
  return {span, &scanned_.back().Checkpoints};
}

// A range that runs on past the line's end marks the rest of the row too:
// one column more than the text, which the pane widens to its edge. Marks
// are cut to the window.
void TTextDocument::MarkRange(TDisplayLine& shown, std::size_t lineStart, std::size_t lineLength,
                              const TByteRange& range, TMarkKind kind) const {
  if (range.Length == 0 || range.End() <= lineStart) return;
  if (range.Offset > lineStart + lineLength) return;
  const std::size_t from = range.Offset > lineStart ? range.Offset - lineStart : 0;
  const bool pastEnd = range.End() > lineStart + lineLength;
  const std::size_t to = pastEnd ? lineLength : range.End() - lineStart;
  const bool cut = shown.EndByte() < lineLength;
  if ((cut && from >= shown.EndByte()) || (!pastEnd && to <= shown.FirstByte())) return;
  const TColumn first = std::max(shown.ColumnOf(from), shown.FirstColumn);
  const TColumn last = pastEnd ? shown.EndColumn() + 1 : std::min(shown.ColumnOf(to), shown.EndColumn());
  if (last > first) shown.Marks.push_back({first, last, kind});
}

// The matches that show in the window. A match shows when it reaches past
// the start of a unit laid out (one within a single unit shows nothing), so
// the search runs from a match's length before the second unit entry to one
// before the end of the last, over the window's bytes only. Where units of
// many megabytes (tokens) lie in the window, only the bytes around each
// unit's start are searched.
void TTextDocument::MarkMatches(TDisplayLine& shown, const TLineSpan& span) const {
  const std::size_t length = search_->Length();
  if (shown.Units.size() < 2 || length == 0) return;
  const std::size_t lineSize = static_cast<std::size_t>(span.Length);
  const auto searchFrom = [&](std::size_t unit) { return shown.Units[unit].Byte - std::min(shown.Units[unit].Byte, length); };
  const auto searchTo = [&](std::size_t unit) { return std::min(lineSize, shown.Units[unit].Byte - 1 + length); };
  const TLineBytes bytes(lines_.Source(), span);
  for (std::size_t unit = 1; unit < shown.Units.size();) {
    const std::size_t begin = searchFrom(unit);
    std::size_t end = searchTo(unit);
    // Units close together are searched as one run of bytes.
    for (++unit; unit < shown.Units.size() && searchFrom(unit) < end + TLineCheckpoints::kSpacing; ++unit)
      end = searchTo(unit);
    if (end <= begin) continue;
    for (const TByteRange& match : search_->FindAll(bytes.Read(begin, end - begin))) {
      const TColumn from = std::max(shown.ColumnOf(begin + match.Offset), shown.FirstColumn);
      const TColumn to = std::min(shown.ColumnOf(begin + match.End()), shown.EndColumn());
      if (to > from) shown.Marks.push_back({from, to, TMarkKind::Match});
    }
  }
}

TDisplayLine TTextDocument::DisplayColumns(std::size_t index, TColumn firstColumn, TColumn columnCount) const {
  const TLineToScan scanned = Scanned(index);
  const TLineSpan span = scanned.Span;
  if (Long(scanned) && firstColumn > scanned.Checkpoints->Reached().Column + kColumnsAtOnce) {
    Measure(index);
    TDisplayLine unmeasured;
    unmeasured.FirstColumn = firstColumn;
    unmeasured.Units = {TUnitStart{scanned.Checkpoints->Reached().Byte, firstColumn}};
    unmeasured.Unmeasured = true;
    return unmeasured;
  }
  TDisplayLine shown = layout_.Layout(TLineBytes(lines_.Source(), span), escTokens_, firstColumn, columnCount,
                                      scanned.Checkpoints);
  const std::size_t start = static_cast<std::size_t>(span.Start);
  const std::size_t size = static_cast<std::size_t>(span.Length);
  if (job_) {
    // Under the escape tokens' marks.
    std::vector<TMark> tokens = std::move(shown.Marks);
    shown.Marks.clear();
    MarkRange(shown, start, size, *job_, TMarkKind::Job);
    shown.Marks.insert(shown.Marks.end(), tokens.begin(), tokens.end());
  }
  if (search_) MarkMatches(shown, span);
  if (currentMatch_) MarkRange(shown, start, size, *currentMatch_, TMarkKind::CurrentMatch);
  return shown;
}

void TTextDocument::WriteText(ITextOut& out, std::size_t index, TColumn from, TColumn to, TTabText tabs) const {
  if (to <= from) return;
  const TLineToScan scanned = Scanned(index);
  layout_.WriteText(out, TLineBytes(lines_.Source(), scanned.Span), escTokens_, from, to - from, tabs,
                    scanned.Checkpoints);
}

TColumn TTextDocument::ColumnOf(std::size_t offset) const {
  if (lines_.LineCount() == 0) return 0;
  const std::size_t line = lines_.LineOf(offset);
  const TLineToScan scanned = Scanned(line);
  const std::size_t byte = offset - std::min(offset, static_cast<std::size_t>(scanned.Span.Start));
  if (Deep(scanned, byte)) {
    placing_ = offset;
    stoppedPercent_.reset();
    Measure(line);
    return scanned.Checkpoints->Reached().Column;
  }
  placing_.reset();
  return layout_.ColumnOf(TLineBytes(lines_.Source(), scanned.Span), escTokens_, byte, scanned.Checkpoints);
}

std::optional<TTextDocument::TPlace> TTextDocument::TakePlaced() const {
  if (!placing_ || lines_.LineCount() == 0) return std::nullopt;
  const std::size_t line = lines_.LineOf(*placing_);
  const TLineToScan scanned = Scanned(line);
  if (Deep(scanned, *placing_ - std::min(*placing_, static_cast<std::size_t>(scanned.Span.Start))))
    return std::nullopt;
  return TPlace{line, ColumnOf(*placing_)};
}

TColumn TTextDocument::LineWidth(std::size_t index) const {
  const TLineToScan scanned = Scanned(index);
  const TLineBytes bytes(lines_.Source(), scanned.Span);
  return layout_.ColumnOf(bytes, escTokens_, bytes.Size(), scanned.Checkpoints);
}

TTextDocument::TKnownWidth TTextDocument::KnownWidth(std::size_t index) const {
  const TLineToScan scanned = Scanned(index);
  if (!Long(scanned)) return {LineWidth(index), true};
  Measure(index);
  return {scanned.Checkpoints->Reached().Column, false};
}

// One line at a time: the lines asked for while one is measured wait.
void TTextDocument::Measure(std::size_t index) const {
  if (stoppedPercent_) return;
  if (measure_) {
    if (measure_->Index() != index && std::find(toMeasure_.begin(), toMeasure_.end(), index) == toMeasure_.end() &&
        toMeasure_.size() < kScannedLinesKept)
      toMeasure_.push_back(index);
    return;
  }
  const TLineToScan scanned = Scanned(index);
  if (Long(scanned) && failed_ != index)
    measure_ = std::make_unique<TLineMeasure>(lines_, index, scanned.Span, layout_, escTokens_, *scanned.Checkpoints);
}

void TTextDocument::MeasureNext() const {
  DropMeasure();
  while (!measure_ && !toMeasure_.empty()) {
    const std::size_t next = toMeasure_.front();
    toMeasure_.erase(toMeasure_.begin());
    if (next < lines_.LineCount()) Measure(next);
  }
}

// A line that grew or moved while measured is measured again from what
// still holds.
bool TTextDocument::TakeMeasured() const {
  if (!measure_) return false;
  const std::size_t index = measure_->Index();
  if (index >= lines_.LineCount()) {
    MeasureNext();
    return true;
  }
  const TLineToScan scanned = Scanned(index);
  const TLineSpan measured = measure_->Span();
  const bool grown = scanned.Span.Start == measured.Start && scanned.Span.Length > measured.Length;
  const bool same = scanned.Span.Start == measured.Start && scanned.Span.Length == measured.Length;
  if (!scanned.Checkpoints || (!same && !grown)) {
    DropMeasure();
    Measure(index);
    if (!measure_) MeasureNext();
    return true;
  }
  const TColumn before = scanned.Checkpoints->Reached().Column;
  bool whole = false;
  try {
    whole = measure_->TakeInto(*scanned.Checkpoints);
    if (grown) {
      // Goes on from what holds of the shorter line.
      scanned.Checkpoints->Grown(static_cast<std::size_t>(measured.Length));
      DropMeasure();
      Measure(index);
      return true;
    }
  } catch (...) {
    // Not measured again until the lines or their look change.
    failed_ = index;
    MeasureNext();
    throw;
  }
  if (whole) MeasureNext();
  return whole || scanned.Checkpoints->Reached().Column != before;
}

int TTextDocument::MeasuredPercent() const {
  if (!measure_) return 100;
  const std::uint64_t size = std::max<std::uint64_t>(measure_->Span().Length, 1);
  return static_cast<int>(std::min<std::uint64_t>(measure_->Done(), size) * 100 / size);
}

// An escape token may show far narrower than its bytes (a raster image as
// a token of a few columns): with tokens only the widths measured count.
TColumn TTextDocument::LongestLineColumns() const {
  if (escTokens_) return 0;
  return layout_.CodePage() == platform::kUtf8CodePage ? lines_.LongestLineChars() : lines_.LongestLine();
}

std::size_t TTextDocument::OffsetAt(std::size_t index, TColumn column) const {
  const TLineToScan scanned = Scanned(index);
  const std::size_t start = static_cast<std::size_t>(scanned.Span.Start);
  if (Long(scanned) && column > scanned.Checkpoints->Reached().Column + kColumnsAtOnce) {
    Measure(index);
    return start + scanned.Checkpoints->Reached().Byte;
  }
  return start + layout_.OffsetAt(TLineBytes(lines_.Source(), scanned.Span), escTokens_, column, scanned.Checkpoints);
}

// What the worker measured is taken before it goes: the pane shows it.
bool TTextDocument::StopMeasure() const {
  if (!measure_) return false;
  stoppedPercent_ = MeasuredPercent();
  toMeasure_.clear();
  placing_.reset();
  TLineMeasure& measure = *measure_;
  const bool shown = measure.Index() < lines_.LineCount();
  const TLineToScan scanned = shown ? Scanned(measure.Index()) : TLineToScan{};
  const bool same = scanned.Checkpoints && scanned.Span.Start == measure.Span().Start &&
                    scanned.Span.Length == measure.Span().Length;
  DropMeasure();
  if (same) measure.TakeInto(*scanned.Checkpoints);
  return true;
}

}  // namespace orvel
