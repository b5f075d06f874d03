#include "manager/LogViewerLogic.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/OrvelNames.h"
#include "common/OrvelServerLog.h"
#include "manager/ArchiveNames.h"
#include "platform/DirectoryList.h"

namespace orvel {

TLogViewerLogic::TLogViewerLogic(ILogViewerView& view, std::string programDirectory, TNow now)
    : view_(view), programDirectory_(std::move(programDirectory)), now_(std::move(now)) {}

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

void TLogViewerLogic::LogsClick() {
  const int selected = view_.SelectedEntry();
  if (selected < 0 || static_cast<std::size_t>(selected) >= names_.size()) return;
  const std::string& name = names_[static_cast<std::size_t>(selected)];
  if (name.find(' ') != std::string::npos) return;
  view_.ShowText(LoadFileShared(programDirectory_ + name));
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
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    view_.ShowErrorMessage("Can not create directory:\r\n" + folder, "Can not create DstDirectory");
    return;
  }

  view_.ClearText();
  for (const platform::DirectoryEntry& entry : platform::ListFiles(programDirectory_, "*" + extension_)) {
    const std::string target =
        folder + "/" + ArchiveFileName(entry.Name, LocalDateTimeOf(entry.LastWriteTime), extension_);
    try {
      MoveFileReplacing(programDirectory_ + entry.Name, target);
    } catch (const std::exception& failure) {
      view_.AppendTextLine(failure.what());
    }
  }
  FillList();
}

}  // namespace orvel
