#include "manager/TextDocument.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace orvel {
namespace {

constexpr std::size_t kLongestNeedle = 4096;

}  // namespace

TTextDocument::TTextDocument() : layout_(platform::kDefaultCodePage) {}

void TTextDocument::Assign(std::string bytes) {
  lines_.Assign(std::move(bytes));
  currentMatch_.reset();
  job_.reset();
}

void TTextDocument::AppendLine(std::string_view text) { lines_.AppendLine(text); }

void TTextDocument::SetCodePage(int codePage) {
  if (codePage != layout_.CodePage()) layout_ = TLineLayout(codePage);
}

// A range that runs on past the line's end marks the rest of the row too:
// one column more than the text, which the pane widens to its edge.
void TTextDocument::MarkRange(TDisplayLine& shown, std::size_t lineStart, std::size_t lineLength,
                              const TByteRange& range, TMarkKind kind) const {
  if (range.Length == 0 || range.End() <= lineStart) return;
  if (range.Offset > lineStart + lineLength) return;
  const std::size_t from = shown.ColumnOf(range.Offset > lineStart ? range.Offset - lineStart : 0);
  const bool pastEnd = range.End() > lineStart + lineLength;
  const std::size_t to = pastEnd ? shown.Text.size() + 1 : shown.ColumnOf(range.End() - lineStart);
  if (to > from) shown.Marks.push_back({from, to, kind});
}

TDisplayLine TTextDocument::DisplayLine(std::size_t index, std::size_t columnLimit) const {
  const std::string_view line = lines_.Line(index);
  TDisplayLine shown = layout_.Layout(line, escTokens_, columnLimit);
  const std::size_t start = lines_.LineStart(index);
  if (job_) {
    // Under the escape tokens' marks.
    std::vector<TMark> tokens = std::move(shown.Marks);
    shown.Marks.clear();
    MarkRange(shown, start, line.size(), *job_, TMarkKind::Job);
    shown.Marks.insert(shown.Marks.end(), tokens.begin(), tokens.end());
  }
  if (search_)
    // Matches that begin beyond what was laid out do not show.
    for (const TByteRange& match : search_->FindAll(line.substr(0, shown.BytesLaidOut() + kLongestNeedle)))
      shown.Marks.push_back({shown.ColumnOf(match.Offset), shown.ColumnOf(match.End()), TMarkKind::Match});
  if (currentMatch_) MarkRange(shown, start, line.size(), *currentMatch_, TMarkKind::CurrentMatch);
  return shown;
}

std::size_t TTextDocument::ColumnOf(std::size_t offset) const {
  if (lines_.LineCount() == 0) return 0;
  const std::size_t line = lines_.LineOf(offset);
  const std::size_t start = lines_.LineStart(line);
  return layout_.Layout(lines_.Line(line), escTokens_, SIZE_MAX, offset - start).ColumnOf(offset - start);
}

}  // namespace orvel
