/*
 * Keeps a text pane's scroll position, selection, clipboard copy and painting in step with one
 * document, and reports to the toolkit through ITextPaneView and ITextCanvas. Keys, wheel and
 * scroll bars end in ScrollTo, which clamps the position, publishes the bars and asks for a
 * repaint. Painting feeds back into scrolling: each line drawn can raise widest_, which sets how
 * far right the pane may go. Large copies and the measuring of long lines run elsewhere and are
 * followed by Tick, so UpdateTicking has to run after whatever starts or ends one of them.
 */
#include "manager/TextViewport.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "manager/FormDescriptions.h"

namespace orvel {
namespace {

// Scroll bars hold positions up to here; longer ranges are scaled down.
constexpr std::uint64_t kScrollBarLimit = std::uint64_t{1} << 30;

// One up to just below the limit, then just large enough that maximum / scale stays under it: a
// maximum of 3,000,000,000 gives 3, and the bar then runs to 1,000,000,000.
std::uint64_t ScaleOf(std::size_t maximum) { return maximum / kScrollBarLimit + 1; }

TScrollBarState ScrollBarOf(std::size_t maximum, std::size_t page, std::size_t position) {
  const std::uint64_t scale = ScaleOf(maximum);
  // A page never goes below 1, even where scaling would round it to 0. The casts to int hold
  // because the scaled maximum is below the limit and callers pass a position no larger than
  // maximum.
  return {static_cast<int>(maximum / scale), static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(page / scale, kScrollBarLimit))),
          static_cast<int>(position / scale)};
}

std::size_t FromScrollBar(int value, std::size_t maximum) {
  const std::uint64_t scale = ScaleOf(maximum);
  if (value <= 0) return 0;
  // The bar's last position stands for maximum itself, since scaling drops a remainder. With a
  // maximum of 3,000,000,001 and a scale of 3, multiplying back 1,000,000,000 would stop one line
  // short of the end.
  if (static_cast<std::uint64_t>(value) >= maximum / scale) return maximum;
  return static_cast<std::size_t>(static_cast<std::uint64_t>(value) * scale);
}

// Subtraction that stops at 0, as the unsigned result would otherwise wrap to a huge line or
// column.
std::size_t Back(std::size_t from, std::size_t by) { return from - std::min(from, by); }

// Addition that stops at the largest value instead of wrapping; ScrollTo then clamps the result to
// the document.
std::size_t Forward(std::size_t from, std::size_t by) {
  return by > std::numeric_limits<std::size_t>::max() - from ? std::numeric_limits<std::size_t>::max() : from + by;
}

}  // namespace

TRgb MarkColour(TMarkKind kind) {
  switch (kind) {
    case TMarkKind::EscToken: return {225, 225, 225};
    case TMarkKind::Job: return {214, 232, 250};
    case TMarkKind::Match: return {255, 240, 120};
    case TMarkKind::CurrentMatch: return {255, 160, 40};
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return {255, 255, 255};
}

// The part of a line from the pane's first column: its characters, where it
// ends (one column past the screen when the line goes on) and its marks.
struct TTextViewport::TShownPart {
  std::u16string Text;
  // Can lie beyond End when the pane has scrolled past a short line; Text is then drawn from the
  // pane's left edge.
  std::size_t First = 0;
  std::size_t End = 0;
  // The line goes on past the columns laid out.
  bool Cut = false;
  // Not laid out yet: a long line is measured up to the pane's columns.
  bool Unmeasured = false;
  // Their From and To are columns of the line, not offsets into Text, so PaintLine sends them
  // through XOf.
  std::vector<TMark> Marks;
};

TTextViewport::TTextViewport(ITextPaneView& view, std::shared_ptr<const TTextDocument> document,
                             std::u16string clipboardLineBreak, std::size_t longestCopy)
    : view_(view),
      document_(std::move(document)),
      clipboardLineBreak_(std::move(clipboardLineBreak)),
      longestCopy_(longestCopy) {}

void TTextViewport::SetDocument(std::shared_ptr<const TTextDocument> document) {
  document_ = std::move(document);
  DocumentReplaced();
}

void TTextViewport::SetCell(int charWidth, int lineHeight) {
  // Both sizes are divisors in VisibleLines, VisibleColumns and PositionAt, so neither may be 0.
  charWidth_ = std::max(1, charWidth);
  lineHeight_ = std::max(1, lineHeight);
  ScrollTo(top_, left_);
}

void TTextViewport::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // A larger pane shows more lines and so lowers MaxTop and MaxLeft; scrolling to the same place
  // pulls the position back inside the new limits.
  ScrollTo(top_, left_);
}

