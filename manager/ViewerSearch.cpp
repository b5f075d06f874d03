/*
 * Finds the needle in the shown document and moves the view to the match. Find searches a small or
 * in-memory text before it returns; a file above kSearchedAtOnce goes to a TFileSearch, which Tick
 * polls while the view ticks. Both ways end in ShowFound, as does ShowAt, so a result is shown the
 * same way whichever brought it.
 */
#include "manager/ViewerSearch.h"

#include <algorithm>
#include <utility>

#include "manager/TextSearch.h"

namespace orvel {
namespace {

// A file no larger is searched at once; a larger one in the background.
constexpr std::uint64_t kSearchedAtOnce = 16 << 20;

}  // namespace

TViewerSearch::TViewerSearch(ILogViewerView& view, TTextDocument& document, TViewerStatus& status,
                             std::function<bool()> indexing)
    : view_(view), document_(document), status_(status), indexing_(std::move(indexing)) {}

void TViewerSearch::Rebuild() {
  if (needle_.empty())
    document_.SetSearch(std::nullopt);
  else
    document_.SetSearch(TTextSearch(needle_, document_.Layout(), matchCase_));
}

void TViewerSearch::Find(const std::u16string& needle, bool matchCase, bool backward) {
  const bool sameSearch = needle == needle_ && matchCase == matchCase_;
  needle_ = needle;
  matchCase_ = matchCase;
  Rebuild();
  if (needle.empty()) {
    document_.SetCurrentMatch(std::nullopt);
    status_.ShowMessage("");
    view_.TextChanged();
    return;
  }
  const TTextSearch search(needle, document_.Layout(), matchCase);
  const TTextLines& lines = document_.Lines();
  const std::optional<TByteRange>& current = document_.CurrentMatch();
  // The top line is held to the last line there is, and an empty document starts at 0, so
  // LineStart gets no line beyond the end.
  const std::size_t top = lines.LineCount() == 0 ? 0 : lines.LineStart(std::min(view_.TopLine(), lines.LineCount() - 1));
  // A changed needle is looked for from where the last match began, so
  // typing on keeps the place.
  const std::size_t from = current ? (sameSearch ? current->End() : current->Offset) : top;
  // With a match at byte 100 that is 5 long, the same needle is looked for forward from 105 and
  // backward from 100; a changed needle goes forward from 100 again.
  const std::size_t before = current ? current->Offset : top;

  // A search still running for the former needle is dropped first, so that Tick cannot show its
  // match for this one.
  searching_.reset();
  const std::uint64_t start = backward ? before : from;
  // A file larger than a quick look is searched in the background, with
  // its progress shown; Esc stops it.
  if (lines.FromFile() && lines.Size() > kSearchedAtOnce) {
    searching_ = std::make_unique<TFileSearch>(lines.File(), lines.Size(), search, start, backward);
    searchBackward_ = backward;
    view_.SetTicking(true);
    status_.Refresh();
    return;
  }
  const TReadBytes read = [&lines](std::uint64_t offset, std::size_t length, std::string& bytes) {
    bytes = lines.Read(offset, length);
  };
  ShowFound(FindInBytes(read, lines.Size(), search, start, backward), backward);
}

void TViewerSearch::ShowFound(const TFound& found, bool backward) {
  const std::optional<TByteRange>& match = found.Match;
  document_.SetCurrentMatch(match);
  if (!match) {
    std::string notFound = "\"";
    notFound.append(Utf8Of(needle_)).append("\" not found");
    if (indexing_()) notFound += " in the lines read so far";
    status_.ShowMessage(notFound);
    view_.TextChanged();
    return;
  }
  status_.ShowMessage(!found.Wrapped ? "" : backward ? "Continued from the end" : "Continued from the top");
  const TTextLines& lines = document_.Lines();
  view_.ShowPosition(lines.LineOf(match->Offset), document_.ColumnOf(match->Offset));
  view_.TextChanged();
}

void TViewerSearch::ShowAt(std::uint64_t offset, const std::u16string& needle, bool matchCase) {
  needle_ = needle;
  matchCase_ = matchCase;
  Rebuild();
  // An offset at or past the end, as when the file is now shorter, leaves the needle marked but
  // shows no match.
  if (needle.empty() || offset >= document_.Lines().Size()) return;
  const TTextSearch search(needle, document_.Layout(), matchCase);
  ShowFound({TByteRange{static_cast<std::size_t>(offset), search.Length()}, false}, false);
}

bool TViewerSearch::Cancel() {
  if (!searching_) return false;
  searching_.reset();
  status_.ShowMessage("Search stopped");
  return true;
}

void TViewerSearch::Tick() {
  if (!searching_) return;
  if (searching_->Done()) {
    // searching_ is emptied before the result is shown: the status ShowFound refreshes then has no
    // progress left in it.
    const TFound found = std::exchange(searching_, nullptr)->Result();
    ShowFound(found, searchBackward_);
  } else {
    status_.Refresh();
  }
}

std::string TViewerSearch::Progress() const {
  if (!searching_) return {};
  // At least 1, so that an empty file does not divide by zero; 50 of 200 bytes searched give 25%.
  const std::uint64_t size = std::max<std::uint64_t>(searching_->Size(), 1);
  return "Searching: " + std::to_string(std::min<std::uint64_t>(searching_->Searched() * 100 / size, 100)) +
         "% (Esc stops)";
}

}  // namespace orvel
