#pragma once
// Everything the viewer of the service's files decides, without a GUI
// toolkit: which files are listed, what the text pane shows, refreshing and
// the archive run. The viewer window shows what this class hands it and
// passes its clicks on. Used on the GUI thread only.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvel {

// What the viewer window shows on the logic's behalf. Texts marked UTF-8 are
// the window's own; file contents and error lines are the 8-bit bytes as the
// files and the file helpers give them.
class ILogViewerView {
 public:
  virtual void ShowCaption(const std::string& caption) = 0;  // UTF-8
  virtual void EnableArchiveButton(bool enabled) = 0;
  // Replaces the list; nothing is selected afterwards.
  virtual void ShowList(const std::vector<std::string>& names) = 0;
  virtual void SelectEntry(int index) = 0;
  // -1 when nothing is selected.
  virtual int SelectedEntry() const = 0;
  virtual void ShowStatusText(const std::string& text) = 0;  // UTF-8
  virtual void ShowText(std::string bytes) = 0;
  virtual void AppendTextLine(const std::string& bytes) = 0;
  virtual void ClearText() = 0;
  // A question with Yes and No, No being the default; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;  // UTF-8
  virtual void ShowErrorMessage(const std::string& text, const std::string& caption) = 0;

 protected:
  ~ILogViewerView() = default;
};

class TLogViewerLogic {
 public:
  using TNow = std::function<std::chrono::system_clock::time_point()>;

  // programDirectory ends with the path separator; every file the viewer
  // lists, reads or moves lies there.
  TLogViewerLogic(ILogViewerView& view, std::string programDirectory, TNow now = std::chrono::system_clock::now);

  // Takes the extension from mask ("*.log"), lists the files and sets the
  // caption: only ".log", compared exactly, gives "Logs Viewer" and the
  // archive button.
  void Open(const std::string& mask);

  void FillList();
  // Loads the selected file into the text pane unless its name holds a
  // blank. A file that cannot be read raises EFOpenError.
  void LogsClick();
  void RefreshClick();
  void MoveLogFilesToArchiveClick();

  const std::string& Extension() const { return extension_; }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  ILogViewerView& view_;
  const std::string programDirectory_;
  const TNow now_;
  std::string extension_;
  std::vector<std::string> names_;
};

}  // namespace orvel
