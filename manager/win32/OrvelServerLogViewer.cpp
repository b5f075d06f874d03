#include "manager/win32/OrvelServerLogViewer.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <cwchar>
#include <optional>
#include <stdexcept>

#include "common/OrvelServerLog.h"
#include "manager/FormDescriptions.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/PrintoutsSearchWindow.h"
#include "manager/win32/ProgramIcon.h"
#include "manager/win32/TextPane.h"
#include "manager/win32/WideText.h"

namespace orvel {
namespace {

constexpr wchar_t kClassName[] = L"TTCPServerLogViewer";

constexpr TViewerFormDescription kForm = kViewerForm;
constexpr int kSplitterWidth = kForm.SplitterWidth;
constexpr int kStatusHeight = kForm.StatusHeight;
constexpr int kToolsHeight = kForm.ToolsHeight;

std::wstring WideOf(const char* text) { return DisplayTextOf(text); }

HFONT PixelFont(const TFontDescription& font) {
  return CreateFontW(-font.PixelHeight, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     font.Charset == TCharset::EastEurope ? EASTEUROPE_CHARSET : DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     font.FixedPitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS,
                     WideOf(font.Family).c_str());
}

void MoveTo(HWND window, const TPixelBox& place) {
  MoveWindow(window, place.Left, place.Top, place.Width, place.Height, TRUE);
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return pixelsPerInch;
}

void RegisterViewerClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kProgramIcon));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered)
    throw std::runtime_error("Cannot register the viewer window: " + SystemErrorText(static_cast<int>(GetLastError())));
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id,
                 HFONT font) {
  HWND child = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (!child)
    throw std::runtime_error("Cannot create the viewer's controls: " + SystemErrorText(static_cast<int>(GetLastError())));
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

std::optional<TViewerKey> ViewerKeyOf(WPARAM key) {
  switch (key) {
    case 'F': return TViewerKey::F;
    case VK_F3: return TViewerKey::F3;
    default: return std::nullopt;
  }
}

}  // namespace