void TTextViewport::DocumentReplaced() {
  StopCopy();
  selection_.Clear();
  selecting_ = false;
  widest_ = 0;
  awaitedWidths_.clear();
  // Set directly instead of through ScrollTo: 0 is within the limits of any document, an empty one
  // included.
  top_ = 0;
  left_ = 0;
  Changed();
}

// The way lines show may have changed: the widths known so far no longer
// hold, but what is on screen stays reachable until a paint measures again.
void TTextViewport::DocumentChanged() {
  // With left_ at 200 and 80 columns visible this gives 280, so MaxLeft is at least 200 and the
  // ScrollTo below leaves the column alone.
  widest_ = left_ + VisibleColumns();
  awaitedWidths_.clear();
  ScrollTo(top_, left_);
}

void TTextViewport::ShowPosition(std::size_t line, std::size_t column) {
  std::size_t left = left_;
  const std::size_t visible = VisibleColumns();
  // Moves sideways only when the column is off screen or within the last few columns at the right.
  // With 90 visible from column 0, column 86 stays put, while 87 scrolls to 57, which leaves a
  // third of the pane as context before it.
  if (column < left || Forward(column, 4) > left + visible) {
    left = Back(column, visible / 3);
    // The line is at least this wide, whatever has been drawn of it.
    widest_ = std::max(widest_, Forward(left, visible));
  }
  // Two lines of context stay above the line where the document has them.
  ScrollTo(Back(line, 2), left);
}

std::size_t TTextViewport::VisibleLines() const {
  // Counts whole lines only, and at least one even before the pane has a size, so paging always
  // moves. Paint draws one line more for the partly visible last one.
  return static_cast<std::size_t>(std::max(1, (height_ - kMargin) / lineHeight_));
}

std::size_t TTextViewport::VisibleColumns() const {
  return static_cast<std::size_t>(std::max(1, (width_ - 2 * kMargin) / charWidth_));
}

// Neither source is enough alone: the document's figure can fall short of lines with tabs or
// tokens, and widest_ knows only what was drawn, measured or asked for.
std::size_t TTextViewport::ContentColumns() const { return std::max(document_->LongestLineColumns(), widest_); }

std::size_t TTextViewport::MaxTop() const { return Back(document_->Lines().LineCount(), VisibleLines()); }

std::size_t TTextViewport::MaxLeft() const { return Back(ContentColumns(), VisibleColumns()); }

// Apart from the reset in DocumentReplaced, this is the one place that sets top_ and left_, so
// both stay within their limits. Callers may pass values far beyond the end.
void TTextViewport::ScrollTo(std::size_t top, std::size_t leftColumn) {
  top_ = std::min(top, MaxTop());
  left_ = std::min(leftColumn, MaxLeft());
  Changed();
}

void TTextViewport::ScrollLines(std::int64_t lines) {
  const auto by = static_cast<std::size_t>(lines < 0 ? -lines : lines);
  ScrollTo(lines < 0 ? Back(top_, by) : Forward(top_, by), left_);
}

void TTextViewport::ScrollColumns(std::int64_t columns) {
  const auto by = static_cast<std::size_t>(columns < 0 ? -columns : columns);
  ScrollTo(top_, columns < 0 ? Back(left_, by) : Forward(left_, by));
}

void TTextViewport::Changed() {
  PublishScrollBars();
  view_.Repaint();
}

void TTextViewport::PublishScrollBars() {
  const TScrollBarState vertical = ScrollBarOf(MaxTop(), VisibleLines(), top_);
  const TScrollBarState horizontal = ScrollBarOf(MaxLeft(), VisibleColumns(), left_);
  // Painting and ticking come here often, so the toolkit hears only of real changes. The shown
  // states start with a Maximum of -1, which ScrollBarOf cannot return, so the first call always
  // gets through.
  if (vertical == shownVertical_ && horizontal == shownHorizontal_) return;
  // Stored before the view is called, so that a scroll the toolkit raises from inside
  // ShowScrollBars is compared with the new state.
  shownVertical_ = vertical;
  shownHorizontal_ = horizontal;
  view_.ShowScrollBars(vertical, horizontal);
}

