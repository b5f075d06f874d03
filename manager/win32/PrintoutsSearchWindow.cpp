#include "manager/win32/PrintoutsSearchWindow.h"

#include <algorithm>
#include <stdexcept>

#include "common/OrvelServerLog.h"
#include "manager/FormDescriptions.h"
#include "manager/LogViewerLogic.h"
#include "manager/PrintoutsSearchForm.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/PixelFont.h"
#include "manager/win32/ProgramIcon.h"
#include "manager/win32/WideText.h"
#include "manager/win32/WindowParts.h"

namespace orvel {
namespace {

constexpr wchar_t kClassName[] = L"TPrintoutsSearchWindow";
constexpr TPrintoutsSearchFormDescription kForm = kPrintoutsSearchForm;

std::wstring WideOf(const char* text) { return DisplayTextOf(text); }

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

HWND CreateField(HWND parent, const TControlDescription& control, const char* cue, int id, HFONT font) {
  HWND field = CreateChild(parent, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, id, font, control.Place);
  SendMessageW(field, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(WideOf(cue).c_str()));
  return field;
}

}  // namespace

TPrintoutsSearchWindow::TPrintoutsSearchWindow(HWND owner, const std::string& programDirectory,
                                               TPrintoutsSearchLogic::TCodePageOf codePageOf,
                                               TPrintoutsSearchLogic::TOpenAt openAt)
    : logic_(*this, programDirectory, std::move(codePageOf), std::move(openAt)) {
  RegisterWindowClass(kClassName, "the search window");
  font_ = PixelFont(kViewerForm.Font);
  window_ = CreateTopWindow(kClassName, WideOf(kForm.Caption).c_str(), kForm.Border, kForm.Width, kForm.Height, owner,
                            this, &TPrintoutsSearchWindow::WindowProc, "the search window");
  try {
    CreateChildren();
  } catch (...) {
    DestroyWindow(window_);
    DeleteObject(font_);
    throw;
  }
  EnableWindow(Stop, FALSE);
  Layout();
}

TPrintoutsSearchWindow::~TPrintoutsSearchWindow() {
  if (window_) DestroyWindow(window_);
  DeleteObject(font_);
}

void TPrintoutsSearchWindow::CreateChildren() {
  Needle = CreateField(window_, kForm.Needle, kForm.NeedleCue, kNeedleId, font_);
  MatchCase = CreateChild(window_, L"BUTTON", WideOf(kForm.MatchCase.Caption).c_str(), BS_AUTOCHECKBOX | WS_TABSTOP, 0,
                          kMatchCaseId, font_, kForm.MatchCase.Place);
  Find = CreateChild(window_, L"BUTTON", WideOf(kForm.Find.Caption).c_str(), BS_DEFPUSHBUTTON | WS_TABSTOP, 0,
                     kFindId, font_, kForm.Find.Place);
  Stop = CreateChild(window_, L"BUTTON", WideOf(kForm.Stop.Caption).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0, kStopId,
                     font_, kForm.Stop.Place);
  From = CreateField(window_, kForm.From, kForm.FromCue, kFromId, font_);
  To = CreateField(window_, kForm.To, kForm.ToCue, kToId, font_);
  Peer = CreateField(window_, kForm.Peer, kForm.PeerCue, kPeerId, font_);
  CreateResults();
  Status = CreateChild(window_, L"STATIC", L"", SS_LEFTNOWORDWRAP, 0, kStatusId, font_);
}

// An owner-data list view: it asks for the cells of the rows it shows.
void TPrintoutsSearchWindow::CreateResults() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  Results = CreateChild(window_, WC_LISTVIEWW, L"",
                        LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, WS_EX_CLIENTEDGE,
                        kResultsId, font_);
  SendMessageW(Results, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  for (std::size_t column = 0; column < kForm.Columns.size(); ++column) {
    const TJobColumn& described = kForm.Columns[column];
    std::wstring title = WideOf(described.Title);
    const std::wstring widest = WideOf(described.Widest);
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    header.fmt = described.RightAligned ? LVCFMT_RIGHT : LVCFMT_LEFT;
    header.pszText = title.data();
    header.cx = static_cast<int>(SendMessageW(Results, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(widest.c_str()))) +
                kForm.ColumnPadding;
    SendMessageW(Results, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&header));
  }
}

// The results and the status take the room the window has below the rows
// of fields.
void TPrintoutsSearchWindow::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  MoveWindow(Results, 0, kForm.ResultsTop, width, std::max(0, height - kForm.ResultsTop - kForm.StatusHeight), TRUE);
  MoveWindow(Status, 4, height - kForm.StatusHeight, std::max(0, width - 8), kForm.StatusHeight, TRUE);
}

