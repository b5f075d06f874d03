#pragma once
// What the viewer's text pane shows: a file's bytes in lines, the code page
// and the escape-token view they are shown in, and the ranges marked in them
// (the selected job, the matches of the search, the current match). The pane
// draws the lines this class lays out. Used on one thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/LineMeasure.h"
#include "manager/TextLayout.h"
#include "manager/TextLines.h"
#include "manager/TextSearch.h"

namespace orvel {

class TTextDocument {
 public:
  // Lines longer than this many bytes are measured on a worker; a window
  // of one is laid out at once up to this many columns past what is known.
  static constexpr std::size_t kMeasuredAtOnce = 256 * 1024;
  static constexpr TColumn kColumnsAtOnce = 64 * 1024;

  explicit TTextDocument(std::size_t measuredAtOnce = kMeasuredAtOnce);
  ~TTextDocument();

  // Replaces the bytes and drops the marks.
  void Assign(std::string bytes);
  void AppendLine(std::string_view text);
  void Clear() { Assign(std::string()); }
  // Shows a file read where needed, nothing of it indexed yet; drops the
  // marks.
  void AssignFile(std::shared_ptr<const platform::SharedReadFile> file);

  const TTextLines& Lines() const { return lines_; }
  // For growing the line index of a file.
  TTextLines& GrowingLines() { return lines_; }

  // A code page by its number; see TLineLayout.
  void SetCodePage(int codePage);
  int CodePage() const { return layout_.CodePage(); }
  const TLineLayout& Layout() const { return layout_; }
  void SetEscTokens(bool on);
  bool EscTokens() const { return escTokens_; }

  // Every match of search is marked; nothing when empty.
  void SetSearch(std::optional<TTextSearch> search) { search_ = std::move(search); }
  void SetCurrentMatch(std::optional<TByteRange> match) { currentMatch_ = match; }
  const std::optional<TByteRange>& CurrentMatch() const { return currentMatch_; }
  void SetJob(std::optional<TByteRange> job) { job_ = job; }

  // The whole line as shown, with its marks in the order they are to be
  // drawn. Costs what the line's length costs: the pane draws windows.
  TDisplayLine DisplayLine(std::size_t index) const { return DisplayColumns(index, 0, kAllColumns); }
  // columnCount columns of the line from firstColumn, with the marks that
  // fall in them; see TLineLayout::Layout. Of a long line, columns further
  // than a scan of kColumnsAtOnce from what is known are not laid out on
  // the caller's thread: the line is measured on a worker and the window
  // comes back Unmeasured until the scan has come near it.
  TDisplayLine DisplayColumns(std::size_t index, TColumn firstColumn, TColumn columnCount) const;
  // Only the text of columns from up to to of the line.
  void WriteText(ITextOut& out, std::size_t index, TColumn from, TColumn to,
                 TTabText tabs = TTabText::Blanks) const;

  // The column where the byte at offset shows, on its line; found by a scan
  // of the line up to it from the nearest checkpoint. Deep in a long line
  // measured less far, no scan runs here: the column returned is where the
  // measure has come, the worker measures on, and TakePlaced gives the
  // byte's own place once it has been passed.
  TColumn ColumnOf(std::size_t offset) const;
  struct TPlace {
    std::size_t Line = 0;
    TColumn Column = 0;
  };
  // The place of the byte of the last ColumnOf that could not place it,
  // once it is known; then nothing until the next one.
  std::optional<TPlace> TakePlaced() const;
  // The line's width in columns: a scan of the whole line the first time.
  TColumn LineWidth(std::size_t index) const;
  // A line's width as far as it is known without a long scan: the whole
  // width of a short line or of one measured before; of a long one the
  // columns scanned so far, while a worker measures the rest of it.
  struct TKnownWidth {
    TColumn Columns = 0;
    bool Whole = true;
  };
  TKnownWidth KnownWidth(std::size_t index) const;
  // Takes what the worker measured since the last call; true when more is
  // known. A read that failed is raised here.
  bool TakeMeasured() const;
  bool Measuring() const { return measure_ != nullptr; }
  // Of the line being measured, in percent.
  int MeasuredPercent() const;
  // No more columns than the longest line shows, without a scan: each byte
  // shows in a column or more, in UTF-8 each character. Tabs may make a
  // line wider; with escape tokens, which may be far narrower than their
  // bytes, nothing is known without a scan (0).
  TColumn LongestLineColumns() const;
  // The offset of the first byte of what shows at the column of the line;
  // the line's end past it. Of a long line measured less far, the first
  // byte not measured yet, while the worker measures on.
  std::size_t OffsetAt(std::size_t index, TColumn column) const;

  // Stops the measure that runs (Esc): what it measured stays, and no long
  // line is measured again until the lines or their look change, a place
  // deep in a line is asked for, or MeasureAgain. False when none ran.
  bool StopMeasure() const;
  bool MeasureStopped() const { return stoppedPercent_.has_value(); }
  // How far the stopped measure had come, in percent.
  int StoppedPercent() const { return stoppedPercent_.value_or(100); }
  void MeasureAgain() const { stoppedPercent_.reset(); }

 private:
  // The scans' checkpoints in the long lines scanned last: enough for a
  // screen of them.
  struct TScannedLine {
    std::size_t Index = 0;
    TLineSpan Span;
    TLineCheckpoints Checkpoints;
  };
  static constexpr std::size_t kScannedLinesKept = 256;
  // A line and the checkpoints found in it so far; none for a short line.
  struct TLineToScan {
    TLineSpan Span;
    TLineCheckpoints* Checkpoints = nullptr;
  };

  void MarkRange(TDisplayLine& shown, std::size_t lineStart, std::size_t lineLength, const TByteRange& range,
                 TMarkKind kind) const;
  void MarkMatches(TDisplayLine& shown, const TLineSpan& span) const;
  TLineToScan Scanned(std::size_t index) const;
  void ForgetScans();
  bool Long(const TLineToScan& line) const {
    return line.Checkpoints && line.Span.Length > measuredAtOnce_ && !line.Checkpoints->ReachedEnd();
  }
  void Measure(std::size_t index) const;
  void MeasureNext() const;
  void DropMeasure() const;
  // Whether finding the byte of a long line would scan more than a line
  // measured at once.
  bool Deep(const TLineToScan& line, std::size_t byte) const {
    return Long(line) && byte > line.Checkpoints->Reached().Byte + measuredAtOnce_;
  }

  TTextLines lines_;
  TLineLayout layout_;
  bool escTokens_ = false;
  std::optional<TTextSearch> search_;
  std::optional<TByteRange> currentMatch_;
  std::optional<TByteRange> job_;
  mutable std::vector<TScannedLine> scanned_;  // the most recent last
  const std::size_t measuredAtOnce_;
  // The long line measured now, and those waiting, in the order asked.
  mutable std::unique_ptr<TLineMeasure> measure_;
  mutable std::vector<std::size_t> toMeasure_;
  mutable std::optional<std::size_t> failed_;
  mutable std::optional<int> stoppedPercent_;
  // The byte a ColumnOf could not place yet.
  mutable std::optional<std::size_t> placing_;
  // Scans told to stop, kept until their threads have ended, so that the
  // window's thread never waits for one.
  mutable std::vector<std::unique_ptr<TLineMeasure>> stopped_;
};

}  // namespace orvel