bool TTextViewport::Key(TPaneKey key, bool control) {
  const auto page = static_cast<std::int64_t>(VisibleLines());
  switch (key) {
    case TPaneKey::Up: ScrollLines(-1); return true;
    case TPaneKey::Down: ScrollLines(1); return true;
    case TPaneKey::PageUp: ScrollLines(-page); return true;
    case TPaneKey::PageDown: ScrollLines(page); return true;
    case TPaneKey::Left: ScrollColumns(-1); return true;
    case TPaneKey::Right: ScrollColumns(1); return true;
    case TPaneKey::Home: control ? ScrollTo(0, left_) : ScrollTo(top_, 0); return true;
    case TPaneKey::End:
      // Has to come before MaxLeft is used and before the repaint: the paint at the right end is
      // what asks for the widths again, and it asks in vain while measuring is stopped.
      if (!control) MeasureAgain();
      control ? ScrollTo(MaxTop(), left_) : ScrollTo(top_, MaxLeft());
      return true;
    case TPaneKey::A:
      if (control) SelectAll();
      return control;
    case TPaneKey::C:
    case TPaneKey::Insert:
      if (control) Copy();
      return control;
    case TPaneKey::Escape: return !control && Escape();
  }
  return false;
}

// Each kWheelNotch scrolls kWheelLines lines (or columns); what falls short
// of one is kept for the next delta in the same direction.
void TTextViewport::Wheel(int up, int right) {
  // 120 / 3 gives 40 units a line. Deltas of 30 and 30 scroll nothing and then one line, with 20
  // kept; a following -10 drops those 20 and starts again from -10.
  constexpr int kPerStep = kWheelNotch / kWheelLines;
  const auto steps = [](int& kept, int delta) {
    if ((kept < 0 && delta > 0) || (kept > 0 && delta < 0)) kept = 0;
    kept += delta;
    const int whole = kept / kPerStep;
    kept -= whole * kPerStep;
    return whole;
  };
  // Turning the wheel up goes to smaller line numbers, hence the minus; to the right, columns grow
  // with the delta.
  if (up != 0) ScrollLines(-steps(wheelUp_, up));
  if (right != 0) ScrollColumns(steps(wheelRight_, right));
}

void TTextViewport::VerticalScroll(TScrollAction action, int position) {
  const auto page = static_cast<std::int64_t>(VisibleLines());
  switch (action) {
    case TScrollAction::LineBack: ScrollLines(-1); break;
    case TScrollAction::LineForward: ScrollLines(1); break;
    case TScrollAction::PageBack: ScrollLines(-page); break;
    case TScrollAction::PageForward: ScrollLines(page); break;
    case TScrollAction::ToStart: ScrollTo(0, left_); break;
    case TScrollAction::ToEnd: ScrollTo(MaxTop(), left_); break;
    // The toolkit's position may be scaled down, so it must be turned back with the same maximum
    // that PublishScrollBars used.
    case TScrollAction::ToPosition: ScrollTo(FromScrollBar(position, MaxTop()), left_); break;
  }
}

void TTextViewport::HorizontalScroll(TScrollAction action, int position) {
  const auto page = static_cast<std::int64_t>(VisibleColumns());
  switch (action) {
    case TScrollAction::LineBack: ScrollColumns(-1); break;
    case TScrollAction::LineForward: ScrollColumns(1); break;
    case TScrollAction::PageBack: ScrollColumns(-page); break;
    case TScrollAction::PageForward: ScrollColumns(page); break;
    case TScrollAction::ToStart: ScrollTo(top_, 0); break;
    case TScrollAction::ToEnd:
      MeasureAgain();
      ScrollTo(top_, MaxLeft());
      break;
    case TScrollAction::ToPosition: ScrollTo(top_, FromScrollBar(position, MaxLeft())); break;
  }
}

// How wide the line shows, counted no further than column.
std::size_t TTextViewport::ShownWidthUpTo(std::size_t line, std::size_t column) const {
  // Asking for a single column keeps a click from laying out the rest of the line. The result may
  // lie past column; PositionAt takes the smaller of the two.
  return document_->DisplayColumns(line, column, 1).EndColumn();
}

