#pragma once
// The job list of the printout the viewer shows: its index read at once or,
// when large, its first rows at once and the rest on a worker, the list
// growing as the worker reads; grown by what the service appends; the
// selected job marked in the text and saved as the operator asks. Used on
// the GUI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/OrvelJobBytes.h"
#include "manager/FileLines.h"
#include "manager/JobTable.h"
#include "manager/LogViewerView.h"
#include "manager/TextDocument.h"
#include "manager/ViewerStatus.h"

namespace orvel {

class TViewerJobList {
 public:
  // programDirectory ends with the path separator and holds the printouts
  // and their indexes.
  TViewerJobList(ILogViewerView& view, TTextDocument& document, TViewerStatus& status, std::string programDirectory);

  // Lists the jobs of the printout shown, whose text the document holds:
  // from indexFile's first indexSize bytes, none without an index. With
  // replaced false the printout was only added to, and an index only
  // appended to grows the list, keeping its selection; otherwise keptJob
  // is selected (and scrolled to when replaced) once it is listed.
  void Load(const std::string& printoutName, std::uint64_t printoutSize,
            const std::shared_ptr<const platform::SharedReadFile>& indexFile, std::uint64_t indexSize, int keptJob,
            bool replaced);
  // No printout is shown.
  void Clear();
  // Shows the rows the worker has read since the last tick.
  void Tick();
  // Whether the index is being read in the background.
  bool Reading() const { return reading_ != nullptr; }
  // Stops the reading in the background (Esc): the rows read stay until the
  // index changes. False when none runs.
  bool StopReading();
  // "Reading jobs: n% (k jobs)", empty when no index is read in the
  // background.
  std::string Progress() const;
  // Whether the index at indexPath came, went or changed since it was read.
  bool IndexChanged(const std::string& indexPath) const;

  // Marks the job's bytes and scrolls to them; -1 unmarks.
  void Click(int index);
  // A row gained or lost its mark (TLogViewerLogic::JobMarkChanged).
  void MarkChanged(int row, bool marked);
  // Selects and marks the job, once it is listed when the index is still
  // being read; the text stays where it is.
  void SelectFound(int index);
  // Writes the selected job to a file the operator chooses.
  void Save();

  const TJobTable& Table() const;
  int Selected() const { return selected_; }

 private:
  // Forgets the list without a word to the window.
  void Reset();
  void Mark(int index, bool scroll);
  void Read();
  // Shows the list grown from before rows, or taken back when the index
  // proved not to fit, and selects the job kept for when it is read.
  void ShowGrowth(std::size_t before);
  bool Grow(std::uint64_t printoutSize, const std::shared_ptr<const platform::SharedReadFile>& indexFile,
            std::uint64_t indexSize);
  void ReadOnInBackground(const std::shared_ptr<const platform::SharedReadFile>& indexFile, std::uint64_t indexSize);
  void ReadIndex(const platform::SharedReadFile& indexFile, std::uint64_t indexSize);
  void ShowIndexStatus();
  void Forget();
  // The form the job is saved in: as asked, or as the operator chooses
  // once the job proves not to be the bytes as sent; job gets its whole
  // line from the index, how the words for the form.
  TJobForm SaveForm(TJobForm asked, TIndexedJob& job, std::string& how);

  ILogViewerView& view_;
  TTextDocument& document_;
  TViewerStatus& status_;
  const std::string programDirectory_;
  // The printout whose jobs are listed.
  std::string printoutName_;
  // The job index read so far, none when the printout has none.
  std::unique_ptr<TJobTableReader> jobs_;
  // The index's bytes read and the file they came from.
  std::uint64_t indexSize_ = 0;
  TFileVersion indexVersion_;
  // A large index read on a worker, the rows it has read so far (also
  // after a stop), and the job to select once it is read.
  std::unique_ptr<TJobIndexReading> reading_;
  TJobTable readSoFar_;
  bool stopped_ = false;
  int jobAfterReading_ = -1;
  bool scrollAfterReading_ = false;
  int selected_ = -1;
};

}  // namespace orvel
