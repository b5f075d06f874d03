#include "manager/ViewerJobList.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "common/OrvelNames.h"
#include "manager/JobIndex.h"
#include "platform/FilePath.h"
#include "platform/Files.h"

namespace orvel {
namespace {

// A job index larger than this is read on a worker, all but its first
// bytes, which hold a screen of rows and more.
constexpr std::uint64_t kJobIndexReadAtOnce = 1 << 20;
constexpr std::uint64_t kFirstRowsRead = 64 << 10;

// The choices of Save job as, in the order of TJobForm.
const std::vector<std::string> kSaveJobTypes = {"Job as sent", "Job as recorded"};

// Writes what write hands on to the file, piece by piece.
void WriteFile(const std::string& fileName, const std::function<void(const TByteSink&)>& write) {
  std::ofstream out(platform::PathOf(fileName), std::ios::binary | std::ios::trunc);
  if (out) write([&out](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
  out.close();
  if (!out) throw std::runtime_error("Cannot create file \"" + fileName + "\"");
}

}  // namespace

TViewerJobList::TViewerJobList(ILogViewerView& view, TTextDocument& document, TViewerStatus& status,
                               std::string programDirectory)
    : view_(view), document_(document), status_(status), programDirectory_(std::move(programDirectory)) {}

const TJobTable& TViewerJobList::Table() const {
  static const TJobTable none;
  return jobs_ ? jobs_->Table() : reading_ || stopped_ ? readSoFar_ : none;
}

// The index is read in pieces into a compact table, so that neither its
// text nor a row per job is ever held whole. The service only appends to
// it: while the printout shown is only added to and the index is the same
// file and no smaller, only its new bytes are read and the list grows,
// keeping its selection; otherwise it is read anew.
void TViewerJobList::Load(const std::string& printoutName, std::uint64_t printoutSize,
                          const std::shared_ptr<const platform::SharedReadFile>& indexFile, std::uint64_t indexSize,
                          int keptJob, bool replaced) {
  printoutName_ = printoutName;
  // An index read in the background is taken when done; the printout's new
  // bytes are shown meanwhile.
  if (!replaced && reading_) return;
  // Rows left by a stopped reading stay while the index does not change.
  if (!replaced && stopped_ && indexFile && !indexVersion_.Changed(*indexFile)) return;
  if (!replaced && Grow(printoutSize, indexFile, indexSize)) {
    ShowIndexStatus();
    if (selected_ >= 0) Mark(selected_, false);
    return;
  }
  Reset();
  if (indexFile && indexSize > kJobIndexReadAtOnce) {
    jobs_ = std::make_unique<TJobTableReader>(printoutSize);
    ReadIndex(*indexFile, kFirstRowsRead);
    ReadOnInBackground(indexFile, indexSize);
    jobAfterReading_ = keptJob;
    scrollAfterReading_ = replaced;
    keptJob = -1;
  } else if (indexFile) {
    jobs_ = std::make_unique<TJobTableReader>(printoutSize);
    ReadIndex(*indexFile, indexSize);
    ShowIndexStatus();
  }
  view_.ShowJobs(Table().Count());
  view_.EnableSaveJob(false);
  if (keptJob >= 0 && static_cast<std::size_t>(keptJob) < Table().Count()) {
    view_.SelectJob(keptJob);
    // Text that was only added to keeps its place.
    Mark(keptJob, replaced);
  }
  ShowGrowth(Table().Count());
}

void TViewerJobList::Reset() {
  jobs_.reset();
  reading_.reset();
  readSoFar_ = TJobTable();
  stopped_ = false;
  jobAfterReading_ = -1;
  indexSize_ = 0;
  indexVersion_ = TFileVersion();
  selected_ = -1;
}

void TViewerJobList::Clear() {
  Reset();
  view_.ShowJobs(0);
  view_.EnableSaveJob(false);
}

void TViewerJobList::Tick() {
  if (!reading_) return;
  if (reading_->Done()) {
    Read();
    return;
  }
  const std::size_t before = readSoFar_.Count();
  reading_->CopyReadTo(readSoFar_);
  ShowGrowth(before);
  status_.Refresh();
}

// The whole index read in the background takes the place of the rows read
// so far, which it begins with.
void TViewerJobList::Read() {
  const std::size_t before = Table().Count();
  const std::unique_ptr<TJobIndexReading> reading = std::move(reading_);
  try {
    jobs_ = reading->Take();
  } catch (...) {
    readSoFar_ = TJobTable();
    Forget();
    throw;
  }
  readSoFar_ = TJobTable();
  indexSize_ = reading->Read();
  indexVersion_.Note(reading->Index(), indexSize_);
  ShowIndexStatus();
  status_.Refresh();
  ShowGrowth(before);
  jobAfterReading_ = -1;
}

void TViewerJobList::ShowGrowth(std::size_t before) {
  const std::size_t count = Table().Count();
  if (count > before) {
    view_.AddJobs(count);
  } else if (count < before) {
    ShowIndexStatus();
    Forget();
  }
  if (jobAfterReading_ >= 0 && static_cast<std::size_t>(jobAfterReading_) < count) {
    const int job = std::exchange(jobAfterReading_, -1);
    view_.SelectJob(job);
    Mark(job, scrollAfterReading_);
  }
}

// The index is taken as read up to its present size, so that Follow reads
// it again only once it changes.
bool TViewerJobList::StopReading() {
  if (!reading_) return false;
  const std::size_t before = readSoFar_.Count();
  reading_->CopyReadTo(readSoFar_);
  indexSize_ = reading_->Size();
  indexVersion_.Note(reading_->Index(), indexSize_);
  reading_.reset();
  stopped_ = true;
  jobAfterReading_ = -1;
  ShowGrowth(before);
  status_.ShowMessage("Reading jobs stopped: " + std::to_string(readSoFar_.Count()) + " jobs listed");
  return true;
}

std::string TViewerJobList::Progress() const {
  if (!reading_) return {};
  const std::uint64_t size = std::max<std::uint64_t>(reading_->Size(), 1);
  return "Reading jobs: " + std::to_string(reading_->Read() * 100 / size) + "% (" +
         std::to_string(readSoFar_.Count()) + " jobs)";
}

bool TViewerJobList::IndexChanged(const std::string& indexPath) const {
  if (reading_) return false;
  try {
    const platform::SharedReadFile index = platform::SharedReadFile::Open(indexPath);
    return jobs_ || stopped_ ? indexVersion_.Changed(index) : index.Size() != indexSize_;
  } catch (const platform::FileError&) {
    return indexSize_ != 0;  // no index
  }
}

// False when the index cannot be grown and is to be read anew: it changed
// otherwise than by an append, or it was ignored and the printout has grown
// since, so that it may fit now.
bool TViewerJobList::Grow(std::uint64_t printoutSize,
                          const std::shared_ptr<const platform::SharedReadFile>& indexFile, std::uint64_t indexSize) {
  if (!jobs_ || !indexFile || indexSize < indexSize_ || !indexVersion_.AppendedOnly(*indexFile)) return false;
  if (!Table().Ignored().empty() && printoutSize > jobs_->PrintoutSize()) return false;
  const std::size_t before = Table().Count();
  jobs_->SetPrintoutSize(printoutSize);
  // A large append is read as a large index is, the list growing meanwhile.
  if (indexSize - indexSize_ > kJobIndexReadAtOnce) {
    ReadOnInBackground(indexFile, indexSize);
    return true;
  }
  ReadIndex(*indexFile, indexSize);
  if (Table().Count() > before) {
    view_.AddJobs(Table().Count());
  } else if (Table().Count() < before) {
    // A job appended that does not fit: the index is ignored whole.
    Forget();
  }
  return true;
}

// The jobs read so far are listed, and a worker reads on from where they
// end; jobs_ passes to the worker until it is done.
void TViewerJobList::ReadOnInBackground(const std::shared_ptr<const platform::SharedReadFile>& indexFile,
                                        std::uint64_t indexSize) {
  jobs_->Table().CopyGrowthTo(readSoFar_);
  reading_ = std::make_unique<TJobIndexReading>(indexFile, indexSize, std::move(jobs_), indexSize_);
  view_.SetTicking(true);
  status_.Refresh();
}

void TViewerJobList::ReadIndex(const platform::SharedReadFile& indexFile, std::uint64_t indexSize) {
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, indexSize - indexSize_)), '\0');
  while (indexSize_ < indexSize) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), indexSize - indexSize_));
    const std::size_t got = indexFile.ReadAt(indexSize_, buffer.data(), want);
    jobs_->Add(std::string_view(buffer.data(), got));
    indexSize_ += got;
    if (got < want) break;
  }
  indexVersion_.Note(indexFile, indexSize_);
}

