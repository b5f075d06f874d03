#pragma once
// The viewer of the service's files as a Win32 window: lists the event logs
// or printouts of the program directory with their count, shows the selected
// one in the text pane while the service may still be writing it, refreshes,
// and moves the event logs into the monthly archive. What it shows is decided
// by TLogViewerLogic. Runs modally on the GUI thread.

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "manager/FormDescriptions.h"
#include "manager/FormPlacement.h"
#include "manager/LogViewerLogic.h"
#include "manager/LogViewerSettings.h"
#include "manager/ViewerLayout.h"

namespace orvel {

class TPrintoutsSearchWindow;
class TTextPane;

// The object owns its window; closing the window stores the placement and
// destroys the window, the object stays until its owner lets it go.
class TTCPServerLogViewer : private ILogViewerView {
 public:
  // The child windows' identifiers.
  enum : int {
    kRefreshId = 101,
    kArchiveId,
    kLogsId,
    kStatusBarId,
    kLogId,
    kTextStatusId,
    kSearchTextId,
    kFindPreviousId,
    kFindNextId,
    kMatchCaseId,
    kCodePageId,
    kEscTokensId,
    kSaveJobId,
    kJobsId,
    kFollowId,
    kPreviewId,
    kFindInAllId,
  };

  TTCPServerLogViewer(HWND owner, const TLogViewerSettings& settings);
  virtual ~TTCPServerLogViewer();
  TTCPServerLogViewer(const TTCPServerLogViewer&) = delete;
  TTCPServerLogViewer& operator=(const TTCPServerLogViewer&) = delete;

  HWND Handle() const { return window_; }
  TLogViewerLogic& Logic() { return logic_; }
  TTextPane& Log() { return *log_; }
  // The "Find in all printouts" window once opened (Ctrl+Shift+F), else null.
  TPrintoutsSearchWindow* PrintoutsSearch() { return search_.get(); }
  // False once the operator has closed the window.
  bool IsOpen() const { return window_ != nullptr; }

  // Positions the hidden window as EventsFormStorage decides.
  void RestorePlacement();
  // Shows the window as placed.
  void Show();
  // Shows the window with its owner disabled and returns once it is closed.
  void ShowModal();
  // The keys of the viewer and of its search window before the focused
  // control sees them (shortcuts, Esc, Return, Tab); true when taken.
  bool TakeMessage(MSG& message);

  HWND Refresh = nullptr;
  HWND MoveLogFilesToArchive = nullptr;
  HWND Logs = nullptr;
  HWND StatusBar = nullptr;
  HWND TextStatusBar = nullptr;
  // Above the text: the search (Ctrl+F; Return, F3 and Shift+F3 find the
  // next and the previous match), the code page and the escape-token view.
  HWND SearchText = nullptr;
  HWND FindPrevious = nullptr;
  HWND FindNext = nullptr;
  HWND MatchCase = nullptr;
  HWND CodePage = nullptr;
  HWND EscTokens = nullptr;
  // Shows what the service appends as it writes it.
  HWND Follow = nullptr;
  HWND SaveJob = nullptr;
  // Opens the search across every printout (Ctrl+Shift+F).
  HWND FindInAll = nullptr;
  // Opens the print preview of the selected job (Ctrl+P).
  HWND Preview = nullptr;
  // Beside the text, the jobs of a printout that has a job index; hidden
  // when there are none. A list view that asks for the rows it shows.
  HWND Jobs = nullptr;
  TPlacementKeeper EventsFormStorage;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateChildren();
  void CreateTextTools();
  // The tools' texts and the job list's columns in the window's font.
  void MeasureContent();
  TViewerLayout CurrentLayout() const;
  void Layout();
  TViewerSplitter SplitterAt(int x, int y) const;
  void DragSplitter(int x);
  // The viewer's own keys, before the focused control sees them.
  bool ShortcutKey(const MSG& message);
  void RunViewerCommand(TViewerCommand command);
  void OpenPrintoutsSearch();
  void FindClick(bool backward);
  LRESULT Notify(const NMHDR& header);
  void JobsClick(const NMLISTVIEW& change);
  // Leaves no job row selected or focused.
  void UnmarkJobs();
  void Command(int id, int notification);
  void PreviewClick();
  void Close();
  TWindowPlacement CurrentPlacement() const;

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

  static constexpr UINT_PTR kTickTimer = 1;
  HWND owner_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HFONT listFont_ = nullptr;
  TTextPane* log_ = nullptr;
  bool showMaximized_ = false;
  // Where the operator put the splitters; the layout's own choice until then.
  std::optional<int> listWidth_;
  std::optional<int> jobsWidth_;
  TViewerSplitter dragging_ = TViewerSplitter::None;
  std::array<int, kViewerToolCount> toolTextWidths_{};
  int jobsContentWidth_ = 0;
  bool fillingJobs_ = false;
  std::size_t jobCount_ = 0;
  // The text of the cell the list view asked for last.
  std::wstring jobCell_;
  TLogViewerLogic logic_;
  const std::string programDirectory_;
  const std::string settingsFile_;
  // After the logic, which its chosen rows are shown through.
  std::unique_ptr<TPrintoutsSearchWindow> search_;
};

// Opens the viewer for the files matching mask ("*.log" or "*.mon"), modal
// over owner, and returns when the operator has closed it.
void ShowLogViewer(HWND owner, const std::string& mask, const TLogViewerSettings& settings);

}  // namespace orvel
