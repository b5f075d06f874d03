#pragma once
// Everything the viewer of the service's files decides, without a GUI
// toolkit: which files are listed, what the text pane shows and how
// (code page, escape tokens, marks), refreshing and following the files;
// the job list of a printout (ViewerJobList), the search (ViewerSearch) and
// the archive run (ViewerArchive) are its parts. The viewer window shows
// what this class hands it and passes its clicks on. Used on the GUI thread
// only.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/FileLines.h"
#include "manager/JobIndex.h"
#include "manager/JobTable.h"
#include "manager/LogViewerView.h"
#include "manager/TextDocument.h"
#include "manager/ViewerCodePages.h"
#include "manager/ViewerJobList.h"
#include "manager/ViewerSearch.h"
#include "manager/ViewerStatus.h"
#include "platform/DirectoryWatch.h"

namespace orvel {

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
  int CodePageOf(const std::string& name) const { return codePages_.Remembered(name); }
  // How far the text pane's copy has come, shown beside the rest.
  void ShowCopyStatus(const std::string& text);
  bool Searching() const { return search_.Running(); }
  // Whether a large job index is being read in the background.
  bool ReadingJobs() const { return jobs_.Reading(); }
  // Stops reading the job index in the background (Esc), keeping the rows
  // read; false when none is read.
  bool StopReadingJobs() { return jobs_.StopReading(); }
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
  const TJobTable& Jobs() const { return jobs_.Table(); }
  // A row of the job list, made when the list shows it; empty past the end.
  TJobRow JobRow(std::size_t index) const { return index < Jobs().Count() ? Jobs().Row(index) : TJobRow(); }
  int SelectedJob() const { return jobs_.Selected(); }
  // The file the text pane shows, empty when it shows none.
  const std::string& ShownName() const { return shownName_; }

 private:
  void ClearText();
  void AppendTextLine(const std::string& bytes);
  // Shows the file anew, or only its appended bytes when it is the file
  // shown and has only grown; true when the text was replaced.
  bool ShowFile(const std::string& name);
  void IndexUpTo(std::uint64_t end);
  void TakeIndexedLines();
  std::string IndexingProgress() const;
  void FollowFiles();
  bool ShownFileChanged() const;
  void Watch();
  bool NeedsTicks() const { return follow_ || indexer_ || search_.Running() || jobs_.Reading(); }

  ILogViewerView& view_;
  const std::string programDirectory_;
  const TNow now_;
  const std::string settingsFile_;
  const TViewerCodePages codePages_;
  std::string extension_;
  std::vector<std::string> names_;
  const std::shared_ptr<TTextDocument> document_;
  // The file the text pane shows, empty when it shows none.
  std::string shownName_;
  std::unique_ptr<TLineIndexer> indexer_;
  TViewerStatus status_;
  TViewerJobList jobs_;
  TViewerSearch search_;
  bool follow_ = false;
  std::unique_ptr<platform::DirectoryWatch> watch_;
  int ticksToFollow_ = 0;
};

}  // namespace orvel
