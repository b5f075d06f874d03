#include "manager/LogViewerLogic.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/OrvelNames.h"
#include "common/OrvelServerLog.h"
#include "manager/ArchiveNames.h"
#include "manager/FormPlacement.h"
#include "platform/CodePage.h"
#include "platform/DirectoryList.h"
#include "platform/FilePath.h"
#include "platform/IniFile.h"

namespace orvel {
namespace {

constexpr const char* kCodePageSection = "CodePages";
constexpr const char* kViewerSection = "Viewer";
constexpr const char* kFollowKey = "Follow";
// A file no larger is searched at once; a larger one in the background.
constexpr std::uint64_t kSearchedAtOnce = 16 << 20;
// Following looks for changed files every this many ticks.
constexpr int kTicksPerFollowLook = 5;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The choices of Save job as, in the order of TJobForm.
const std::vector<std::string> kSaveJobTypes = {"Job as sent", "Job as recorded"};

// Writes what write hands on to the file, piece by piece.
void WriteFile(const std::string& fileName, const std::function<void(const TByteSink&)>& write) {
  std::ofstream out(platform::PathOf(fileName), std::ios::binary | std::ios::trunc);
  if (out) write([&out](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
  out.close();
  if (!out) throw std::runtime_error("Cannot create file \"" + fileName + "\"");
}

// Where the settings file cannot be read (none yet, or a folder in its
// place), nothing is remembered; a failure to write it shows when the
// window closes.
bool SettingsReadable(const std::string& settingsFile) {
  if (settingsFile.empty()) return false;
  try {
    platform::SharedReadFile::Open(settingsFile);
    return true;
  } catch (const platform::FileError&) {
    return false;
  }
}

}  // namespace

const std::vector<TCodePageChoice>& CodePageChoices() {
  static const std::vector<TCodePageChoice> choices = {{platform::kDefaultCodePage, "Windows-1250"},
                                                       {852, "CP852 (DOS Latin 2)"},
                                                       {437, "CP437 (DOS)"},
                                                       {28592, "ISO-8859-2"},
                                                       {platform::kUtf8CodePage, "UTF-8"}};
  return choices;
}

TLogViewerLogic::TLogViewerLogic(ILogViewerView& view, std::string programDirectory, TNow now,
                                 std::string settingsFile)
    : view_(view),
      programDirectory_(std::move(programDirectory)),
      now_(std::move(now)),
      settingsFile_(std::move(settingsFile)),
      document_(std::make_shared<TTextDocument>()) {}

void TLogViewerLogic::Open(const std::string& mask) {
  const std::size_t dot = mask.rfind('.');
  extension_ = dot == std::string::npos ? std::string() : mask.substr(dot);
  FillList();
  follow_ = SettingsReadable(settingsFile_) && TIniFile(settingsFile_).ReadInteger(kViewerSection, kFollowKey, 0) != 0;
  view_.ShowFollow(follow_);
  Watch();
  view_.SetTicking(NeedsTicks());
  const bool logs = extension_ == kEventLogExtension;
  view_.ShowCaption(logs ? "Logs Viewer" : "Printouts Viewer");
  view_.EnableArchiveButton(logs);
  view_.EnableFindInAllButton(IsPrintoutViewer());
}

void TLogViewerLogic::FillList() {
  names_.clear();
  for (const platform::DirectoryEntry& entry : platform::ListFiles(programDirectory_, "*" + extension_))
    names_.push_back(entry.Name);
  view_.ShowList(names_);
  view_.ShowStatusText("Count: " + std::to_string(names_.size()));
}

bool TLogViewerLogic::IsPrintoutViewer() const { return EqualsIgnoringCase(extension_, kPrintoutExtension); }

namespace {

// Bytes indexed before the window shows them: all of a small file, the
// first screens of a large one; the rest is indexed in the background.
constexpr std::uint64_t kIndexedAtOnce = 4 << 20;
// A job index larger than this is read on a worker.
constexpr std::uint64_t kJobIndexReadAtOnce = 1 << 20;

std::shared_ptr<const platform::SharedReadFile> OpenShared(const std::string& fileName) {
  try {
    return std::make_shared<const platform::SharedReadFile>(platform::SharedReadFile::Open(fileName));
  } catch (const platform::FileError& error) {
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemErrorText(error.Code()));
  }
}

}  // namespace

void TLogViewerLogic::LogsClick() {
  const int selected = view_.SelectedEntry();
  if (selected < 0 || static_cast<std::size_t>(selected) >= names_.size()) return;
  const std::string name = names_[static_cast<std::size_t>(selected)];
  if (name.find(' ') != std::string::npos) return;
  // The index first: every job line in it refers to bytes the service had
  // already written to the printout.
  const std::string indexPath = programDirectory_ + JobIndexFileName(name);
  std::shared_ptr<const platform::SharedReadFile> indexFile;
  std::uint64_t indexSize = 0;
  std::string indexError;
  try {
    if (IsPrintoutViewer() && std::filesystem::is_regular_file(platform::PathOf(indexPath))) {
      indexFile = OpenShared(indexPath);
      indexSize = indexFile->Size();
    }
  } catch (const EFOpenError& error) {
    indexError = error.what();
  }
  // The same file again (Refresh) keeps its selected job.
  const int keptJob = name == shownName_ ? selectedJob_ : -1;
  const bool replaced = ShowFile(name);
  const std::uint64_t size = document_->Lines().File()->Size();
  document_->SetCodePage(RememberedCodePage(name));
  RebuildSearch();
  view_.ShowCodePage(document_->CodePage());
  ShowTextStatus("");
  if (replaced)
    view_.TextReplaced();
  else
    view_.TextChanged();
  LoadJobs(name, size, indexFile, indexSize, keptJob, replaced);
  if (!indexError.empty()) ShowTextStatus("Job index not read: " + indexError);
}

// The service only appends: a file that holds what is indexed, perhaps with
// more after it, keeps its lines, and only the new bytes are read. One that
// was emptied, replaced or written over is read from its start.
bool TLogViewerLogic::ShowFile(const std::string& name) {
  const std::string path = programDirectory_ + name;
  std::shared_ptr<const platform::SharedReadFile> file = OpenShared(path);
  const TTextLines& lines = document_->Lines();
  const std::uint64_t size = file->Size();
  const bool grown = name == shownName_ && lines.FromFile() && lines.Indexed().AppendedOnly(*file);
  shownName_ = name;
  if (grown) {
    IndexUpTo(size);
    return false;
  }
  indexer_.reset();
  searching_.reset();
  document_->AssignFile(std::move(file));
  IndexUpTo(size);
  return true;
}

void TLogViewerLogic::IndexUpTo(std::uint64_t end) {
  TTextLines& lines = document_->GrowingLines();
  if (indexer_) {
    lines.TakeFrom(*indexer_);
    indexer_.reset();
  }
  lines.IndexTo(std::min(end, lines.Size() + kIndexedAtOnce));
  if (lines.Size() < end) {
    indexer_ = std::make_unique<TLineIndexer>(lines.File(), lines.Index().State(), end);
    view_.SetTicking(true);
  }
  ShowProgress();
}

bool TLogViewerLogic::Tick() {
  if (indexer_) {
    TTextLines& lines = document_->GrowingLines();
    const bool atEnd = view_.ShowsEnd();
    const bool done = lines.TakeFrom(*indexer_);
    const std::uint64_t end = indexer_->End();
    if (done) indexer_.reset();
    // A file emptied while it was read ends the indexing short: it is read
    // anew.
    if (done && lines.Size() < end && lines.File()->Size() < end) {
      document_->AssignFile(lines.File());
      IndexUpTo(lines.File()->Size());
      view_.TextReplaced();
    } else {
      view_.TextChanged();
      if (follow_ && atEnd) view_.ScrollToEnd();
    }
    ShowProgress();
  }
  if (jobsReading_ && jobsReading_->Done())
    JobsRead();
  else if (jobsReading_)
    ShowProgress();
  if (searching_ && searching_->Done()) {
    const TFound found = std::exchange(searching_, nullptr)->Result();
    ShowFound(found, searchBackward_);
  } else if (searching_) {
    ShowProgress();
  }
  // A notice of a change is looked at at once; the periodic look covers
  // what no notice tells of (a file the writer holds open on some systems).
  const bool noticed = watch_ && watch_->Changed();
  if (follow_ && (--ticksToFollow_ <= 0 || noticed)) {
    ticksToFollow_ = kTicksPerFollowLook;
    FollowFiles();
  }
  if (!NeedsTicks()) view_.SetTicking(false);
  return NeedsTicks();
}

void TLogViewerLogic::SetFollow(bool on) {
  follow_ = on;
  ticksToFollow_ = 0;
  Watch();
  view_.SetTicking(NeedsTicks());
  if (!settingsFile_.empty()) WriteIniValue(settingsFile_, kViewerSection, kFollowKey, on ? "1" : "0");
}

void TLogViewerLogic::Watch() {
  if (follow_ && !watch_)
    watch_ = std::make_unique<platform::DirectoryWatch>(programDirectory_);
  else if (!follow_)
    watch_.reset();
}

bool TLogViewerLogic::ShownFileChanged() const {
  const TTextLines& lines = document_->Lines();
  if (shownName_.empty() || !lines.FromFile()) return false;
  try {
    const platform::SharedReadFile now = platform::SharedReadFile::Open(programDirectory_ + shownName_);
    if (lines.Indexed().Changed(now)) return true;
  } catch (const platform::FileError&) {
    return false;  // gone: the list's change shows it
  }
  // New jobs in the index, or an index that came or went.
  if (!IsPrintoutViewer() || jobsReading_) return false;
  try {
    const platform::SharedReadFile index =
        platform::SharedReadFile::Open(programDirectory_ + JobIndexFileName(shownName_));
    return jobs_ ? indexVersion_.Changed(index) : index.Size() != indexSize_;
  } catch (const platform::FileError&) {
    return indexSize_ != 0;  // no index
  }
}

// A changed list is filled again, which shows the selected file's new
// bytes too; otherwise only the shown file is read on. The pane that showed
// the end goes on showing it.
void TLogViewerLogic::FollowFiles() {
  std::vector<std::string> names;
  for (const platform::DirectoryEntry& entry : platform::ListFiles(programDirectory_, "*" + extension_))
    names.push_back(entry.Name);
  const bool listChanged = names != names_;
  if (!listChanged && (indexer_ || !ShownFileChanged())) return;
  const bool atEnd = view_.ShowsEnd();
  if (listChanged)
    RefreshClick();
  else
    LogsClick();
  if (atEnd) view_.ScrollToEnd();
}

void TLogViewerLogic::ShowTextStatus(const std::string& text) {
  textStatus_ = text;
  ShowProgress();
}

void TLogViewerLogic::ShowCopyStatus(const std::string& text) {
  copyStatus_ = text;
  ShowProgress();
}

void TLogViewerLogic::ShowProgress() {
  std::string text = textStatus_;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " - ") + part; };
  if (!copyStatus_.empty()) add(copyStatus_);
  if (indexer_) {
    const std::uint64_t done = document_->Lines().Size();
    const std::uint64_t percent = indexer_->End() == 0 ? 100 : done * 100 / indexer_->End();
    add("Reading lines: " + std::to_string(percent) + "% (" + std::to_string(document_->Lines().LineCount()) +
        " lines)");
  }
  if (jobsReading_) {
    const std::uint64_t size = std::max<std::uint64_t>(jobsReading_->Size(), 1);
    add("Reading jobs: " + std::to_string(jobsReading_->Read() * 100 / size) + "%");
  }
  if (searching_) {
    const std::uint64_t size = std::max<std::uint64_t>(searching_->Size(), 1);
    add("Searching: " + std::to_string(std::min<std::uint64_t>(searching_->Searched() * 100 / size, 100)) +
        "% (Esc stops)");
  }
  view_.ShowTextStatus(text);
}