TTextPosition TTextViewport::PositionAt(int x, int y) const {
  const std::size_t count = document_->Lines().LineCount();
  if (count == 0) return {};
  const auto row = static_cast<std::size_t>(std::max(0, y - kMargin) / lineHeight_);
  const std::size_t line = std::min(Forward(top_, row), count - 1);
  // Half a cell is added so that the nearer gap between characters wins. With cells of 8 pixels
  // and left_ at 0, x = 13 gives 15 / 8 = column 1, and x = 15 gives 17 / 8 = column 2.
  const std::int64_t offset = std::max<std::int64_t>(0, std::int64_t{x} - kMargin + charWidth_ / 2);
  const std::size_t column = Forward(left_, static_cast<std::size_t>(offset / charWidth_));
  return {line, std::min(column, ShownWidthUpTo(line, column))};
}

bool TTextViewport::MouseDown(int x, int y) {
  if (document_->Lines().LineCount() == 0) return false;
  selecting_ = true;
  const TTextPosition position = PositionAt(x, y);
  Select(position, position);
  return true;
}

void TTextViewport::MouseMove(int x, int y) {
  if (!selecting_) return;
  // Scrolling goes first because PositionAt counts from top_; the caret then lands on the line
  // just brought in. Each mouse event outside the pane moves one line.
  if (y < 0) ScrollLines(-1);
  if (y > height_) ScrollLines(1);
  selection_.MoveCaret(PositionAt(x, y));
  view_.Repaint();
}

void TTextViewport::Select(TTextPosition from, TTextPosition to) {
  selection_.Select(from, to);
  view_.Repaint();
}

void TTextViewport::SelectAll() {
  selection_.SelectAll(*document_);
  view_.Repaint();
}

namespace {

[[noreturn]] void RefuseCopy(std::size_t longest) {
  // Whole millions are written as words: 300,000,000 becomes "300 million", while 5,000 stays
  // "5000".
  const std::string most =
      longest >= 1'000'000 ? std::to_string(longest / 1'000'000) + " million" : std::to_string(longest);
  throw std::runtime_error("The selection is too large to copy: at most " + most +
                           " characters can be copied. Save job as... writes a job of any size to a file.");
}

}  // namespace

void TTextViewport::Copy() {
  StopCopy();
  const TTextLines& lines = document_->Lines();
  if (!selection_.Active() || lines.LineCount() == 0) return;
  const std::size_t first = selection_.First().Line;
  // The selection may reach past the last line, so its end is brought back before the line is
  // looked up.
  const std::size_t last = std::min(selection_.Last().Line, lines.LineCount() - 1);
  const TLineSpan lastSpan = lines.Span(last);
  if (last - first >= kLinesCopiedAtOnce || lastSpan.Start + lastSpan.Length - lines.LineStart(first) > kCopiedAtOnce) {
    copy_ = std::make_unique<TSelectionCopy>(*document_, selection_, clipboardLineBreak_, longestCopy_);
    UpdateTicking();
    ShowCopyProgress();
    return;
  }
  // Counting gives up once past longestCopy_, so a length above it means only "too long" and is
  // not the true size.
  const std::size_t length = selection_.TextLength(*document_, clipboardLineBreak_, longestCopy_);
  if (length > longestCopy_) RefuseCopy(longestCopy_);
  const std::span<char16_t> text = view_.NewClipboardText(length);
  try {
    selection_.WriteText(*document_, clipboardLineBreak_, text);
  } catch (...) {
    // A buffer once asked for must be ended exactly once, filled or not; this drops it before the
    // error goes on to the caller.
    view_.EndClipboardText(false);
    throw;
  }
  view_.EndClipboardText(true);
}

bool TTextViewport::StopCopy() {
  if (!copy_) return false;
  EndCopy(false);
  return true;
}

bool TTextViewport::Escape() {
  // A running copy takes the key for itself, so stopping the measuring as well needs a second Esc.
  if (StopCopy()) return true;
  if (!document_->StopMeasure()) return false;
  const std::size_t widest = widest_;
  // The list is taken out first because AwaitWidth appends to awaitedWidths_, which would upset a
  // loop over it. Lines whose width is still not whole put themselves back.
  for (const std::size_t line : std::exchange(awaitedWidths_, {}))
    if (line < document_->Lines().LineCount()) AwaitWidth(line);
  if (widest_ > widest) PublishScrollBars();
  UpdateTicking();
  ShowMeasureProgress();
  view_.Repaint();
  return true;
}