TTCPServerLogViewer::TTCPServerLogViewer(HWND owner, const TLogViewerSettings& settings)
    : EventsFormStorage({settings.PlacementFile, kForm.ClassName}),
      owner_(owner),
      logic_(*this, settings.ProgramDirectory, settings.Now, settings.PlacementFile) {
  RegisterViewerClass();
  font_ = PixelFont(kForm.Font);
  listFont_ = PixelFont(kForm.ListFont);
  window_ = CreateWindowExW(0, kClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                            kForm.Width, kForm.Height, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window_)
    throw std::runtime_error("Cannot create the viewer window: " + SystemErrorText(static_cast<int>(GetLastError())));
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TTCPServerLogViewer::WindowProc));
  try {
    CreateChildren();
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

// The search field takes what the other tools, as wide as their texts, leave.
void TTCPServerLogViewer::LayoutTextTools(int left, int width) {
  constexpr int kGap = 7;
  const HWND fixed[] = {FindPrevious, FindNext, MatchCase, CodePage, EscTokens, SaveJob};
  HDC dc = GetDC(window_);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  int right = left + width - kGap;
  for (int tool = static_cast<int>(std::size(fixed)) - 1; tool >= 0; --tool) {
    wchar_t text[64] = L"";
    GetWindowTextW(fixed[tool], text, 64);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
    // Room for a button's edges or a check box's box; the drop-down list
    // holds its longest choice, "CP852 (DOS Latin 2)".
    const bool checkBox = fixed[tool] == MatchCase || fixed[tool] == EscTokens;
    const int toolWidth = fixed[tool] == CodePage ? 135 : extent.cx + (checkBox ? 20 : 14);
    right -= toolWidth;
    // A drop-down list's height includes its open list.
    MoveWindow(fixed[tool], right, 6, toolWidth, fixed[tool] == CodePage ? 200 : 25, TRUE);
    right -= kGap;
  }
  SelectObject(dc, oldFont);
  ReleaseDC(window_, dc);
  MoveWindow(SearchText, left + kGap, 7, std::max(0, right - left - kGap), 23, TRUE);
}

// The list with its buttons above and its count below on the left, the text
// pane with its status on the right.
void TTCPServerLogViewer::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  const int listWidth = ListWidth();
  MoveTo(Refresh, kForm.Refresh.Place);
  TPixelBox archive = kForm.MoveLogFilesToArchive.Place;
  archive.Width = std::max(0, listWidth - archive.Left - (kForm.ListWidth - archive.Left - archive.Width));
  MoveTo(MoveLogFilesToArchive, archive);
  const int listTop = kForm.ButtonPanelHeight;
  MoveWindow(Logs, 0, listTop, listWidth, std::max(0, height - listTop - kStatusHeight), TRUE);
  const int followWidth = std::min(kForm.FollowWidth, listWidth);
  MoveWindow(StatusBar, 0, height - kStatusHeight, listWidth - followWidth, kStatusHeight, TRUE);
  MoveWindow(Follow, listWidth - followWidth, height - kStatusHeight, followWidth, kStatusHeight, TRUE);
  const int textLeft = listWidth + kSplitterWidth;
  LayoutTextTools(textLeft, std::max(0, width - textLeft));
  const int textHeight = std::max(0, height - kToolsHeight - kStatusHeight);
  const int jobsWidth = JobsWidth();
  MoveWindow(Jobs, textLeft, kToolsHeight, jobsWidth, textHeight, TRUE);
  const int paneLeft = textLeft + (jobsWidth > 0 ? jobsWidth + kSplitterWidth : 0);
  MoveWindow(log_->Handle(), paneLeft, kToolsHeight, std::max(0, width - paneLeft), textHeight, TRUE);
  MoveWindow(TextStatusBar, textLeft, height - kStatusHeight, std::max(0, width - textLeft), kStatusHeight, TRUE);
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
    case WM_CLOSE: Close(); return 0;
    case WM_TIMER:
      if (wParam == kTickTimer) logic_.Tick();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = POINT{kForm.ListWidth + 120, 200};
      return 0;
    }
    case WM_SETCURSOR: {
      POINT at{};
      GetCursorPos(&at);
      ScreenToClient(window_, &at);
      if (reinterpret_cast<HWND>(wParam) != window_ || SplitterAt(at.x, at.y) == TSplitter::None)
        return DefWindowProcW(window_, message, wParam, lParam);
      SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      dragging_ = SplitterAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (dragging_ != TSplitter::None) SetCapture(window_);
      return 0;
    case WM_MOUSEMOVE:
      if (dragging_ != TSplitter::None) DragSplitter(GET_X_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP:
      if (dragging_ != TSplitter::None) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED: dragging_ = TSplitter::None; return 0;
    case WM_NCDESTROY: {
      const HWND window = window_;
      window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default: return DefWindowProcW(window_, message, wParam, lParam);
  }
}

int TTCPServerLogViewer::ClientWidth() const {
  RECT client{};
  GetClientRect(window_, &client);
  return client.right;
}

int TTCPServerLogViewer::ListWidth() const {
  return std::min(listWidth_, std::max(0, ClientWidth() - kSplitterWidth));
}

int TTCPServerLogViewer::JobsWidth() const {
  if (!IsWindowVisible(Jobs)) return 0;
  const int textWidth = ClientWidth() - ListWidth() - kSplitterWidth;
  return std::max(0, std::min(jobsWidth_, textWidth - kSplitterWidth - kForm.MinimumSideWidth));
}

// The splitter beside the list runs the window's height; the one beside the
// job list runs between the tools and the status.
TTCPServerLogViewer::TSplitter TTCPServerLogViewer::SplitterAt(int x, int y) const {
  const int listRight = ListWidth();
  if (x >= listRight && x < listRight + kSplitterWidth) return TSplitter::List;
  RECT client{};
  GetClientRect(window_, &client);
  const int jobsRight = listRight + kSplitterWidth + JobsWidth();
  if (JobsWidth() > 0 && x >= jobsRight && x < jobsRight + kSplitterWidth && y >= kToolsHeight &&
      y < client.bottom - kStatusHeight)
    return TSplitter::Jobs;
  return TSplitter::None;
}

void TTCPServerLogViewer::DragSplitter(int x) {
  const int width = ClientWidth();
  if (dragging_ == TSplitter::List) {
    listWidth_ = SplitterPosition(x, width);
  } else {
    const int textLeft = ListWidth() + kSplitterWidth;
    jobsWidth_ = SplitterPosition(x - textLeft, width - textLeft);
  }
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
// would walk the rows before it. A row other than the shown job's that loses
// its mark is the first half of a move to another job.
void TTCPServerLogViewer::JobsClick(const NMLISTVIEW& change) {
  const bool selected = (change.uNewState & LVIS_SELECTED) != 0;
  if (!selected && change.iItem >= 0 && change.iItem != logic_.SelectedJob()) return;
  const int index = selected ? change.iItem : -1;
  if (index == logic_.SelectedJob()) return;
  RunEventHandler([this, index] { logic_.JobsClick(index); });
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
  // Esc stops a copy or a search that runs; otherwise it closes the window.
  if (message.wParam == VK_ESCAPE) return log_->Viewport().StopCopy() || logic_.CancelSearch();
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
}

void TTCPServerLogViewer::Show() {
  EventsFormStorage.Shown();
  ShowWindow(window_, showMaximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void TTCPServerLogViewer::ShowModal() {
  if (owner_) EnableWindow(owner_, FALSE);
  Show();
  MSG message;
  while (window_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: the window goes, and the loop above ours sees the quit too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    if (window_ && TakeMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (owner_) EnableWindow(owner_, TRUE);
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
          ScreenPixelsPerInch()};
}

void TTCPServerLogViewer::ShowCaption(const std::string& caption) {
  SetWindowTextW(window_, DisplayTextOf(caption).c_str());
}

void TTCPServerLogViewer::EnableArchiveButton(bool enabled) { EnableWindow(MoveLogFilesToArchive, enabled); }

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

void TTCPServerLogViewer::EnableSaveJob(bool enabled) { EnableWindow(SaveJob, enabled); }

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