void TViewerJobList::ShowIndexStatus() {
  const TJobTable& jobs = Table();
  const std::string indexName = JobIndexFileName(printoutName_);
  if (!jobs.Ignored().empty())
    status_.ShowMessage("Job index " + indexName + " ignored: " + jobs.Ignored());
  else if (jobs.Skipped() > 0)
    status_.ShowMessage("Job index " + indexName + ": " + std::to_string(jobs.Skipped()) +
                        (jobs.Skipped() == 1 ? " line" : " lines") + " skipped");
}

void TViewerJobList::Forget() {
  selected_ = -1;
  document_.SetJob(std::nullopt);
  view_.ShowJobs(Table().Count());
  view_.EnableSaveJob(false);
  view_.TextChanged();
}

void TViewerJobList::MarkChanged(int row, bool marked) {
  if (!marked && row >= 0 && row != selected_) return;
  const int index = marked ? row : -1;
  if (index != selected_) Click(index);
}

void TViewerJobList::Click(int index) {
  jobAfterReading_ = -1;
  Mark(index, true);
}

void TViewerJobList::SelectFound(int index) {
  if (index >= 0 && reading_ && static_cast<std::size_t>(index) >= Table().Count()) {
    jobAfterReading_ = index;
    scrollAfterReading_ = false;
  } else if (index >= 0 && static_cast<std::size_t>(index) < Table().Count()) {
    view_.SelectJob(index);
    Mark(index, false);
  }
}