// The next paint measures the lines on screen that need it.
void TTextViewport::MeasureAgain() {
  if (!document_->MeasureStopped()) return;
  document_->MeasureAgain();
  view_.Repaint();
}

void TTextViewport::EndCopy(bool filled) {
  // The copy goes before the buffer it was given to write into is handed over or dropped.
  // UpdateTicking below also relies on copy_ being empty by now.
  copy_.reset();
  // The flag is cleared as it is read, so the buffer is ended once, and not at all when the copy
  // stopped while still counting.
  if (std::exchange(clipboardTextMade_, false)) view_.EndClipboardText(filled);
  UpdateTicking();
  // The copy's text has replaced the measuring's in the status bar. Forgetting what was shown
  // makes ShowMeasureProgress write it again even if the percentage has not moved.
  shownMeasure_.clear();
  view_.ShowCopyStatus("");
  ShowMeasureProgress();
}

// The scroll range takes the line's width as far as it is known; a long
// line's grows as a worker measures it.
void TTextViewport::AwaitWidth(std::size_t line) {
  const TTextDocument::TKnownWidth width = document_->KnownWidth(line);
  widest_ = std::max<std::size_t>(widest_, width.Columns);
  // Paint asks for the same lines again and again, so one already awaited is not added twice.
  if (!width.Whole && std::find(awaitedWidths_.begin(), awaitedWidths_.end(), line) == awaitedWidths_.end())
    awaitedWidths_.push_back(line);
}

void TTextViewport::UpdateTicking() {
  const bool on = copy_ != nullptr || document_->Measuring();
  // The toolkit is told only when ticking turns on or off, however often this is called.
  if (on == ticking_) return;
  ticking_ = on;
  view_.SetTicking(on);
}

// A copy's progress is shown before it.
void TTextViewport::ShowMeasureProgress() {
  if (copy_) return;
  const std::string text =
      document_->Measuring()        ? "Measuring a long line: " + std::to_string(document_->MeasuredPercent()) + "%"
      : document_->MeasureStopped() ? "Measuring a long line stopped at " +
                                          std::to_string(document_->StoppedPercent()) + "% (End measures on)"
                                    : "";
  if (text == shownMeasure_) return;
  shownMeasure_ = text;
  view_.ShowCopyStatus(text);
}

// What a worker measured of a long line shows at once: the pane lays out
// the columns the scan has come near, and the scroll range grows.
void TTextViewport::TickMeasure() {
  try {
    if (document_->TakeMeasured()) {
      const std::size_t widest = widest_;
      for (const std::size_t line : std::exchange(awaitedWidths_, {}))
        if (line < document_->Lines().LineCount()) AwaitWidth(line);
      if (widest_ > widest) PublishScrollBars();
      view_.Repaint();
      // A place asked for deep in the line is shown once measured.
      if (const auto placed = document_->TakePlaced()) ShowPosition(placed->Line, placed->Column);
    }
  } catch (...) {
    // A failure may have ended the measuring, so status and ticking are brought up to date before
    // the error leaves.
    ShowMeasureProgress();
    UpdateTicking();
    throw;
  }
  ShowMeasureProgress();
}

// Once counted, the toolkit's buffer is made and the text written into it;
// once written, the buffer goes to the clipboard.
void TTextViewport::Tick() {
  TickMeasure();
  UpdateTicking();
  if (!copy_) return;
  using TPhase = TSelectionCopy::TPhase;
  switch (copy_->Phase()) {
    case TPhase::Counting:
    case TPhase::Writing: break;
    case TPhase::Counted:
      try {
        const std::span<char16_t> text = view_.NewClipboardText(copy_->Length());
        // Set between the two calls on purpose: if NewClipboardText throws there is no buffer to
        // end, and if Write throws EndCopy knows that there is one to drop.
        clipboardTextMade_ = true;
        copy_->Write(text);
      } catch (...) {
        EndCopy(false);
        throw;
      }
      break;
    case TPhase::Written: EndCopy(true); return;
    case TPhase::TooLarge:
      // Cleaned up before the refusal throws, or the next tick would find the same copy and refuse
      // it again.
      EndCopy(false);
      RefuseCopy(longestCopy_);
    case TPhase::Failed: {
      // The failure is kept in the copy, and EndCopy would destroy it with copy_; holding it here
      // lets the pane be tidy before the error is raised.
      const std::unique_ptr<TSelectionCopy> failed = std::move(copy_);
      EndCopy(false);
      failed->RethrowFailure();
    }
  }
  ShowCopyProgress();
}

