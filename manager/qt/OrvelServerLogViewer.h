#pragma once
// The viewer of the service's files: lists the event logs or printouts of
// the program directory, shows the selected one while the service may still
// be writing it, with a printout's jobs beside it, searches it, and moves
// the event logs into the monthly archive. Runs modally on the GUI thread;
// what it shows is decided by TLogViewerLogic.

#include <array>
#include <optional>
#include <string>

#include <QDialog>

#include "manager/FormDescriptions.h"
#include "manager/FormPlacement.h"
#include "manager/LogViewerLogic.h"
#include "manager/LogViewerSettings.h"
#include "manager/ViewerLayout.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTimer;
class QTableView;

namespace orvel {

class TTextPane;

class TTCPServerLogViewer : public QDialog, private ILogViewerView {
  Q_OBJECT

 public:
  explicit TTCPServerLogViewer(const TLogViewerSettings& settings, QWidget* parent = nullptr);
  // Stores the placement once more when closing could not store it.
  ~TTCPServerLogViewer() override;

  TLogViewerLogic& Logic() { return logic_; }

  // Places the window as EventsFormStorage decides.
  void RestorePlacement();

  // Under the buttons above the list.
  QFrame* Panel3;
  QPushButton* Refresh;
  QPushButton* MoveLogFilesToArchive;
  QListWidget* Logs;
  QStatusBar* StatusBar;
  // Above the text: the search (Ctrl+F; F3 and Shift+F3 find the next and
  // the previous match), the code page, the escape-token view and saving a job.
  QFrame* TextTools;
  QLineEdit* SearchText;
  QPushButton* FindPrevious;
  QPushButton* FindNext;
  QCheckBox* MatchCase;
  QComboBox* CodePage;
  QCheckBox* EscTokens;
  // Shows what the service appends as it writes it.
  QCheckBox* Follow;
  QPushButton* SaveJob;
  // Opens the search across every printout (Ctrl+Shift+F).
  QPushButton* FindInAll;
  // Opens the print preview of the selected job (Ctrl+P).
  QPushButton* Preview;
  QTableView* Jobs;
  TTextPane* Log;
  QStatusBar* TextStatusBar;
  TPlacementKeeper EventsFormStorage;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  // Esc stops a search that runs; otherwise it closes the window.
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Dragging a splitter.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private slots:
  void LogsClick();
  void RefreshClick();
  void MoveLogFilesToArchiveClick();
  void JobsClick();
  void SaveJobClick();
  void PreviewClick();
  void RunViewerCommand(TViewerCommand command);
  void FindClick(bool backward);
  void CodePageChange();
  void EscTokensClick();

 private:
  void ShowCaption(const std::string& caption) override;
  void EnableArchiveButton(bool enabled) override;
  void EnableFindInAllButton(bool enabled) override;
  void ShowList(const std::vector<std::string>& names) override;
  void SelectEntry(int index) override;
  int SelectedEntry() const override;
  void ShowStatusText(const std::string& text) override;
  void TextReplaced() override;
  void TextChanged() override;
  void ShowPosition(std::size_t line, std::size_t column) override;
  std::size_t TopLine() const override;
  void ShowTextStatus(const std::string& text) override;
  void ShowJobs(std::size_t count) override;
  void AddJobs(std::size_t count) override;
  void SelectJob(int index) override;
  void EnableSaveJob(bool enabled) override;
  void ShowCodePage(int codePage) override;
  std::string AskSaveFileName(const std::string& suggested, const std::vector<std::string>& types,
                              int& type) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowErrorMessage(const std::string& text, const std::string& caption) override;
  void SetTicking(bool on) override;
  bool ShowsEnd() const override;
  void ScrollToEnd() override;
  void ShowFollow(bool on) override;

  void BuildTextSide();
  // The tools' texts and the job list's columns in the window's font.
  void MeasureContent();
  TViewerLayout CurrentLayout() const;
  void Layout();
  void ShowJobList(bool shown);
  TWindowPlacement CurrentPlacement() const;

  QLabel* statusText_;
  QLabel* textStatus_;
  QTimer* tick_;
  class TJobListModel* jobModel_;
  bool fillingList_ = false;
  bool fillingJobs_ = false;
  // Where the operator put the splitters; the layout's own choice until then.
  std::optional<int> listWidth_;
  std::optional<int> jobsWidth_;
  TViewerSplitter dragging_ = TViewerSplitter::None;
  std::array<int, kViewerToolCount> toolTextWidths_{};
  int jobsContentWidth_ = 0;
  TLogViewerLogic logic_;
  const std::string programDirectory_;
  const std::string settingsFile_;
};

// Opens the viewer for the files matching mask ("*.log" or "*.mon") and
// returns when the operator has closed it.
void ShowLogViewer(const std::string& mask, const TLogViewerSettings& settings);

}  // namespace orvel
