#include "manager/LogViewerLogic.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/OrvelNames.h"
#include "common/OrvelServerLog.h"
#include "manager/FormPlacement.h"
#include "manager/ViewerArchive.h"
#include "platform/DirectoryList.h"
#include "platform/FilePath.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace orvel {
namespace {

constexpr const char* kViewerSection = "Viewer";
constexpr const char* kFollowKey = "Follow";
// Following looks for changed files every this many ticks.
constexpr int kTicksPerFollowLook = 5;
// Bytes indexed before the window shows them: all of a small file, the
// first screens of a large one; the rest is indexed in the background.
constexpr std::uint64_t kIndexedAtOnce = 4 << 20;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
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

std::shared_ptr<const platform::SharedReadFile> OpenShared(const std::string& fileName) {
  try {
    return std::make_shared<const platform::SharedReadFile>(platform::SharedReadFile::Open(fileName));
  } catch (const platform::FileError& error) {
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemErrorText(error.Code()));
  }
}

}  // namespace

TLogViewerLogic::TLogViewerLogic(ILogViewerView& view, std::string programDirectory, TNow now,
                                 std::string settingsFile)
    : view_(view),
      programDirectory_(std::move(programDirectory)),
      now_(std::move(now)),
      settingsFile_(std::move(settingsFile)),
      codePages_(settingsFile_),
      document_(std::make_shared<TTextDocument>()),
      status_(view),
      jobs_(view, *document_, status_, programDirectory_),
      search_(view, *document_, status_, [this] { return Indexing(); }) {
  status_.AddProgress([this] { return IndexingProgress(); });
  status_.AddProgress([this] { return jobs_.Progress(); });
  status_.AddProgress([this] { return search_.Progress(); });
}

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
  const int keptJob = name == shownName_ ? jobs_.Selected() : -1;
  const bool replaced = ShowFile(name);
  const std::uint64_t size = document_->Lines().File()->Size();
  document_->SetCodePage(codePages_.Remembered(name));
  search_.Rebuild();
  view_.ShowCodePage(document_->CodePage());
  status_.ShowMessage("");
  if (replaced)
    view_.TextReplaced();
  else
    view_.TextChanged();
  jobs_.Load(name, size, indexFile, indexSize, keptJob, replaced);
  if (!indexError.empty()) status_.ShowMessage("Job index not read: " + indexError);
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
  search_.Drop();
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
  status_.Refresh();
}

bool TLogViewerLogic::Tick() {
  if (indexer_) TakeIndexedLines();
  jobs_.Tick();
  search_.Tick();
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

void TLogViewerLogic::TakeIndexedLines() {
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
  status_.Refresh();
}

std::string TLogViewerLogic::IndexingProgress() const {
  if (!indexer_) return {};
  const std::uint64_t done = document_->Lines().Size();
  const std::uint64_t percent = indexer_->End() == 0 ? 100 : done * 100 / indexer_->End();
  return "Reading lines: " + std::to_string(percent) + "% (" + std::to_string(document_->Lines().LineCount()) +
         " lines)";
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
  return IsPrintoutViewer() && jobs_.IndexChanged(programDirectory_ + JobIndexFileName(shownName_));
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

void TLogViewerLogic::ShowCopyStatus(const std::string& text) { status_.ShowCopy(text); }

void TLogViewerLogic::JobsClick(int index) { jobs_.Click(index); }

void TLogViewerLogic::JobMarkChanged(int row, bool marked) { jobs_.MarkChanged(row, marked); }

void TLogViewerLogic::SaveJobClick() { jobs_.Save(); }

void TLogViewerLogic::SetCodePage(int codePage) {
  document_->SetCodePage(codePage);
  search_.Rebuild();
  view_.TextChanged();
  codePages_.Remember(shownName_, codePage);
}

void TLogViewerLogic::SetEscTokens(bool on) {
  document_->SetEscTokens(on);
  view_.TextChanged();
}

void TLogViewerLogic::Find(const std::u16string& needle, bool matchCase, bool backward) {
  search_.Find(needle, matchCase, backward);
}

bool TLogViewerLogic::CancelSearch() { return search_.Cancel(); }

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
  jobs_.SelectFound(job);
  search_.ShowAt(offset, needle, matchCase);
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

void TLogViewerLogic::MoveLogFilesToArchiveClick() {
  if (!view_.AskYesNo("Move all files to archive?", "Confirm")) return;
  const std::string folder = ArchiveFolderOf(programDirectory_, now_());
  if (!MakeArchiveFolder(folder)) {
    view_.ShowErrorMessage("Can not create directory:\r\n" + folder, "Can not create DstDirectory");
    return;
  }
  ClearText();
  MoveFilesToArchive(programDirectory_, extension_, folder, [this](const std::string& line) { AppendTextLine(line); });
  FillList();
}

void TLogViewerLogic::ClearText() {
  shownName_.clear();
  indexer_.reset();
  search_.Drop();
  document_->Clear();
  status_.ShowMessage("");
  view_.TextReplaced();
  jobs_.Clear();
}

void TLogViewerLogic::AppendTextLine(const std::string& bytes) {
  document_->AppendLine(bytes);
  view_.TextChanged();
}

}  // namespace orvel
