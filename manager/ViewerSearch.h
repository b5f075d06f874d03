#pragma once
// The viewer's search in the shown file: the needle marked in the text, the
// next or previous match found at once in a small file and on a worker in a
// large one, with its progress, and Esc to stop it. Used on the GUI thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "manager/FileSearch.h"
#include "manager/LogViewerView.h"
#include "manager/TextDocument.h"
#include "manager/ViewerStatus.h"

namespace orvel {

class TViewerSearch {
 public:
  // indexing tells whether the file's lines are still being read, so that
  // a needle not found says it was looked for in the lines read so far.
  TViewerSearch(ILogViewerView& view, TTextDocument& document, TViewerStatus& status, std::function<bool()> indexing);

  // The next (or previous) match of needle from the current match, or from
  // the top of the screen; past the end it goes on from the other end.
  void Find(const std::u16string& needle, bool matchCase, bool backward);
  // Sets the needle and shows its match at offset, found elsewhere.
  void ShowAt(std::uint64_t offset, const std::u16string& needle, bool matchCase);
  // Stops a search in the background (Esc); false when none runs.
  bool Cancel();
  // Drops a search in the background without a word: its text was replaced.
  void Drop() { searching_.reset(); }
  // Marks the needle again in the document's present layout.
  void Rebuild();
  // Shows the match once the search in the background found it.
  void Tick();
  bool Running() const { return searching_ != nullptr; }
  // "Searching: n% (Esc stops)", empty when no search runs.
  std::string Progress() const;

 private:
  void ShowFound(const TFound& found, bool backward);

  ILogViewerView& view_;
  TTextDocument& document_;
  TViewerStatus& status_;
  const std::function<bool()> indexing_;
  std::unique_ptr<TFileSearch> searching_;
  bool searchBackward_ = false;
  std::u16string needle_;
  bool matchCase_ = false;
};

}  // namespace orvel