const TJobTable& TLogViewerLogic::Jobs() const {
  static const TJobTable none;
  return jobs_ ? jobs_->Table() : none;
}

// The index is read in pieces into a compact table, so that neither its
// text nor a row per job is ever held whole. The service only appends to
// it: while the printout shown is only added to and the index is the same
// file and no smaller, only its new bytes are read and the list grows,
// keeping its selection; otherwise it is read anew.
void TLogViewerLogic::LoadJobs(const std::string& printoutName, std::uint64_t printoutSize,
                               const std::shared_ptr<const platform::SharedReadFile>& indexFile,
                               std::uint64_t indexSize, int keptJob, bool scrollToJob) {
  // An index read in the background is taken when done; the printout's new
  // bytes are shown meanwhile.
  if (!scrollToJob && jobsReading_) return;
  if (!scrollToJob && GrowJobs(printoutSize, indexFile.get(), indexSize)) {
    ShowJobsStatus(printoutName);
    if (selectedJob_ >= 0) MarkJob(selectedJob_, false);
    return;
  }
  jobs_.reset();
  jobsReading_.reset();
  selectedJob_ = -1;
  indexSize_ = 0;
  indexVersion_ = TFileVersion();
  if (indexFile && indexSize > kJobIndexReadAtOnce) {
    jobsReading_ = std::make_unique<TJobIndexReading>(indexFile, indexSize, printoutSize);
    jobAfterReading_ = keptJob;
    scrollAfterReading_ = scrollToJob;
    keptJob = -1;
    view_.SetTicking(true);
    ShowProgress();
  } else if (indexFile) {
    jobs_ = std::make_unique<TJobTableReader>(printoutSize);
    ReadIndex(*indexFile, indexSize);
    ShowJobsStatus(printoutName);
  }
  view_.ShowJobs(Jobs().Count());
  view_.EnableSaveJob(false);
  if (keptJob >= 0 && static_cast<std::size_t>(keptJob) < Jobs().Count()) {
    view_.SelectJob(keptJob);
    // Text that was only added to keeps its place.
    MarkJob(keptJob, scrollToJob);
  }
}

