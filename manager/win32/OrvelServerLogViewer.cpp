#include "manager/win32/OrvelServerLogViewer.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <cwchar>
#include <optional>
#include <stdexcept>

#include "common/OrvelServerLog.h"
#include "manager/FormDescriptions.h"
#include "manager/PreviewFormDescription.h"
#include "manager/PrintoutsSearchForm.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/PixelFont.h"
#include "manager/win32/PrintPreviewWindow.h"
#include "manager/win32/PrintoutsSearchWindow.h"
#include "manager/win32/ProgramIcon.h"
#include "manager/win32/TextPane.h"
#include "manager/win32/WideText.h"
#include "manager/win32/WindowParts.h"

namespace orvel {
namespace {

constexpr wchar_t kClassName[] = L"TTCPServerLogViewer";

constexpr TViewerFormDescription kForm = kViewerForm;

std::wstring WideOf(const char* text) { return DisplayTextOf(text); }

void MoveTo(HWND window, const TPixelBox& place) {
  MoveWindow(window, place.Left, place.Top, place.Width, place.Height, TRUE);
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return pixelsPerInch;
}

std::optional<TViewerKey> ViewerKeyOf(WPARAM key) {
  switch (key) {
    case 'F': return TViewerKey::F;
    case VK_F3: return TViewerKey::F3;
    case 'P': return TViewerKey::P;
    default: return std::nullopt;
  }
}

}  // namespace

TTCPServerLogViewer::TTCPServerLogViewer(HWND owner, const TLogViewerSettings& settings)
    : EventsFormStorage({settings.PlacementFile, kForm.ClassName}),
      owner_(owner),
      logic_(*this, settings.ProgramDirectory, settings.Now, settings.PlacementFile),
      programDirectory_(settings.ProgramDirectory),
      settingsFile_(settings.PlacementFile) {
  RegisterWindowClass(kClassName, "the viewer window");
  font_ = PixelFont(kForm.Font);
  listFont_ = PixelFont(kForm.ListFont);
  window_ = CreateTopWindow(kClassName, L"", kForm.Border, kForm.Width, kForm.Height, owner, this,
                            &TTCPServerLogViewer::WindowProc, "the viewer window");
  try {
    CreateChildren();
    MeasureContent();
  } catch (...) {
    DestroyWindow(window_);
    DeleteObject(font_);
    DeleteObject(listFont_);
    throw;
  }
  Layout();
}

TTCPServerLogViewer::~TTCPServerLogViewer() {
  RunEventHandler([this] {
    EventsFormStorage.Destroyed(window_ ? std::optional(CurrentPlacement()) : std::nullopt);
  });
  if (window_) {
    EnableWindow(owner_, TRUE);
    DestroyWindow(window_);
  }
  DeleteObject(font_);
  DeleteObject(listFont_);
}

void TTCPServerLogViewer::CreateChildren() {
  Refresh = CreateChild(window_, L"BUTTON", WideOf(kForm.Refresh.Caption).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0,
                        kRefreshId, font_);
  MoveLogFilesToArchive = CreateChild(window_, L"BUTTON", WideOf(kForm.MoveLogFilesToArchive.Caption).c_str(),
                                      BS_PUSHBUTTON | WS_TABSTOP, 0, kArchiveId, font_);
  Logs = CreateChild(window_, L"LISTBOX", L"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                     WS_EX_CLIENTEDGE, kLogsId, listFont_);
  StatusBar = CreateChild(window_, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_SUNKEN, 0, kStatusBarId, font_);
  CreateTextTools();
  log_ = &TTextPane::Create(window_, kLogId, logic_.Document());
  log_->OnCopyStatus([this](const std::string& text) { logic_.ShowCopyStatus(text); });
  TextStatusBar = CreateChild(window_, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_SUNKEN, 0, kTextStatusId, font_);
}

void TTCPServerLogViewer::CreateTextTools() {
  SearchText = CreateChild(window_, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kSearchTextId, font_);
  SendMessageW(SearchText, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(WideOf(kForm.SearchCue).c_str()));
  FindPrevious = CreateChild(window_, L"BUTTON", WideOf(kForm.FindPrevious).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0,
                             kFindPreviousId, font_);
  FindNext = CreateChild(window_, L"BUTTON", WideOf(kForm.FindNext).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0,
                         kFindNextId, font_);
  MatchCase = CreateChild(window_, L"BUTTON", WideOf(kForm.MatchCase).c_str(), BS_AUTOCHECKBOX | WS_TABSTOP, 0,
                          kMatchCaseId, font_);
  CodePage = CreateChild(window_, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, kCodePageId, font_);
  for (const TCodePageChoice& choice : CodePageChoices()) {
    const auto index = SendMessageW(CodePage, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(DisplayTextOf(choice.Name).c_str()));
    SendMessageW(CodePage, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(choice.Number));
  }
  SendMessageW(CodePage, CB_SETCURSEL, 0, 0);
  EscTokens = CreateChild(window_, L"BUTTON", WideOf(kForm.EscTokens).c_str(), BS_AUTOCHECKBOX | WS_TABSTOP, 0,
                          kEscTokensId, font_);
  Follow = CreateChild(window_, L"BUTTON", WideOf(kForm.Follow).c_str(), BS_AUTOCHECKBOX | WS_TABSTOP, 0, kFollowId,
                       font_);
  SaveJob = CreateChild(window_, L"BUTTON", WideOf(kForm.SaveJob).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0, kSaveJobId,
                        font_);
  EnableWindow(SaveJob, FALSE);
  FindInAll = CreateChild(window_, L"BUTTON", WideOf(kPrintoutsSearchForm.ViewerButton).c_str(),
                          BS_PUSHBUTTON | WS_TABSTOP, 0, kFindInAllId, font_);
  EnableWindow(FindInAll, FALSE);
  Preview = CreateChild(window_, L"BUTTON", WideOf(kPreviewForm.ViewerButton).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0,
                        kPreviewId, font_);
  EnableWindow(Preview, FALSE);

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  Jobs = CreateChild(window_, WC_LISTVIEWW, L"",
                     LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, WS_EX_CLIENTEDGE,
                     kJobsId, font_);
  ShowWindow(Jobs, SW_HIDE);
  SendMessageW(Jobs, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  for (std::size_t column = 0; column < kForm.JobColumns.size(); ++column) {
    const TJobColumn& described = kForm.JobColumns[column];
    std::wstring title = WideOf(described.Title);
    const std::wstring widest = WideOf(described.Widest);
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    header.fmt = described.RightAligned ? LVCFMT_RIGHT : LVCFMT_LEFT;
    header.pszText = title.data();
    header.cx = static_cast<int>(SendMessageW(Jobs, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(widest.c_str()))) +
                kForm.JobColumnPadding;
    SendMessageW(Jobs, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&header));
  }
}

// The widest of each tool's texts, and the job list's columns with its
// scroll bar: what the layout sizes them by.
void TTCPServerLogViewer::MeasureContent() {
  HDC dc = GetDC(window_);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  for (std::size_t tool = 0; tool < kViewerToolCount; ++tool) {
    int widest = 0;
    for (const std::string& text : ViewerToolTexts(static_cast<TViewerTool>(tool))) {
      const std::wstring wide = DisplayTextOf(text);
      SIZE extent{};
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
      widest = std::max(widest, static_cast<int>(extent.cx));
    }
    toolTextWidths_[tool] = widest;
  }
  SelectObject(dc, oldFont);
  ReleaseDC(window_, dc);
  jobsContentWidth_ = kForm.JobsChrome;
  for (std::size_t column = 0; column < kForm.JobColumns.size(); ++column)
    jobsContentWidth_ += static_cast<int>(SendMessageW(Jobs, LVM_GETCOLUMNWIDTH, column, 0));
}

TViewerLayout TTCPServerLogViewer::CurrentLayout() const {
  RECT client{};
  GetClientRect(window_, &client);
  return LayOutViewer({client.right, client.bottom, listWidth_, jobsWidth_, IsWindowVisible(Jobs) != FALSE,
                       jobsContentWidth_, toolTextWidths_});
}

void TTCPServerLogViewer::Layout() {
  const TViewerLayout layout = CurrentLayout();
  MoveTo(Refresh, layout.Refresh);
  MoveTo(MoveLogFilesToArchive, layout.MoveLogFilesToArchive);
  MoveTo(Logs, layout.Logs);
  MoveTo(StatusBar, layout.StatusBar);
  MoveTo(Follow, layout.Follow);
  const HWND tools[] = {SearchText, FindPrevious, FindNext, MatchCase, CodePage, EscTokens, SaveJob};
  static_assert(std::size(tools) == kViewerToolCount);
  for (std::size_t tool = 0; tool < kViewerToolCount; ++tool) MoveTo(tools[tool], layout.Tools[tool]);
  MoveTo(Jobs, layout.Jobs);
  MoveTo(log_->Handle(), layout.Log);
  MoveTo(TextStatusBar, layout.TextStatusBar);
  MoveTo(FindInAll, layout.FindInAll);
  MoveTo(Preview, layout.Preview);
}

LRESULT CALLBACK TTCPServerLogViewer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* viewer = reinterpret_cast<TTCPServerLogViewer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!viewer) return DefWindowProcW(window, message, wParam, lParam);
  return RunEventHandler([&] { return viewer->Handle(message, wParam, lParam); });
}

