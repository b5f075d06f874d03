#pragma once
// What the viewer window shows on the logic's behalf, whatever toolkit
// draws it; the viewer's logic and each of its parts talk to the window
// through it.

#include <cstddef>
#include <string>
#include <vector>

namespace orvel {

constexpr int kViewerTickMilliseconds = 100;

// What the viewer window shows on the logic's behalf. Texts marked UTF-8 are
// the window's own; error lines are the 8-bit bytes the file helpers give.
class ILogViewerView {
 public:
  virtual void ShowCaption(const std::string& caption) = 0;  // UTF-8
  virtual void EnableArchiveButton(bool enabled) = 0;
  // The search across every printout, offered by the printout viewer.
  virtual void EnableFindInAllButton(bool enabled) = 0;
  // Replaces the list; nothing is selected afterwards.
  virtual void ShowList(const std::vector<std::string>& names) = 0;
  virtual void SelectEntry(int index) = 0;
  // -1 when nothing is selected.
  virtual int SelectedEntry() const = 0;
  virtual void ShowStatusText(const std::string& text) = 0;  // UTF-8
  // The document's bytes were replaced: the pane goes back to the top.
  virtual void TextReplaced() = 0;
  // Lines were added, or the way they show or their marks changed.
  virtual void TextChanged() = 0;
  // Scrolls the pane to a line and column of the document.
  virtual void ShowPosition(std::size_t line, std::size_t column) = 0;
  // The first line on screen.
  virtual std::size_t TopLine() const = 0;
  // The status under the text pane.
  virtual void ShowTextStatus(const std::string& text) = 0;  // UTF-8
  // Replaces the job list; an empty list hides it. Nothing is selected.
  virtual void ShowJobs(std::size_t count) = 0;
  // The job list grew to count rows at its end; the selected row and the
  // rows on screen stay.
  virtual void AddJobs(std::size_t count) = 0;
  virtual void SelectJob(int index) = 0;
  // "Save job as..." may be pressed: a job is selected.
  virtual void EnableSaveJob(bool enabled) = 0;
  virtual void ShowCodePage(int codePage) = 0;
  // The file the operator chose to save to, empty when cancelled; types are
  // the dialog's choices of what to save ("Save as type"), and type is the
  // one chosen, which it holds on entry.
  virtual std::string AskSaveFileName(const std::string& suggested, const std::vector<std::string>& types,
                                      int& type) = 0;
  // A question with Yes and No, No being the default; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;  // UTF-8
  virtual void ShowErrorMessage(const std::string& text, const std::string& caption) = 0;
  // Whether the pane shows the last line; scrolling there keeps the column.
  virtual bool ShowsEnd() const = 0;
  virtual void ScrollToEnd() = 0;
  virtual void ShowFollow(bool on) = 0;
  // While on, the window calls TLogViewerLogic::Tick every
  // kViewerTickMilliseconds.
  virtual void SetTicking(bool on) = 0;

 protected:
  ~ILogViewerView() = default;
};

}  // namespace orvel