void TViewerJobList::Mark(int index, bool scroll) {
  if (index < 0 || static_cast<std::size_t>(index) >= Table().Count()) {
    selected_ = -1;
    view_.EnableSaveJob(false);
    document_.SetJob(std::nullopt);
    view_.TextChanged();
    return;
  }
  selected_ = index;
  view_.EnableSaveJob(true);
  const TJob job = Table().Job(static_cast<std::size_t>(index));
  document_.SetJob(TByteRange{job.Start, job.End - job.Start});
  status_.ShowMessage("Job " + std::to_string(index + 1) + ": " + ShownTime(job.Started) + " to " +
                      ShownTime(job.Ended) + ", bytes " + std::to_string(job.Start) + " to " +
                      std::to_string(job.End) + " of the printout");
  if (scroll && document_.Lines().LineCount() > 0)
    view_.ShowPosition(document_.Lines().LineOf(job.Start), document_.ColumnOf(job.Start));
  view_.TextChanged();
}

void TViewerJobList::Save() {
  if (selected_ < 0) return;
  const TJob job = Table().Job(static_cast<std::size_t>(selected_));
  const std::string stem = printoutName_.substr(0, printoutName_.rfind('.'));
  int type = 0;
  const std::string target =
      view_.AskSaveFileName(stem + " job " + std::to_string(selected_ + 1) + ".prn", kSaveJobTypes, type);
  if (target.empty()) return;
  TIndexedJob indexed{{job.Start, job.End, job.Received, {}, {}, {}, {}, {}, {}}, job.LineAt};
  std::string how;
  const TJobForm form = SaveForm(type == 0 ? TJobForm::AsSent : TJobForm::AsRecorded, indexed, how);
  std::optional<std::string> changed;
  WriteFile(target, [&](const TByteSink& sink) {
    changed = WriteJob(programDirectory_ + printoutName_, programDirectory_ + JobIndexFileName(printoutName_),
                       indexed, form, sink);
  });
  status_.ShowMessage("Job " + std::to_string(selected_ + 1) + " saved " + how + " to " + target +
                      (changed ? " though it changed meanwhile: " + *changed : std::string()));
}

TJobForm TViewerJobList::SaveForm(TJobForm asked, TIndexedJob& job, std::string& how) {
  how = asked == TJobForm::AsSent ? "as sent" : "as recorded";
  if (asked != TJobForm::AsSent) return asked;
  const std::string index = programDirectory_ + JobIndexFileName(printoutName_);
  const auto line = ReadIndexedJob(index, job.LineAt);
  std::optional<std::string> problem;
  if (!line || line->Line.Start != job.Line.Start || line->Line.End != job.Line.End)
    problem = "its line is no longer where it was in the job index";
  else if (!(problem = CheckJobAsSent(programDirectory_ + printoutName_, index, *line)))
    job = *line;
  if (!problem) return asked;
  const bool undo = view_.AskYesNo("Job " + std::to_string(selected_ + 1) + " cannot be saved as it was sent: " +
                                       *problem + ".\n\nSave it with every CR LF taken as an LF? No saves it as recorded.",
                                   "Save job as");
  how = undo ? "with every CR LF taken as an LF" : "as recorded";
  return undo ? TJobForm::EveryCrLf : TJobForm::AsRecorded;
}

}  // namespace orvel
