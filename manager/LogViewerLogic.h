#pragma once
// Everything the viewer of the service's files decides, without a GUI
// toolkit: which files are listed, what the text pane shows and how
// (code page, escape tokens, marks), the job list of a printout, the search,
// refreshing and the archive run. The viewer window shows what this class
// hands it and passes its clicks on. Used on the GUI thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/FileLines.h"
#include "manager/FileSearch.h"
#include "manager/JobIndex.h"
#include "common/OrvelJobBytes.h"
#include "manager/JobTable.h"
#include "manager/TextDocument.h"
#include "platform/DirectoryWatch.h"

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

// The code pages the viewer offers, the first being the default.
struct TCodePageChoice {
  int Number;
  const char* Name;
};
const std::vector<TCodePageChoice>& CodePageChoices();

class TLogViewerLogic {
 public:
  using TNow = std::function<std::chrono::system_clock::time_point()>;

  // programDirectory ends with the path separator; every file the viewer
  // lists, reads or moves lies there. settingsFile keeps the code page
  // chosen for each file name.
  TLogViewerLogic(ILogViewerView& view, std::string programDirectory, TNow now = std::chrono::system_clock::now,
                  std::string settingsFile = {});

  // Takes the extension from mask ("*.log"), lists the files and sets the
  // caption: only ".log", compared exactly, gives "Logs Viewer" and the
  // archive button.
  void Open(const std::string& mask);

  void FillList();
  // Loads the selected file into the text pane unless its name holds a
  // blank, in the code page chosen for it, with the jobs of a printout's
  // index. A file that cannot be read raises EFOpenError.
  void LogsClick();
  void RefreshClick();
  void MoveLogFilesToArchiveClick();

  // Marks the job's bytes and scrolls to them; -1 unmarks.
  void JobsClick(int index);
  // A row of the job list gained or lost its mark, as a list that tells each
  // row's change says it: a row other than the shown job's that loses its
  // mark is the first half of a move to another row and changes nothing.
  void JobMarkChanged(int row, bool marked);
  // Writes the selected job as it was sent (the default) or as the printout
  // holds it, to a file the operator chooses. A job that cannot be proved
  // as sent is saved as recorded, or with every CR LF taken as an LF when
  // the operator asks for that.
  void SaveJobClick();

  // The next (or previous) match of needle from the current match, or from
  // the top of the screen; past the end it goes on from the other end.
  // A large file is searched in the background with progress, and the
  // match is shown when found.
  void Find(const std::u16string& needle, bool matchCase, bool backward);
  // Stops a search in the background (Esc); false when none runs.
  bool CancelSearch();
  // Shows a match found by the search across printouts as if it had been
  // found here: the printout selected and shown, its job selected, the
  // needle set and the match at offset marked and scrolled to. A name no
  // longer listed is looked for after the list is filled again.
  void ShowMatch(const std::string& name, std::uint64_t offset, int job, const std::u16string& needle,
                 bool matchCase);
  // The code page chosen for a file, the default when none was.
  int CodePageOf(const std::string& name) const { return RememberedCodePage(name); }
  // How far the text pane's copy has come, shown beside the rest.
  void ShowCopyStatus(const std::string& text);
  bool Searching() const { return searching_ != nullptr; }
  // Whether a large job index is being read in the background.
  bool ReadingJobs() const { return jobsReading_ != nullptr; }
  void SetCodePage(int codePage);
  void SetEscTokens(bool on);
  // While on, what the service appends shows within a second, the pane
  // stays at the end when it was there, and the list of files and the job
  // list follow. Remembered in the settings file.
  void SetFollow(bool on);
  bool Follow() const { return follow_; }
  // Takes the lines the background indexing has found and, when
  // following, looks for changed files; false once there is nothing more
  // to wait for.
  bool Tick();
  // Whether the shown file's lines are still being indexed.
  bool Indexing() const { return indexer_ != nullptr; }

  const std::string& Extension() const { return extension_; }
  const std::string& ProgramDirectory() const { return programDirectory_; }
  bool IsPrintoutViewer() const;
  const std::vector<std::string>& Names() const { return names_; }
  std::shared_ptr<const TTextDocument> Document() const { return document_; }
  const TJobTable& Jobs() const;
  // A row of the job list, made when the list shows it; empty past the end.
  TJobRow JobRow(std::size_t index) const { return index < Jobs().Count() ? Jobs().Row(index) : TJobRow(); }
  int SelectedJob() const { return selectedJob_; }
  // The file the text pane shows, empty when it shows none.
  const std::string& ShownName() const { return shownName_; }

 private:
  int RememberedCodePage(const std::string& name) const;
  void LoadJobs(const std::string& printoutName, std::uint64_t printoutSize,
                const std::shared_ptr<const platform::SharedReadFile>& indexFile, std::uint64_t indexSize,
                int keptJob, bool scrollToJob);
  void JobsRead();
  bool GrowJobs(std::uint64_t printoutSize, const platform::SharedReadFile* indexFile, std::uint64_t indexSize);
  void ReadIndex(const platform::SharedReadFile& indexFile, std::uint64_t indexSize);
  void ShowJobsStatus(const std::string& printoutName);
  void ForgetJobs();
  // The form the job is saved in: as asked, or as the operator chooses
  // once the job proves not to be the bytes as sent; job gets its whole
  // line from the index, how the words for the form.
  TJobForm SaveJobForm(TJobForm asked, TIndexedJob& job, std::string& how);
  void MarkJob(int index, bool scroll);
  void RebuildSearch();
  void ClearText();
  void AppendTextLine(const std::string& bytes);
  // Shows the file anew, or only its appended bytes when it is the file
  // shown and has only grown; true when the text was replaced.
  bool ShowFile(const std::string& name);
  void IndexUpTo(std::uint64_t end);
  void ShowTextStatus(const std::string& text);
  void ShowProgress();
  void FollowFiles();
  void ShowFound(const TFound& found, bool backward);
  bool ShownFileChanged() const;
  void Watch();
  bool NeedsTicks() const { return follow_ || indexer_ || searching_ || jobsReading_; }

  ILogViewerView& view_;
  const std::string programDirectory_;
  const TNow now_;
  const std::string settingsFile_;
  std::string extension_;
  std::vector<std::string> names_;
  const std::shared_ptr<TTextDocument> document_;
  // The file the text pane shows, empty when it shows none.
  std::string shownName_;
  // The job index read so far, none when the printout has none.
  std::unique_ptr<TJobTableReader> jobs_;
  // The index's bytes read and the file they came from.
  std::uint64_t indexSize_ = 0;
  TFileVersion indexVersion_;
  // A large index read on a worker, and the job to select once it is.
  std::unique_ptr<TJobIndexReading> jobsReading_;
  int jobAfterReading_ = -1;
  bool scrollAfterReading_ = false;
  int selectedJob_ = -1;
  std::unique_ptr<TLineIndexer> indexer_;
  std::unique_ptr<TFileSearch> searching_;
  bool searchBackward_ = false;
  // The status under the pane, without the indexing's progress.
  std::string textStatus_;
  std::string copyStatus_;
  bool follow_ = false;
  std::unique_ptr<platform::DirectoryWatch> watch_;
  int ticksToFollow_ = 0;
  std::u16string needle_;
  bool matchCase_ = false;
};

}  // namespace orvel