void TPrintoutsSearchWindow::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  SetFocus(Needle);
  SendMessageW(Needle, EM_SETSEL, 0, -1);
}

bool TPrintoutsSearchWindow::TakeMessage(MSG& message) {
  if (!window_ || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
  // Esc stops a running search; otherwise it closes the window.
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
    if (!RunEventHandler([this] { return logic_.Escape(); })) Close();
    return true;
  }
  return IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT CALLBACK TPrintoutsSearchWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* search = reinterpret_cast<TPrintoutsSearchWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!search) return DefWindowProcW(window, message, wParam, lParam);
  return RunEventHandler([&] { return search->Handle(message, wParam, lParam); });
}

LRESULT TPrintoutsSearchWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: Layout(); return 0;
    case WM_COMMAND: Command(LOWORD(wParam)); return 0;
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(lParam));
    default: {
      const TWindowBasics basics{window_, kTickTimer, [this] { Close(); }, [this] { logic_.Tick(); }};
      if (const auto handled = HandleWindowBasics(basics, message, wParam, lParam)) return *handled;
      return DefWindowProcW(window_, message, wParam, lParam);
    }
  }
}

void TPrintoutsSearchWindow::Command(int id) {
  switch (id) {
    // Return: on a row, shows it; in a field, finds.
    case IDOK:
      if (GetFocus() == Results) {
        const auto row = static_cast<int>(SendMessageW(Results, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        if (row >= 0) logic_.RowClick(static_cast<std::size_t>(row));
      } else {
        FindClick();
      }
      break;
    case kFindId: FindClick(); break;
    case kStopId: logic_.StopClick(); break;
    case IDCANCEL: Close(); break;
    default: break;
  }
}

// A row clicked or activated shows its match in the viewer.
LRESULT TPrintoutsSearchWindow::Notify(const NMHDR& header) {
  if (header.idFrom != kResultsId) return 0;
  if (header.code == LVN_GETDISPINFOW) {
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
    if ((item.mask & LVIF_TEXT) == 0 || item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= rowCount_ ||
        item.iSubItem < 0)
      return 0;
    cell_ = DisplayTextOf(logic_.Cell(static_cast<std::size_t>(item.iItem), static_cast<std::size_t>(item.iSubItem)));
    item.pszText = cell_.data();
  } else if (header.code == NM_CLICK || header.code == LVN_ITEMACTIVATE) {
    const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
    if (row >= 0) logic_.RowClick(static_cast<std::size_t>(row));
  }
  return 0;
}

void TPrintoutsSearchWindow::FindClick() {
  const std::wstring needle = TextOf(Needle);
  const bool matchCase = SendMessageW(MatchCase, BM_GETCHECK, 0, 0) == BST_CHECKED;
  logic_.FindClick(std::u16string(needle.begin(), needle.end()), matchCase, Utf8Of(TextOf(From)), Utf8Of(TextOf(To)),
                   Utf8Of(TextOf(Peer)));
}

// Closing stops the search: hidden, the window would go on reading.
void TPrintoutsSearchWindow::Close() {
  logic_.Escape();
  ShowWindow(window_, SW_HIDE);
  if (HWND owner = GetWindow(window_, GW_OWNER)) SetForegroundWindow(owner);
}

// The list view keeps its scroll position as the rows grow (sorted by time,
// a new row may come before the shown ones); a new search starts at the top.
void TPrintoutsSearchWindow::ShowRows(std::size_t count) {
  const bool grown = count > rowCount_;
  rowCount_ = count;
  SendMessageW(Results, LVM_SETITEMCOUNT, static_cast<WPARAM>(rowCount_), grown ? LVSICF_NOSCROLL : 0);
  InvalidateRect(Results, nullptr, TRUE);
}

void TPrintoutsSearchWindow::ShowStatus(const std::string& text) { SetWindowTextW(Status, DisplayTextOf(text).c_str()); }
void TPrintoutsSearchWindow::EnableFind(bool enabled) { EnableWindow(Find, enabled); }
void TPrintoutsSearchWindow::EnableStop(bool enabled) { EnableWindow(Stop, enabled); }

void TPrintoutsSearchWindow::SetTicking(bool on) {
  if (on)
    SetTimer(window_, kTickTimer, kViewerTickMilliseconds, nullptr);
  else
    KillTimer(window_, kTickTimer);
}

// Modal for the whole program, as the viewer's own boxes.
void TPrintoutsSearchWindow::ShowErrorMessage(const std::string& text, const std::string& caption) {
  MessageBoxW(nullptr, DisplayTextOf(text).c_str(), DisplayTextOf(caption).c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

}  // namespace orvel