// Counting is the first half, writing the second.
void TTextViewport::ShowCopyProgress() {
  const bool writing = copy_->Phase() != TSelectionCopy::TPhase::Counting;
  // At least 1, as it is a divisor. With a size of 200 and 100 done, half is 25: 25% while
  // counting, 75% while writing.
  const std::uint64_t size = std::max<std::uint64_t>(copy_->Size(), 1);
  const std::uint64_t half = std::min<std::uint64_t>(copy_->Done(), size) * 50 / size;
  view_.ShowCopyStatus("Copying: " + std::to_string((writing ? 50 : 0) + half) + "% (Esc stops)");
}

TTextViewport::TShownPart TTextViewport::VisiblePart(std::size_t line) const {
  // Two partly shown columns, and one more to tell a cut line from a short one.
  const std::size_t columns = VisibleColumns() + 3;
  TDisplayLine shown = document_->DisplayColumns(line, left_, columns);
  TShownPart part;
  if (shown.Unmeasured) {
    part.First = part.End = left_;
    // Counts as cut, so PaintLine reports that the line goes on and Paint can await its width.
    part.Cut = part.Unmeasured = true;
    return part;
  }
  // A line that ends left of the screen shows nothing from the first column on.
  part.First = std::max<std::size_t>(left_, shown.FirstColumn);
  part.End = shown.EndColumn();
  // With 80 columns visible 83 are asked for: a line that fills them all is cut, one that ends at
  // 82 is not.
  part.Cut = part.End >= left_ + columns;
  part.Text = std::move(shown.Text);
  part.Marks = std::move(shown.Marks);
  return part;
}

// Turns a column into pixels, left of the pane included: with left_ at 100 and cells of 8, column
// 103 is at 26 and column 98 at -14.
std::int64_t TTextViewport::XOf(std::size_t column) const {
  const auto cell = static_cast<std::int64_t>(charWidth_);
  if (column >= left_) {
    const std::uint64_t right = column - left_;
    // Anything past the pane's right edge is the same to the toolkit.
    return right > static_cast<std::uint64_t>(width_) ? std::int64_t{width_} + cell + kMargin
                                                      : kMargin + static_cast<std::int64_t>(right) * cell;
  }
  const std::uint64_t left = left_ - column;
  return left > static_cast<std::uint64_t>(width_) ? -cell : kMargin - static_cast<std::int64_t>(left) * cell;
}

int TTextViewport::OnScreen(std::int64_t x) const {
  // One cell beyond either edge is kept, so partly visible characters keep their true place; what
  // is farther out collapses onto that limit and fits an int.
  return static_cast<int>(std::clamp<std::int64_t>(x, -charWidth_, std::int64_t{width_} + charWidth_));
}

void TTextViewport::Paint(ITextCanvas& canvas) {
  const std::size_t widest = widest_;
  // Tabs and escape tokens show wider than their bytes: at the right end of
  // the width known so far, the lines on screen that go on past it are
  // measured whole, so that the scroll bar reaches their ends.
  const bool atKnownEnd = left_ + VisibleColumns() >= ContentColumns();
  const std::size_t count = document_->Lines().LineCount();
  const std::size_t last = std::min(count, Forward(top_, VisibleLines() + 1));
  int top = kMargin;
  for (std::size_t line = top_; line < last; ++line, top += lineHeight_)
    if (PaintLine(canvas, line, top) && atKnownEnd) AwaitWidth(line);
  // Records what was really drawn, which can differ from top_ once the pane scrolls again before
  // the next paint.
  paintedTop_ = top_;
  paintedLines_ = last > top_ ? last - top_ : 0;
  if (widest_ > widest) PublishScrollBars();
  UpdateTicking();
  ShowMeasureProgress();
}