LRESULT TTCPServerLogViewer::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: Layout(); return 0;
    case WM_COMMAND: Command(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_GETMINMAXINFO: {
      const SIZE least = FrameSize(kForm.Border, kForm.MinimumWidth, kForm.MinimumHeight);
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{least.cx, least.cy};
      return 0;
    }
    case WM_SETCURSOR: {
      POINT at{};
      GetCursorPos(&at);
      ScreenToClient(window_, &at);
      if (reinterpret_cast<HWND>(wParam) != window_ || SplitterAt(at.x, at.y) == TViewerSplitter::None)
        return DefWindowProcW(window_, message, wParam, lParam);
      SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      dragging_ = SplitterAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (dragging_ != TViewerSplitter::None) SetCapture(window_);
      return 0;
    case WM_MOUSEMOVE:
      if (dragging_ != TViewerSplitter::None) DragSplitter(GET_X_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP:
      if (dragging_ != TViewerSplitter::None) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED: dragging_ = TViewerSplitter::None; return 0;
    default: {
      const TWindowBasics basics{window_, kTickTimer, [this] { Close(); }, [this] { logic_.Tick(); }};
      if (const auto handled = HandleWindowBasics(basics, message, wParam, lParam)) return *handled;
      return DefWindowProcW(window_, message, wParam, lParam);
    }
  }
}

TViewerSplitter TTCPServerLogViewer::SplitterAt(int x, int y) const {
  return ViewerSplitterAt(CurrentLayout(), x, y);
}

void TTCPServerLogViewer::DragSplitter(int x) {
  const TViewerLayout layout = CurrentLayout();
  RECT client{};
  GetClientRect(window_, &client);
  const int width = DraggedWidth(layout, dragging_, x, client.right);
  (dragging_ == TViewerSplitter::List ? listWidth_ : jobsWidth_) = width;
  Layout();
}

void TTCPServerLogViewer::Command(int id, int notification) {
  switch (id) {
    case kRefreshId: RunEventHandler([this] { logic_.RefreshClick(); }); break;
    case kArchiveId: RunEventHandler([this] { logic_.MoveLogFilesToArchiveClick(); }); break;
    case kLogsId:
      if (notification == LBN_SELCHANGE) RunEventHandler([this] { logic_.LogsClick(); });
      break;
    case kSaveJobId: RunEventHandler([this] { logic_.SaveJobClick(); }); break;
    case kPreviewId: RunEventHandler([this] { PreviewClick(); }); break;
    case kFindInAllId: RunEventHandler([this] { OpenPrintoutsSearch(); }); break;
    case kFindPreviousId: FindClick(true); break;
    case kFindNextId: FindClick(false); break;
    // Return in the search field.
    case IDOK:
      if (GetFocus() == SearchText) FindClick(false);
      break;
    case kCodePageId:
      if (notification == CBN_SELCHANGE) {
        const auto selected = SendMessageW(CodePage, CB_GETCURSEL, 0, 0);
        const auto codePage = static_cast<int>(SendMessageW(CodePage, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
        RunEventHandler([this, codePage] { logic_.SetCodePage(codePage); });
      }
      break;
    case kEscTokensId: {
      const bool on = SendMessageW(EscTokens, BM_GETCHECK, 0, 0) == BST_CHECKED;
      RunEventHandler([this, on] { logic_.SetEscTokens(on); });
      break;
    }
    case kFollowId: {
      const bool on = SendMessageW(Follow, BM_GETCHECK, 0, 0) == BST_CHECKED;
      RunEventHandler([this, on] { logic_.SetFollow(on); });
      break;
    }
    case IDCANCEL: Close(); break;
    default: break;
  }
}

LRESULT TTCPServerLogViewer::Notify(const NMHDR& header) {
  if (header.idFrom != kJobsId) return 0;
  if (header.code == LVN_GETDISPINFOW) {
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
    if ((item.mask & LVIF_TEXT) == 0 || item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= jobCount_)
      return 0;
    const TJobRow row = logic_.JobRow(static_cast<std::size_t>(item.iItem));
    const std::string* const cell =
        item.iSubItem >= 0 ? JobCell(row, static_cast<std::size_t>(item.iSubItem)) : nullptr;
    jobCell_ = cell != nullptr ? DisplayTextOf(*cell) : std::wstring();
    item.pszText = jobCell_.data();
  } else if (header.code == LVN_ITEMCHANGED && !fillingJobs_) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if ((change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED)) JobsClick(change);
  }
  return 0;
}

// The row is the one the change names: asking the list for its selected row
// would walk the rows before it.
void TTCPServerLogViewer::JobsClick(const NMLISTVIEW& change) {
  const bool marked = (change.uNewState & LVIS_SELECTED) != 0;
  RunEventHandler([this, &change, marked] { logic_.JobMarkChanged(change.iItem, marked); });
}

void TTCPServerLogViewer::FindClick(bool backward) {
  const auto length = static_cast<std::size_t>(GetWindowTextLengthW(SearchText));
  std::wstring needle(length + 1, L'\0');
  needle.resize(static_cast<std::size_t>(GetWindowTextW(SearchText, needle.data(), static_cast<int>(needle.size()))));
  const bool matchCase = SendMessageW(MatchCase, BM_GETCHECK, 0, 0) == BST_CHECKED;
  RunEventHandler([&] { logic_.Find(std::u16string(needle.begin(), needle.end()), matchCase, backward); });
}

bool TTCPServerLogViewer::ShortcutKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
  // Esc stops a copy, a measure, a search or the job list's reading that
  // runs; otherwise it closes the window.
  if (message.wParam == VK_ESCAPE)
    return log_->Viewport().Escape() || logic_.CancelSearch() || logic_.StopReadingJobs();
  const std::optional<TViewerKey> key = ViewerKeyOf(message.wParam);
  const std::optional<TViewerCommand> command =
      key ? ViewerShortcut(*key, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0) : std::nullopt;
  if (!command) return false;
  RunViewerCommand(*command);
  return true;
}

void TTCPServerLogViewer::RunViewerCommand(TViewerCommand command) {
  switch (command) {
    case TViewerCommand::FocusSearch:
      SetFocus(SearchText);
      SendMessageW(SearchText, EM_SETSEL, 0, -1);
      return;
    case TViewerCommand::FindNext: return FindClick(false);
    case TViewerCommand::FindPrevious: return FindClick(true);
    case TViewerCommand::FindInAllPrintouts: return OpenPrintoutsSearch();
    case TViewerCommand::Preview: return PreviewClick();
  }
}

// The search across printouts, one window of the printout viewer, shown
// again when open; a chosen row shows its match here.
void TTCPServerLogViewer::OpenPrintoutsSearch() {
  if (!logic_.IsPrintoutViewer()) return;
  if (!search_ || !search_->IsOpen())
    search_ = std::make_unique<TPrintoutsSearchWindow>(
        window_, logic_.ProgramDirectory(), [this](const std::string& name) { return logic_.CodePageOf(name); },
        [this](const std::string& name, std::uint64_t offset, int job, const std::u16string& needle, bool matchCase) {
          logic_.ShowMatch(name, offset, job, needle, matchCase);
          SetForegroundWindow(window_);
        });
  search_->Show();
}

// The window closes even when its placement cannot be stored.
void TTCPServerLogViewer::Close() {
  RunEventHandler([this] { EventsFormStorage.Closed(CurrentPlacement()); });
  // The owner is enabled before the window goes, so that it gets the focus back.
  EnableWindow(owner_, TRUE);
  DestroyWindow(window_);
}

void TTCPServerLogViewer::RestorePlacement() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window_, &placement);
  RECT& normal = placement.rcNormalPosition;
  RECT workArea{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  const TOpeningPlacement opening = EventsFormStorage.Opening(
      ScreenPixelsPerInch(),
      {workArea.left, workArea.top, workArea.right - workArea.left, workArea.bottom - workArea.top},
      normal.right - normal.left, normal.bottom - normal.top);
  const TPixelBox& box = opening.Normal;
  normal = RECT{box.Left, box.Top, box.Left + box.Width, box.Top + box.Height};
  placement.showCmd = SW_HIDE;
  SetWindowPlacement(window_, &placement);
  showMaximized_ = opening.Maximized;
  listWidth_ = opening.ListWidth;
  jobsWidth_ = opening.JobsWidth;
  Layout();
}

