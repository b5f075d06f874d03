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

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The job's bytes as the printout holds them now.
std::string ReadRange(const std::string& fileName, std::uint64_t start, std::uint64_t end) {
  std::ifstream in(platform::PathOf(fileName), std::ios::binary);
  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  if (in) in.seekg(static_cast<std::streamoff>(start));
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("The job's bytes are no longer in " + fileName);
  return bytes;
}

void WriteFile(const std::string& fileName, const std::string& bytes) {
  std::ofstream out(platform::PathOf(fileName), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("Cannot create file \"" + fileName + "\"");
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
  const bool logs = extension_ == kEventLogExtension;
  view_.ShowCaption(logs ? "Logs Viewer" : "Printouts Viewer");
  view_.EnableArchiveButton(logs);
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
  const std::string& name = names_[static_cast<std::size_t>(selected)];
  if (name.find(' ') != std::string::npos) return;
  // The index first: every job line in it refers to bytes the service had
  // already written to the printout.
  const std::string indexFile = programDirectory_ + JobIndexFileName(name);
  const bool indexFound = IsPrintoutViewer() && std::filesystem::is_regular_file(platform::PathOf(indexFile));
  std::string indexText, indexError;
  try {
    if (indexFound) indexText = LoadFileShared(indexFile);
  } catch (const EFOpenError& error) {
    indexError = error.what();
  }
  std::string bytes = LoadFileShared(programDirectory_ + name);
  const std::uint64_t size = bytes.size();

  // The same file again (Refresh) keeps its selected job.
  const int keptJob = name == shownName_ ? selectedJob_ : -1;
  shownName_ = name;
  document_->Assign(std::move(bytes));
  document_->SetCodePage(RememberedCodePage(name));
  RebuildSearch();
  view_.ShowCodePage(document_->CodePage());
  view_.ShowTextStatus("");
  view_.TextReplaced();
  LoadJobs(name, size, indexText, indexFound && indexError.empty(), keptJob);
  if (!indexError.empty()) view_.ShowTextStatus("Job index not read: " + indexError);
}

void TLogViewerLogic::LoadJobs(const std::string& printoutName, std::uint64_t printoutSize,
                               const std::string& indexText, bool indexFound, int keptJob) {
  jobs_.clear();
  selectedJob_ = -1;
  if (indexFound) {
    TJobIndex index = ParseJobIndex(indexText, printoutSize);
    if (!index.Ignored.empty())
      view_.ShowTextStatus("Job index " + JobIndexFileName(printoutName) + " ignored: " + index.Ignored);
    jobs_ = std::move(index.Jobs);
  }
  std::vector<TJobRow> rows;
  for (const TJob& job : jobs_) rows.push_back(JobRowOf(job));
  view_.ShowJobs(rows);
  view_.EnableSaveJob(false);
  if (keptJob >= 0 && static_cast<std::size_t>(keptJob) < jobs_.size()) {
    view_.SelectJob(keptJob);
    JobsClick(keptJob);
  }
}

void TLogViewerLogic::JobsClick(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= jobs_.size()) {
    selectedJob_ = -1;
    view_.EnableSaveJob(false);
    document_->SetJob(std::nullopt);
    view_.TextChanged();
    return;
  }
  selectedJob_ = index;
  view_.EnableSaveJob(true);
  const TJob& job = jobs_[static_cast<std::size_t>(index)];
  document_->SetJob(TByteRange{job.Start, job.End - job.Start});
  view_.ShowTextStatus("Job " + std::to_string(index + 1) + ": " + job.Started + " to " + job.Ended + ", bytes " +
                       std::to_string(job.Start) + " to " + std::to_string(job.End) + " of the printout");
  if (document_->Lines().LineCount() > 0)
    view_.ShowPosition(document_->Lines().LineOf(job.Start), document_->ColumnOf(job.Start));
  view_.TextChanged();
}

void TLogViewerLogic::SaveJobClick() {
  if (selectedJob_ < 0) return;
  const TJob& job = jobs_[static_cast<std::size_t>(selectedJob_)];
  const std::string stem = shownName_.substr(0, shownName_.rfind('.'));
  const std::string target = view_.AskSaveFileName(stem + " job " + std::to_string(selectedJob_ + 1) + ".prn");
  if (target.empty()) return;
  WriteFile(target, ReadRange(programDirectory_ + shownName_, job.Start, job.End));
  view_.ShowTextStatus("Job " + std::to_string(selectedJob_ + 1) + " saved to " + target);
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
    view_.ShowTextStatus("");
    view_.TextChanged();
    return;
  }
  const TTextSearch search(needle, document_->Layout(), matchCase);
  const TTextLines& lines = document_->Lines();
  const std::string_view text = lines.Bytes();
  const std::optional<TByteRange>& current = document_->CurrentMatch();
  const std::size_t top = lines.LineCount() == 0 ? 0 : lines.LineStart(std::min(view_.TopLine(), lines.LineCount() - 1));
  // A changed needle is looked for from where the last match began, so
  // typing on keeps the place.
  const std::size_t from = current ? (sameSearch ? current->End() : current->Offset) : top;
  const std::size_t before = current ? current->Offset : top;

  std::optional<TByteRange> match = backward ? search.FindBackward(text, before) : search.FindForward(text, from);
  std::string status;
  if (!match) {
    match = backward ? search.FindBackward(text, text.size()) : search.FindForward(text, 0);
    if (match) status = backward ? "Continued from the end" : "Continued from the top";
  }
  document_->SetCurrentMatch(match);
  if (!match) {
    std::string notFound = "\"";
    notFound.append(Utf8Of(needle)).append("\" not found");
    view_.ShowTextStatus(notFound);
    view_.TextChanged();
    return;
  }
  view_.ShowTextStatus(status);
  view_.ShowPosition(lines.LineOf(match->Offset), document_->ColumnOf(match->Offset));
  view_.TextChanged();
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
  document_->Clear();
  view_.ShowTextStatus("");
  view_.TextReplaced();
  jobs_.clear();
  selectedJob_ = -1;
  view_.ShowJobs({});
  view_.EnableSaveJob(false);
}

void TLogViewerLogic::AppendTextLine(const std::string& bytes) {
  document_->AppendLine(bytes);
  view_.TextChanged();
}

}  // namespace orvel
