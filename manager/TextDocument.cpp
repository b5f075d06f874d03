#include "manager/TextDocument.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace orvel {
TTextDocument::TTextDocument() : layout_(platform::kDefaultCodePage) {}

void TTextDocument::Assign(std::string bytes) {
  lines_.Assign(std::move(bytes));
  currentMatch_.reset();
  job_.reset();
}

void TTextDocument::AssignFile(std::shared_ptr<const platform::SharedReadFile> file) {
  lines_.AssignFile(std::move(file));
  currentMatch_.reset();
  job_.reset();
}

void TTextDocument::AppendLine(std::string_view text) { lines_.AppendLine(text); }

void TTextDocument::SetCodePage(int codePage) {
  if (codePage != layout_.CodePage()) layout_ = TLineLayout(codePage);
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
// before the end of the last: within a token of many megabytes at either
// edge only its end is searched.
void TTextDocument::MarkMatches(TDisplayLine& shown, std::string_view line) const {
  if (shown.Units.size() < 2 || search_->Length() == 0) return;
  const std::size_t second = shown.Units[1].Byte;
  const std::size_t begin = second - std::min(second, search_->Length());
  const std::size_t end = std::min(line.size(), shown.EndByte() - 1 + search_->Length());
  for (const TByteRange& match : search_->FindAll(line.substr(begin, end - begin))) {
    const TColumn from = std::max(shown.ColumnOf(begin + match.Offset), shown.FirstColumn);
    const TColumn to = std::min(shown.ColumnOf(begin + match.End()), shown.EndColumn());
    if (to > from) shown.Marks.push_back({from, to, TMarkKind::Match});
  }
}

TDisplayLine TTextDocument::DisplayColumns(std::size_t index, TColumn firstColumn, TColumn columnCount) const {
  const std::string_view line = lines_.Line(index);
  TDisplayLine shown = layout_.Layout(line, escTokens_, firstColumn, columnCount);
  const std::size_t start = lines_.LineStart(index);
  if (job_) {
    // Under the escape tokens' marks.
    std::vector<TMark> tokens = std::move(shown.Marks);
    shown.Marks.clear();
    MarkRange(shown, start, line.size(), *job_, TMarkKind::Job);
    shown.Marks.insert(shown.Marks.end(), tokens.begin(), tokens.end());
  }
  if (search_) MarkMatches(shown, line);
  if (currentMatch_) MarkRange(shown, start, line.size(), *currentMatch_, TMarkKind::CurrentMatch);
  return shown;
}

void TTextDocument::WriteText(ITextOut& out, std::size_t index, TColumn from, TColumn to, TTabText tabs) const {
  if (to > from) layout_.WriteText(out, lines_.Line(index), escTokens_, from, to - from, tabs);
}

TColumn TTextDocument::ColumnOf(std::size_t offset) const {
  if (lines_.LineCount() == 0) return 0;
  const std::size_t line = lines_.LineOf(offset);
  const std::size_t start = lines_.LineStart(line);
  return layout_.ColumnOf(lines_.Line(line), escTokens_, offset - std::min(offset, start));
}

TColumn TTextDocument::LineWidth(std::size_t index) const { return layout_.Width(lines_.Line(index), escTokens_); }

std::size_t TTextDocument::OffsetAt(std::size_t index, TColumn column) const {
  return lines_.LineStart(index) + layout_.OffsetAt(lines_.Line(index), escTokens_, column);
}

}  // namespace orvel