void TTCPServerLogViewer::Show() {
  EventsFormStorage.Shown();
  ShowWindow(window_, showMaximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void TTCPServerLogViewer::ShowModal() {
  RunModalLoop(owner_, window_, [this] { Show(); }, [this](MSG& message) { return TakeMessage(message); });
}

bool TTCPServerLogViewer::TakeMessage(MSG& message) {
  if (search_ && search_->TakeMessage(message)) return true;
  return RunEventHandler([&] { return ShortcutKey(message); }) || IsDialogMessageW(window_, &message);
}

TWindowPlacement TTCPServerLogViewer::CurrentPlacement() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window_, &placement);
  const RECT& normal = placement.rcNormalPosition;
  const TShowState state = IsZoomed(window_)   ? TShowState::Maximized
                           : IsIconic(window_) ? TShowState::Minimized
                                               : TShowState::Normal;
  return {normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top, state,
          ScreenPixelsPerInch(), listWidth_, jobsWidth_};
}

void TTCPServerLogViewer::ShowCaption(const std::string& caption) {
  SetWindowTextW(window_, DisplayTextOf(caption).c_str());
}

void TTCPServerLogViewer::EnableArchiveButton(bool enabled) { EnableWindow(MoveLogFilesToArchive, enabled); }

void TTCPServerLogViewer::EnableFindInAllButton(bool enabled) { EnableWindow(FindInAll, enabled); }

