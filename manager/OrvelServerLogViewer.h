#pragma once
// The viewer of the service's files: lists the event logs or printouts of
// the program directory, shows the selected one while the service may still
// be writing it, and moves the event logs into the monthly archive. Runs
// modally on the GUI thread; what it shows is decided by TLogViewerLogic.

#include <string>

#include <QDialog>

#include "manager/FormPlacement.h"
#include "manager/LogViewerLogic.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QStatusBar;

namespace orvel {

class TTextPane;

struct TLogViewerSettings {
  // Ends with the path separator.
  std::string ProgramDirectory;
  // Where the window's placement is kept.
  std::string PlacementFile;
  // The clock that names the archive's month folder.
  TLogViewerLogic::TNow Now = std::chrono::system_clock::now;
};

class TTCPServerLogViewer : public QDialog, private ILogViewerView {
  Q_OBJECT

 public:
  explicit TTCPServerLogViewer(const TLogViewerSettings& settings, QWidget* parent = nullptr);

  TLogViewerLogic& Logic() { return logic_; }

  // Applies the stored placement, if any: the show state, and the position
  // and size when they were stored at the current pixels per inch. Without
  // one the window keeps its own size and is centred on the screen.
  void RestorePlacement();
  // Stores the placement unless it has been stored since the window was
  // shown; raises "Unable to write to <file>" when that fails.
  void SavePlacementIfNotSaved();

  QWidget* Panel2;
  QFrame* Panel3;
  QPushButton* Refresh;
  QPushButton* MoveLogFilesToArchive;
  QListWidget* Logs;
  QStatusBar* StatusBar;
  QSplitter* Splitter;
  TTextPane* Log;
  TFormPlacementStorage EventsFormStorage;

 public slots:
  void done(int result) override;

 private slots:
  void LogsClick();
  void RefreshClick();
  void MoveLogFilesToArchiveClick();

 private:
  void ShowCaption(const std::string& caption) override;
  void EnableArchiveButton(bool enabled) override;
  void ShowList(const std::vector<std::string>& names) override;
  void SelectEntry(int index) override;
  int SelectedEntry() const override;
  void ShowStatusText(const std::string& text) override;
  void ShowText(std::string bytes) override;
  void AppendTextLine(const std::string& bytes) override;
  void ClearText() override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowErrorMessage(const std::string& text, const std::string& caption) override;

  QLabel* statusText_;
  bool fillingList_ = false;
  bool placementSaved_ = false;
  TLogViewerLogic logic_;
};

// Opens the viewer for the files matching mask ("*.log" or "*.mon") and
// returns when the operator has closed it.
void ShowLogViewer(const std::string& mask, const TLogViewerSettings& settings);

// The placement file of the running program: "<program name>.INI" in the
// user's configuration directory.
std::string DefaultPlacementFile();

}  // namespace orvel