// The index read in the background is shown, with the job that was
// selected before.
void TLogViewerLogic::JobsRead() {
  const std::unique_ptr<TJobIndexReading> reading = std::move(jobsReading_);
  jobs_ = reading->Take();
  indexSize_ = reading->Read();
  indexVersion_.Note(reading->Index(), indexSize_);
  ShowJobsStatus(shownName_);
  ShowProgress();
  view_.ShowJobs(Jobs().Count());
  if (jobAfterReading_ >= 0 && static_cast<std::size_t>(jobAfterReading_) < Jobs().Count()) {
    view_.SelectJob(jobAfterReading_);
    MarkJob(jobAfterReading_, scrollAfterReading_);
  }
}

// False when the index cannot be grown and is to be read anew: it changed
// otherwise than by an append, or it was ignored and the printout has grown
// since, so that it may fit now.
bool TLogViewerLogic::GrowJobs(std::uint64_t printoutSize, const platform::SharedReadFile* indexFile,
                               std::uint64_t indexSize) {
  if (!jobs_ || !indexFile || indexSize < indexSize_ || !indexVersion_.AppendedOnly(*indexFile)) return false;
  if (!Jobs().Ignored().empty() && printoutSize > jobs_->PrintoutSize()) return false;
  const std::size_t before = Jobs().Count();
  jobs_->SetPrintoutSize(printoutSize);
  ReadIndex(*indexFile, indexSize);
  if (Jobs().Count() > before) {
    view_.AddJobs(Jobs().Count());
  } else if (Jobs().Count() < before) {
    // A job appended that does not fit: the index is ignored whole.
    ForgetJobs();
  }
  return true;
}