void TTCPServerLogViewer::ShowList(const std::vector<std::string>& names) {
  SendMessageW(Logs, WM_SETREDRAW, FALSE, 0);
  SendMessageW(Logs, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : names)
    SendMessageW(Logs, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideAnsiText(name).c_str()));
  SendMessageW(Logs, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Logs, nullptr, TRUE);
}

void TTCPServerLogViewer::SelectEntry(int index) { SendMessageW(Logs, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int TTCPServerLogViewer::SelectedEntry() const {
  const LRESULT selected = SendMessageW(Logs, LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

void TTCPServerLogViewer::ShowStatusText(const std::string& text) {
  SetWindowTextW(StatusBar, DisplayTextOf(text).c_str());
}

void TTCPServerLogViewer::TextReplaced() { log_->DocumentReplaced(); }

void TTCPServerLogViewer::TextChanged() { log_->DocumentChanged(); }

void TTCPServerLogViewer::ShowPosition(std::size_t line, std::size_t column) { log_->ShowPosition(line, column); }

std::size_t TTCPServerLogViewer::TopLine() const { return log_->TopLine(); }

void TTCPServerLogViewer::ShowTextStatus(const std::string& text) {
  SetWindowTextW(TextStatusBar, DisplayTextOf(text).c_str());
}

void TTCPServerLogViewer::ShowJobs(std::size_t count) {
  fillingJobs_ = true;
  jobCount_ = count;
  SendMessageW(Jobs, LVM_SETITEMCOUNT, static_cast<WPARAM>(jobCount_), 0);
  UnmarkJobs();
  const bool visible = jobCount_ > 0;
  if ((IsWindowVisible(Jobs) != FALSE) != visible) {
    ShowWindow(Jobs, visible ? SW_SHOWNA : SW_HIDE);
    Layout();
  }
  InvalidateRect(Jobs, nullptr, TRUE);
  fillingJobs_ = false;
}

// The owner-data list keeps its selection and scroll position as it grows.
void TTCPServerLogViewer::AddJobs(std::size_t count) {
  fillingJobs_ = true;
  jobCount_ = count;
  SendMessageW(Jobs, LVM_SETITEMCOUNT, static_cast<WPARAM>(jobCount_), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  if (jobCount_ > 0 && !IsWindowVisible(Jobs)) {
    ShowWindow(Jobs, SW_SHOWNA);
    Layout();
  }
  fillingJobs_ = false;
}

// Row by row: told to unmark all rows at once, Wine's list view visits each
// of them, seconds for a million jobs.
void TTCPServerLogViewer::UnmarkJobs() {
  if (SendMessageW(Jobs, LVM_GETSELECTEDCOUNT, 0, 0) > 0) {
    const auto selected = static_cast<int>(SendMessageW(Jobs, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (selected >= 0) ListView_SetItemState(Jobs, selected, 0, LVIS_SELECTED);
  }
  const auto focused = static_cast<int>(SendMessageW(Jobs, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (focused >= 0) ListView_SetItemState(Jobs, focused, 0, LVIS_FOCUSED);
}

void TTCPServerLogViewer::SelectJob(int index) {
  fillingJobs_ = true;
  UnmarkJobs();
  if (index >= 0) {
    ListView_SetItemState(Jobs, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(Jobs, index, FALSE);
  }
  fillingJobs_ = false;
}

void TTCPServerLogViewer::EnableSaveJob(bool enabled) {
  EnableWindow(SaveJob, enabled);
  EnableWindow(Preview, PreviewSubjectOf(logic_, programDirectory_).has_value());
}

void TTCPServerLogViewer::PreviewClick() {
  if (const auto subject = PreviewSubjectOf(logic_, programDirectory_)) ShowPrintPreview(window_, *subject, settingsFile_);
}

void TTCPServerLogViewer::ShowCodePage(int codePage) {
  const auto count = SendMessageW(CodePage, CB_GETCOUNT, 0, 0);
  for (LRESULT index = 0; index < count; ++index)
    if (SendMessageW(CodePage, CB_GETITEMDATA, static_cast<WPARAM>(index), 0) == codePage)
      SendMessageW(CodePage, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string TTCPServerLogViewer::AskSaveFileName(const std::string& suggested, const std::vector<std::string>& types,
                                                 int& type) {
  // Room for the longest path the system takes, not MAX_PATH: the dialog
  // fails a longer choice instead of returning it.
  constexpr std::size_t kLongestPath = 32768;
  std::wstring file = WideAnsiText(suggested);
  file.resize(std::max<std::size_t>(file.size() + 1, kLongestPath), L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = L"Save job as";
  const std::wstring startFolder = WideAnsiText(DialogStartFolder(kForm.SaveJobFolder));
  dialog.lpstrInitialDir = startFolder.c_str();
  // Each choice's text and pattern, ended by an empty text.
  std::wstring filter;
  for (const std::string& described : types) filter.append(WideAnsiText(described)).append(L"\0*.*\0", 5);
  filter.push_back(L'\0');
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(type + 1);
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) {
    // Zero is the operator's Cancel; anything else is the dialog's failure.
    const DWORD failure = CommDlgExtendedError();
    if (failure != 0) throw std::runtime_error("Save job as: the dialog failed with code " + std::to_string(failure));
    return {};
  }
  type = dialog.nFilterIndex > 0 ? static_cast<int>(dialog.nFilterIndex) - 1 : 0;
  file.resize(file.find(L'\0'));
  return AnsiTextOf(file);
}

// Without an owner window, but modal for the whole program, so that the
// viewer takes no click while the question is open.
bool TTCPServerLogViewer::AskYesNo(const std::string& text, const std::string& caption) {
  return MessageBoxW(nullptr, DisplayTextOf(text).c_str(), DisplayTextOf(caption).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL) == IDYES;
}

void TTCPServerLogViewer::ShowErrorMessage(const std::string& text, const std::string& caption) {
  MessageBoxW(nullptr, DisplayTextOf(text).c_str(), DisplayTextOf(caption).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void TTCPServerLogViewer::SetTicking(bool on) {
  if (on)
    SetTimer(window_, kTickTimer, kViewerTickMilliseconds, nullptr);
  else
    KillTimer(window_, kTickTimer);
}

bool TTCPServerLogViewer::ShowsEnd() const { return log_->Viewport().ShowsEnd(); }

void TTCPServerLogViewer::ScrollToEnd() { log_->Viewport().ScrollToEnd(); }

void TTCPServerLogViewer::ShowFollow(bool on) { SendMessageW(Follow, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

void ShowLogViewer(HWND owner, const std::string& mask, const TLogViewerSettings& settings) {
  TTCPServerLogViewer viewer(owner, settings);
  viewer.Logic().Open(mask);
  viewer.RestorePlacement();
  viewer.ShowModal();
}

}  // namespace orvel