// Splits the text into runs at control pictures. For "ab", the picture for NUL and "cd", it draws
// "ab" at cell 0, the letters N, U and L within cell 2, and "cd" at cell 3.
void TTextViewport::DrawShownText(ITextCanvas& canvas, int left, int top, std::u16string_view text, bool selected,
                                  const TPixelRect& clip) const {
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view name = ControlPictureName(text[at]);
    if (name.empty()) continue;
    if (at > start) canvas.DrawText(left + static_cast<int>(start) * charWidth_, top, text.substr(start, at - start),
                                    selected, clip);
    const int cellLeft = left + static_cast<int>(at) * charWidth_;
    for (std::size_t letter = 0; letter < name.size(); ++letter) {
      const TLetterPlace place = PictureLetterPlace(letter, name.size(), charWidth_, lineHeight_);
      canvas.DrawPictureLetter(cellLeft + place.Left, top + place.Top, name[letter], selected, clip);
    }
    start = at + 1;
  }
  // Text that ends in a picture leaves no run to draw; an empty line still gets one call with
  // empty text.
  if (start < text.size() || text.empty())
    canvas.DrawText(left + static_cast<int>(start) * charWidth_, top, text.substr(start), selected, clip);
}

// Marks under the text, then the text, then the selection over both. True
// when the line goes on past what was laid out.
bool TTextViewport::PaintLine(ITextCanvas& canvas, std::size_t line, int top) {
  const TShownPart part = VisiblePart(line);
  if (part.Unmeasured) return true;
  // Lines scrolled into view widen the range here; Paint publishes the bars once after its loop
  // instead of for each line.
  widest_ = std::max(widest_, part.End);
  const int bottom = top + lineHeight_;
  for (const TMark& mark : part.Marks) {
    // A mark that runs on past the line's end reaches the pane's edge.
    const int right = mark.To > part.End ? width_ : OnScreen(XOf(mark.To));
    const int left = OnScreen(XOf(mark.From));
    // Both edges are clamped, so a mark wholly off one side comes out with no width and is
    // skipped.
    if (right > left) canvas.FillMark({left, top, right, bottom}, MarkColour(mark.Kind));
  }
  const int textLeft = OnScreen(XOf(part.First));
  DrawShownText(canvas, textLeft, top, part.Text, false, {0, top, width_, bottom});
  if (document_->Lines().PageBreakAfter(line)) canvas.DrawPageBreak(bottom - 1, 0, width_);
  const auto [from, to] = selection_.Columns(line, part.End);
  const TPixelRect selected{OnScreen(XOf(from)), top, OnScreen(XOf(to)), bottom};
  // Selected columns may all lie off screen, where both edges clamp to the same pixel; the second
  // test catches that.
  if (from < to && selected.Right > selected.Left) {
    canvas.FillSelection(selected);
    // The whole text is drawn again from the same left edge and clipped to the selection, so the
    // characters stay exactly where the first pass put them.
    DrawShownText(canvas, textLeft, top, part.Text, true, selected);
  }
  return part.Cut;
}

std::string_view ControlPictureName(char16_t symbol) {
  // The order is that of the code points from U+2400, as the index is the distance from there:
  // U+2403 gives 3, "ETX", and U+2421 gives 33, "DEL".
  static constexpr std::string_view kNames[] = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT",  "LF",  "VT",  "FF", "CR", "SO", "SI", "DLE",
      "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US", "SP", "DEL"};
  const std::size_t index = static_cast<std::size_t>(symbol) - 0x2400;
  return symbol >= u'\u2400' && index < std::size(kNames) ? kNames[index] : std::string_view();
}

TLetterPlace PictureLetterPlace(std::size_t letter, std::size_t letters, int cellWidth, int lineHeight) {
  // A single letter would make this 0, and it is a divisor below.
  const int steps = static_cast<int>(letters > 1 ? letters - 1 : 1);
  const int step = static_cast<int>(letter);
  const int letterHeight = kViewerForm.PictureFont.PixelHeight;
  const int letterWidth = (letterHeight + 1) / 2;
  // Spreads the letters evenly over the room left in the cell. A cell of 10 by 16 with letters 4
  // by 7 puts three of them at 0,0, then 3,4, then 6,9. A cell smaller than a letter leaves no
  // room, and all start at its top left.
  return {step * std::max(0, cellWidth - letterWidth) / steps, step * std::max(0, lineHeight - letterHeight) / steps};
}

}  // namespace orvel