void TLogViewerLogic::ReadIndex(const platform::SharedReadFile& indexFile, std::uint64_t indexSize) {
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

void TLogViewerLogic::ShowJobsStatus(const std::string& printoutName) {
  const TJobTable& jobs = Jobs();
  const std::string indexName = JobIndexFileName(printoutName);
  if (!jobs.Ignored().empty())
    ShowTextStatus("Job index " + indexName + " ignored: " + jobs.Ignored());
  else if (jobs.Skipped() > 0)
    ShowTextStatus("Job index " + indexName + ": " + std::to_string(jobs.Skipped()) +
                   (jobs.Skipped() == 1 ? " line" : " lines") + " skipped");
}

void TLogViewerLogic::ForgetJobs() {
  selectedJob_ = -1;
  document_->SetJob(std::nullopt);
  view_.ShowJobs(Jobs().Count());
  view_.EnableSaveJob(false);
  view_.TextChanged();
}

void TLogViewerLogic::JobsClick(int index) { MarkJob(index, true); }

void TLogViewerLogic::JobMarkChanged(int row, bool marked) {
  if (!marked && row >= 0 && row != selectedJob_) return;
  const int index = marked ? row : -1;
  if (index != selectedJob_) JobsClick(index);
}

void TLogViewerLogic::MarkJob(int index, bool scroll) {
  if (index < 0 || static_cast<std::size_t>(index) >= Jobs().Count()) {
    selectedJob_ = -1;
    view_.EnableSaveJob(false);
    document_->SetJob(std::nullopt);
    view_.TextChanged();
    return;
  }
  selectedJob_ = index;
  view_.EnableSaveJob(true);
  const TJob job = Jobs().Job(static_cast<std::size_t>(index));
  document_->SetJob(TByteRange{job.Start, job.End - job.Start});
  ShowTextStatus("Job " + std::to_string(index + 1) + ": " + ShownTime(job.Started) + " to " + ShownTime(job.Ended) + ", bytes " +
                       std::to_string(job.Start) + " to " + std::to_string(job.End) + " of the printout");
  if (scroll && document_->Lines().LineCount() > 0)
    view_.ShowPosition(document_->Lines().LineOf(job.Start), document_->ColumnOf(job.Start));
  view_.TextChanged();
}

void TLogViewerLogic::SaveJobClick() {
  if (selectedJob_ < 0) return;
  const TJob job = Jobs().Job(static_cast<std::size_t>(selectedJob_));
  const std::string stem = shownName_.substr(0, shownName_.rfind('.'));
  int type = 0;
  const std::string target =
      view_.AskSaveFileName(stem + " job " + std::to_string(selectedJob_ + 1) + ".prn", kSaveJobTypes, type);
  if (target.empty()) return;
  TIndexedJob indexed{{job.Start, job.End, job.Received, {}, {}, {}, {}, {}, {}}, job.LineAt};
  std::string how;
  const TJobForm form = SaveJobForm(type == 0 ? TJobForm::AsSent : TJobForm::AsRecorded, indexed, how);
  std::optional<std::string> changed;
  WriteFile(target, [&](const TByteSink& sink) {
    changed = WriteJob(programDirectory_ + shownName_, programDirectory_ + JobIndexFileName(shownName_), indexed,
                       form, sink);
  });
  ShowTextStatus("Job " + std::to_string(selectedJob_ + 1) + " saved " + how + " to " + target +
                 (changed ? " though it changed meanwhile: " + *changed : std::string()));
}

TJobForm TLogViewerLogic::SaveJobForm(TJobForm asked, TIndexedJob& job, std::string& how) {
  how = asked == TJobForm::AsSent ? "as sent" : "as recorded";
  if (asked != TJobForm::AsSent) return asked;
  const std::string index = programDirectory_ + JobIndexFileName(shownName_);
  const auto line = ReadIndexedJob(index, job.LineAt);
  std::optional<std::string> problem;
  if (!line || line->Line.Start != job.Line.Start || line->Line.End != job.Line.End)
    problem = "its line is no longer where it was in the job index";
  else if (!(problem = CheckJobAsSent(programDirectory_ + shownName_, index, *line)))
    job = *line;
  if (!problem) return asked;
  const bool undo = view_.AskYesNo("Job " + std::to_string(selectedJob_ + 1) +
                                       " cannot be saved as it was sent: " + *problem +
                                       ".\n\nSave it with every CR LF taken as an LF? No saves it as recorded.",
                                   "Save job as");
  how = undo ? "with every CR LF taken as an LF" : "as recorded";
  return undo ? TJobForm::EveryCrLf : TJobForm::AsRecorded;
}

int TLogViewerLogic::RememberedCodePage(const std::string& name) const {
  if (settingsFile_.empty()) return platform::kDefaultCodePage;
  const int stored = TIniFile(settingsFile_).ReadInteger(kCodePageSection, name, platform::kDefaultCodePage);
  const auto& choices = CodePageChoices();
  const bool offered = std::any_of(choices.begin(), choices.end(), [stored](const TCodePageChoice& choice) {
    return choice.Number == stored;
  });
  return offered ? stored : platform::kDefaultCodePage;
}

void TLogViewerLogic::SetCodePage(int codePage) {
  document_->SetCodePage(codePage);
  RebuildSearch();
  view_.TextChanged();
  if (!shownName_.empty() && !settingsFile_.empty())
    WriteIniValue(settingsFile_, kCodePageSection, shownName_, std::to_string(codePage));
}

void TLogViewerLogic::SetEscTokens(bool on) {
  document_->SetEscTokens(on);
  view_.TextChanged();
}

void TLogViewerLogic::RebuildSearch() {
  if (needle_.empty())
    document_->SetSearch(std::nullopt);
  else
    document_->SetSearch(TTextSearch(needle_, document_->Layout(), matchCase_));
}

void TLogViewerLogic::Find(const std::u16string& needle, bool matchCase, bool backward) {
  const bool sameSearch = needle == needle_ && matchCase == matchCase_;
  needle_ = needle;
  matchCase_ = matchCase;
  RebuildSearch();
  if (needle.empty()) {
    document_->SetCurrentMatch(std::nullopt);
    ShowTextStatus("");
    view_.TextChanged();
    return;
  }
  const TTextSearch search(needle, document_->Layout(), matchCase);
  const TTextLines& lines = document_->Lines();
  const std::optional<TByteRange>& current = document_->CurrentMatch();
  const std::size_t top = lines.LineCount() == 0 ? 0 : lines.LineStart(std::min(view_.TopLine(), lines.LineCount() - 1));
  // A changed needle is looked for from where the last match began, so
  // typing on keeps the place.
  const std::size_t from = current ? (sameSearch ? current->End() : current->Offset) : top;
  const std::size_t before = current ? current->Offset : top;

  searching_.reset();
  const std::uint64_t start = backward ? before : from;
  // A file larger than a quick look is searched in the background, with
  // its progress shown; Esc stops it.
  if (lines.FromFile() && lines.Size() > kSearchedAtOnce) {
    searching_ = std::make_unique<TFileSearch>(lines.File(), lines.Size(), search, start, backward);
    searchBackward_ = backward;
    view_.SetTicking(true);
    ShowProgress();
    return;
  }
  const TReadBytes read = [&lines](std::uint64_t offset, std::size_t length, std::string& bytes) {
    bytes = lines.Read(offset, length);
  };
  ShowFound(FindInBytes(read, lines.Size(), search, start, backward), backward);
}

void TLogViewerLogic::ShowFound(const TFound& found, bool backward) {
  const std::optional<TByteRange>& match = found.Match;
  document_->SetCurrentMatch(match);
  if (!match) {
    std::string notFound = "\"";
    notFound.append(Utf8Of(needle_)).append("\" not found");
    if (indexer_) notFound += " in the lines read so far";
    ShowTextStatus(notFound);
    view_.TextChanged();
    return;
  }
  ShowTextStatus(!found.Wrapped ? "" : backward ? "Continued from the end" : "Continued from the top");
  const TTextLines& lines = document_->Lines();
  view_.ShowPosition(lines.LineOf(match->Offset), document_->ColumnOf(match->Offset));
  view_.TextChanged();
}

void TLogViewerLogic::ShowMatch(const std::string& name, std::uint64_t offset, int job, const std::u16string& needle,
                                bool matchCase) {
  auto listed = std::find(names_.begin(), names_.end(), name);
  if (listed == names_.end()) {
    FillList();
    listed = std::find(names_.begin(), names_.end(), name);
    if (listed == names_.end()) return;
  }
  view_.SelectEntry(static_cast<int>(listed - names_.begin()));
  LogsClick();
  if (job >= 0 && ReadingJobs()) {
    jobAfterReading_ = job;
    scrollAfterReading_ = false;
  } else if (job >= 0 && static_cast<std::size_t>(job) < Jobs().Count()) {
    view_.SelectJob(job);
    MarkJob(job, false);
  }
  needle_ = needle;
  matchCase_ = matchCase;
  RebuildSearch();
  if (needle.empty() || offset >= document_->Lines().Size()) return;
  const TTextSearch search(needle, document_->Layout(), matchCase);
  ShowFound({TByteRange{static_cast<std::size_t>(offset), search.Length()}, false}, false);
}

bool TLogViewerLogic::CancelSearch() {
  if (!searching_) return false;
  searching_.reset();
  ShowTextStatus("Search stopped");
  return true;
}

void TLogViewerLogic::RefreshClick() {
  const int selected = view_.SelectedEntry();
  const std::string remembered =
      selected >= 0 && static_cast<std::size_t>(selected) < names_.size() ? names_[static_cast<std::size_t>(selected)] : "";
  FillList();
  if (remembered.empty()) return;
  const auto found = std::find(names_.begin(), names_.end(), remembered);
  if (found == names_.end()) return;
  view_.SelectEntry(static_cast<int>(found - names_.begin()));
  LogsClick();
}

// Files the service still holds cannot be moved; each such failure becomes
// one line in the text pane and the run goes on with the next file.
void TLogViewerLogic::MoveLogFilesToArchiveClick() {
  if (!view_.AskYesNo("Move all files to archive?", "Confirm")) return;

  const std::string folder = ArchiveMonthFolder(programDirectory_, LocalDateTimeOf(now_()));
  std::error_code error;
  std::filesystem::create_directories(platform::PathOf(folder), error);
  if (error || !std::filesystem::is_directory(platform::PathOf(folder), error)) {
    view_.ShowErrorMessage("Can not create directory:\r\n" + folder, "Can not create DstDirectory");
    return;
  }

  ClearText();
  // Names differing only in case ("06000.log", "06000.LOG") archive under
  // one name; the later of them gets a suffix so that it keeps its own file.
  std::set<std::string> takenThisRun;
  for (const platform::DirectoryEntry& entry : platform::ListFiles(programDirectory_, "*" + extension_)) {
    const std::string archived = ArchiveFileName(entry.Name, LocalDateTimeOf(entry.LastWriteTime), extension_);
    std::string name = archived;
    for (int suffix = 2; takenThisRun.contains(name); ++suffix) name = WithSuffix(archived, extension_, suffix);
    const std::string source = programDirectory_ + entry.Name;
    try {
      MoveFileReplacing(source, ArchivePath(folder, name));
      takenThisRun.insert(name);
      if (name != archived)
        AppendTextLine(source + " archived as " + name + ": " + archived + " came from another file");
    } catch (const std::exception& failure) {
      AppendTextLine(failure.what());
    }
  }
  FillList();
}

void TLogViewerLogic::ClearText() {
  shownName_.clear();
  indexer_.reset();
  searching_.reset();
  document_->Clear();
  ShowTextStatus("");
  view_.TextReplaced();
  jobs_.reset();
  jobsReading_.reset();
  indexSize_ = 0;
  indexVersion_ = TFileVersion();
  selectedJob_ = -1;
  view_.ShowJobs(0);
  view_.EnableSaveJob(false);
}

void TLogViewerLogic::AppendTextLine(const std::string& bytes) {
  document_->AppendLine(bytes);
  view_.TextChanged();
}

}  // namespace orvel
