/*
 * Shows a print preview whose controls come from kPreviewForm and whose behaviour lives in logic_.
 * Commands, shortcut keys and timer ticks go to the logic, which answers through the view methods;
 * PageChanged leads to Refresh, which fetches the drawing, sets the scroll bars and asks for a
 * repaint by PaintArea. controls_ follows the table's order, so an index serves as position,
 * handle and, with kFirstControlId added, command identifier. Printing runs from BeginPrint
 * through PrintPage to EndPrint, which share printer_ and printJob_. The window must be built
 * before the logic's Open, because the view methods write to its children.
 */
#include "manager/win32/PrintPreviewWindow.h"

#include <commdlg.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/OrvelServerLog.h"
#include "manager/EventHandler.h"
#include "manager/PreviewFormDescription.h"
#include "manager/win32/PagePainter.h"
#include "manager/win32/PixelFont.h"
#include "manager/win32/WideText.h"
#include "manager/win32/WindowParts.h"

namespace orvel {
namespace {

constexpr TPreviewFormDescription kForm = kPreviewForm;
constexpr const wchar_t* kClassName = L"TPrintPreview";
constexpr const wchar_t* kAreaClassName = L"TPrintPreviewPage";
// A line's scroll, of the arrows and the wheel's notch.
constexpr int kScrollLine = 40;

// The number pad's plus and minus count the same as the main keyboard's. Letters arrive as
// upper-case virtual key codes whatever the Shift state, and other keys give no value so that
// normal handling can have them.
std::optional<TPreviewKey> PreviewKeyOf(WPARAM key) {
  switch (key) {
    case VK_PRIOR: return TPreviewKey::PageUp;
    case VK_NEXT: return TPreviewKey::PageDown;
    case VK_HOME: return TPreviewKey::Home;
    case VK_END: return TPreviewKey::End;
    case VK_ADD:
    case VK_OEM_PLUS: return TPreviewKey::Plus;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return TPreviewKey::Minus;
    case 'P': return TPreviewKey::P;
    case 'S': return TPreviewKey::S;
    default: return std::nullopt;
  }
}

}  // namespace

TPrintPreviewWindow::TPrintPreviewWindow(HWND owner, const TPreviewSubject& subject, const std::string& settingsFile)
    : owner_(owner), logic_(*this, subject, settingsFile) {
  RegisterWindowClass(kClassName, "the preview window");
  RegisterWindowClass(kAreaClassName, "the preview window", false);
  font_ = PixelFont(kForm.Font);
  window_ = CreateTopWindow(kClassName, L"", kForm.Border, kForm.Width, kForm.Height, owner, this,
                            &TPrintPreviewWindow::WindowProc, "the preview window");
  // The destructor does not run for an object whose constructor throws, so the window and font are
  // released here.
  try {
    CreateChildren();
  } catch (...) {
    DestroyWindow(window_);
    DeleteObject(font_);
    throw;
  }
  // The children were created without positions; this first layout places them.
  Layout();
}

TPrintPreviewWindow::~TPrintPreviewWindow() {
  // Output is stopped while the window and printer still exist. The handler is needed because an
  // exception leaving a destructor would end the program.
  RunEventHandler([this] { logic_.StopOutput(); });
  if (window_) {
    if (owner_) EnableWindow(owner_, TRUE);
    DestroyWindow(window_);
  }
  DeleteObject(font_);
}

void TPrintPreviewWindow::CreateChildren() {
  for (std::size_t i = 0; i < kForm.Controls.size(); ++i) {
    const TPreviewControl& control = kForm.Controls[i];
    const int id = kFirstControlId + static_cast<int>(i);
    HWND child = nullptr;
    // The list is not sorted, so an entry's position equals its index in the choices; Command
    // passes that index to the logic, and ShowChoices selects by it.
    const auto box = [&](const std::vector<std::string>& choices) {
      HWND combo = CreateChild(window_, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, id, font_);
      for (const auto& choice : choices) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideOfUtf8(choice).c_str()));
      return combo;
    };
    switch (control.Kind) {
      case TPreviewControlKind::Button:
        child = CreateChild(window_, L"BUTTON", WideOfUtf8(control.Caption).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0, id, font_);
        break;
      case TPreviewControlKind::PageStatus:
        child = CreateChild(window_, L"STATIC", L"", SS_CENTER, 0, id, font_);
        break;
      case TPreviewControlKind::ZoomBox: child = box(TPrintPreviewLogic::ZoomChoices()); break;
      case TPreviewControlKind::EmulationBox: child = box(TPrintPreviewLogic::EmulationChoices()); break;
      case TPreviewControlKind::PaperBox: child = box(TPrintPreviewLogic::PaperChoices()); break;
    }
    controls_.push_back(child);
  }
  jobLine_ = CreateChild(window_, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, kJobLineId, font_);
  area_ = CreateChild(window_, kAreaClassName, L"", WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, kPageAreaId, font_);
  // The pointer is stored before the procedure is replaced, so AreaProc finds its preview from its
  // first message on. area_ must be set by then too, because HandleArea uses it.
  SetWindowLongPtrW(area_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(area_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TPrintPreviewWindow::AreaProc));
  notes_ = CreateChild(window_, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN, 0, kNotesId, font_);
}

// Finds only controls of the table; the job line, page area and notes are not among them. An
// unknown name gives null.
HWND TPrintPreviewWindow::Control(const char* name) const {
  for (std::size_t i = 0; i < kForm.Controls.size(); ++i)
    if (std::string_view(kForm.Controls[i].Name) == name) return controls_[i];
  return nullptr;
}

void TPrintPreviewWindow::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  for (std::size_t i = 0; i < kForm.Controls.size(); ++i) {
    const TPixelBox& place = kForm.Controls[i].Place;
    // A drop-down list's height includes its open list.
    const bool combo = kForm.Controls[i].Kind >= TPreviewControlKind::ZoomBox;
    // The test for a combo box relies on the box kinds standing together at the end of the
    // enumeration; a new kind added after them would also be given the open list's height.
    MoveWindow(controls_[i], place.Left, place.Top, place.Width, combo ? 200 : place.Height, TRUE);
  }
  const int top = kForm.ToolsHeight + kForm.JobLineHeight;
  MoveWindow(jobLine_, 8, kForm.ToolsHeight, std::max(0, static_cast<int>(client.right) - 16), kForm.JobLineHeight, TRUE);
  MoveWindow(area_, 0, top, client.right, std::max(0, static_cast<int>(client.bottom) - top - kForm.NotesHeight), TRUE);
  MoveWindow(notes_, 0, client.bottom - kForm.NotesHeight, client.right, kForm.NotesHeight, TRUE);
}

LRESULT CALLBACK TPrintPreviewWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* preview = reinterpret_cast<TPrintPreviewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!preview) return DefWindowProcW(window, message, wParam, lParam);
  return RunEventHandler([&] { return preview->Handle(message, wParam, lParam); });
}

LRESULT CALLBACK TPrintPreviewWindow::AreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* preview = reinterpret_cast<TPrintPreviewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Without an attached preview the message gets the default handling.
  if (!preview) return DefWindowProcW(window, message, wParam, lParam);
  return RunEventHandler([&] { return preview->HandleArea(message, wParam, lParam); });
}

LRESULT TPrintPreviewWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: Layout(); return 0;
    case WM_COMMAND: Command(LOWORD(wParam), HIWORD(wParam)); return 0;
    default: {
      // Closing and ticking are passed as callbacks to the shared window handling. An empty result
      // means it did not take the message, which then goes to the system's default.
      const TWindowBasics basics{window_, kTickTimer, [this] { Close(); }, [this] { logic_.Tick(); }};
      if (const auto handled = HandleWindowBasics(basics, message, wParam, lParam)) return *handled;
      return DefWindowProcW(window_, message, wParam, lParam);
    }
  }
}

LRESULT TPrintPreviewWindow::HandleArea(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: PaintArea(); return 0;
    // Reports the background as erased. PaintArea covers the whole client area, so erasing first
    // would only cause flicker.
    case WM_ERASEBKGND: return 1;
    // The drawing depends on the area's width, so it is fetched again, while the scroll position
    // is kept as far as it still fits.
    case WM_SIZE: Refresh(false); return 0;
    case WM_VSCROLL: Scroll(SB_VERT, LOWORD(wParam), 0); return 0;
    case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(wParam), 0); return 0;
    case WM_MOUSEWHEEL:
      // One notch away from the user is a delta of 120 and moves up 40 pixels; a finer wheel's
      // delta of 60 moves 20.
      Scroll(SB_VERT, SB_THUMBPOSITION, scrollY_ - GET_WHEEL_DELTA_WPARAM(wParam) * kScrollLine / WHEEL_DELTA);
      return 0;
    default: return DefWindowProcW(area_, message, wParam, lParam);
  }
}

// Moves a scroll bar as asked, or to amount for SB_THUMBPOSITION.
void TPrintPreviewWindow::Scroll(int bar, int request, int amount) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(area_, bar, &info);
  int position = info.nPos;
  switch (request) {
    case SB_LINEUP: position -= kScrollLine; break;
    case SB_LINEDOWN: position += kScrollLine; break;
    case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
    // The track position is read from the scroll bar because the message itself carries only 16
    // bits of it.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = request == SB_THUMBTRACK ? info.nTrackPos : amount; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = info.nMax; break;
    // Other requests, such as the end of a scroll, change nothing.
    default: return;
  }
  // nMax is the last pixel, not the count. For a drawing 1000 high and a page of 600 the limit is
  // 999 - 600 + 1 = 400, which shows pixels 400 to 999. A drawing smaller than the page stays at
  // 0.
  position = std::clamp(position, 0, std::max(0, info.nMax - static_cast<int>(info.nPage) + 1));
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(area_, bar, &info, TRUE);
  (bar == SB_VERT ? scrollY_ : scrollX_) = position;
  InvalidateRect(area_, nullptr, FALSE);
}

// Fetches the drawing and its extent for the current width, then fits the scroll positions and
// bars to them. Call it whenever the page or the area's size changes, because PaintArea paints
// only what is stored here.
void TPrintPreviewWindow::Refresh(bool toTop) {
  RECT client{};
  GetClientRect(area_, &client);
  areaWidth_ = client.right;
  drawing_ = logic_.Drawing(areaWidth_);
  extent_ = logic_.DrawingExtent(areaWidth_);
  if (toTop) scrollX_ = scrollY_ = 0;
  const auto setBar = [&](int bar, int size, int page, int& position) {
    // The same limit as in Scroll: a position that was valid for a larger drawing is pulled back
    // so that no empty space shows past the end.
    position = std::clamp(position, 0, std::max(0, size - page));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMax = std::max(0, size - 1);
    info.nPage = static_cast<UINT>(std::max(page, 0));
    info.nPos = position;
    // Changing the range can show or hide the bar, which resizes the client area and may bring
    // another WM_SIZE and refresh.
    SetScrollInfo(area_, bar, &info, TRUE);
  };
  setBar(SB_VERT, extent_.Height, client.bottom, scrollY_);
  setBar(SB_HORZ, extent_.Width, client.right, scrollX_);
  InvalidateRect(area_, nullptr, FALSE);
}

// Drawn into a bitmap first, so that the page does not flicker.
void TPrintPreviewWindow::PaintArea() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(area_, &paint);
  RECT client{};
  GetClientRect(area_, &client);
  HDC memory = CreateCompatibleDC(dc);
  // The bitmap is made from the window's context, because a new memory context holds a monochrome
  // one and would give no colours. The minimum of 1 covers an empty client area.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1, static_cast<int>(client.right)), std::max(1, static_cast<int>(client.bottom)));
  HGDIOBJ old = SelectObject(memory, bitmap);
  HBRUSH background = CreateSolidBrush(RGB((kForm.Background >> 16) & 0xFF, (kForm.Background >> 8) & 0xFF,
                                           kForm.Background & 0xFF));
  FillRect(memory, &client, background);
  DeleteObject(background);
  if (drawing_.Page) {
    // Moves the drawing under the view: at scrollY_ 400, its row 400 lands on row 0. The origin is
    // reset afterwards because BitBlt's source coordinates are subject to it as well.
    SetViewportOrgEx(memory, -scrollX_, -scrollY_, nullptr);
    PaintDrawing(memory, drawing_, true);
    SetViewportOrgEx(memory, 0, 0, nullptr);
  }
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  // The bitmap has to be deselected before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(area_, &paint);
}

// Reverses the numbering of CreateChildren. Identifiers outside the table, such as IDOK from
// keyboard handling, are ignored if they fall outside its range.
void TPrintPreviewWindow::Command(int id, int notification) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(kForm.Controls.size())) return;
  const TPreviewControl& control = kForm.Controls[static_cast<std::size_t>(index)];
  if (control.Kind == TPreviewControlKind::Button) {
    if (notification == BN_CLICKED && control.Click) (logic_.*control.Click)();
    return;
  }
  // The system sends this only when the user picks an entry, not for CB_SETCURSEL, so ShowChoices
  // does not come back here as a new choice.
  if (notification != CBN_SELCHANGE) return;
  const int choice = static_cast<int>(SendMessageW(controls_[static_cast<std::size_t>(index)], CB_GETCURSEL, 0, 0));
  if (control.Kind == TPreviewControlKind::ZoomBox) logic_.SetZoom(choice);
  if (control.Kind == TPreviewControlKind::EmulationBox) logic_.SetEmulation(choice);
  if (control.Kind == TPreviewControlKind::PaperBox) logic_.SetPaper(choice);
}

// Returns true when the key has been used up, so that the modal loop does not process it further.
// The focus is often on a child, so messages for children count too.
bool TPrintPreviewWindow::ShortcutKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
  if (message.wParam == VK_ESCAPE) {
    // Stops printing or saving first; closes the window when neither runs.
    if (!logic_.StopOutput()) Close();
    return true;
  }
  const std::optional<TPreviewKey> key = PreviewKeyOf(message.wParam);
  // GetKeyState is negative while the key is down. Keys without a shortcut give no command and go
  // on to the dialog handling.
  const auto command = key ? PreviewShortcut(*key, GetKeyState(VK_CONTROL) < 0) : std::nullopt;
  // The optional holds a pointer to a method of the logic; of the two stars below, one unwraps the
  // optional and the other belongs to the member call.
  if (!command) return false;
  (logic_.**command)();
  return true;
}

void TPrintPreviewWindow::Close() {
  logic_.StopOutput();
  // The owner is enabled before this window goes; otherwise the system could not activate it and
  // might bring another program's window forward.
  if (owner_) EnableWindow(owner_, TRUE);
  DestroyWindow(window_);
}

void TPrintPreviewWindow::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void TPrintPreviewWindow::ShowModal() {
  RunModalLoop(owner_, window_, [this] { Show(); }, [this](MSG& message) {
    // Shortcuts come first, since IsDialogMessageW would otherwise take keys such as Escape for
    // itself. The handler keeps a failing command from breaking out of the modal loop.
    return RunEventHandler([&] { return ShortcutKey(message); }) || IsDialogMessageW(window_, &message);
  });
}

void TPrintPreviewWindow::ShowCaption(const std::string& caption) { SetWindowTextW(window_, WideOfUtf8(caption).c_str()); }
void TPrintPreviewWindow::ShowJobLine(const std::string& text) { SetWindowTextW(jobLine_, WideOfUtf8(text).c_str()); }
void TPrintPreviewWindow::ShowPageStatus(const std::string& text) {
  SetWindowTextW(Control("PageStatus"), WideOfUtf8(text).c_str());
}
void TPrintPreviewWindow::ShowNotes(const std::string& text) { SetWindowTextW(notes_, WideOfUtf8(text).c_str()); }

void TPrintPreviewWindow::ShowLook(const TPreviewLook& look) {
  // Only controls whose description names a member of the look are switched; the others keep their
  // state.
  for (std::size_t i = 0; i < kForm.Controls.size(); ++i)
    if (kForm.Controls[i].EnabledWhen) EnableWindow(controls_[i], look.*kForm.Controls[i].EnabledWhen);
}

void TPrintPreviewWindow::ShowChoices(int zoom, int emulation, int paper) {
  SendMessageW(Control("Zoom"), CB_SETCURSEL, static_cast<WPARAM>(zoom), 0);
  SendMessageW(Control("Emulation"), CB_SETCURSEL, static_cast<WPARAM>(emulation), 0);
  SendMessageW(Control("Paper"), CB_SETCURSEL, static_cast<WPARAM>(paper), 0);
}

void TPrintPreviewWindow::PageChanged(bool toTop) { Refresh(toTop); }

// While on, the logic gets a tick about every 100 milliseconds through Handle. Turning it on again
// only restarts the same timer.
void TPrintPreviewWindow::SetTicking(bool on) {
  if (on)
    SetTimer(window_, kTickTimer, 100, nullptr);
  else
    KillTimer(window_, kTickTimer);
}

std::string TPrintPreviewWindow::AskPdfFileName(const std::string& suggested) {
  constexpr std::size_t kLongestPath = 32768;
  std::wstring file = WideAnsiText(suggested);
  // The dialog writes the chosen path into this buffer, so it gets room for a long path, and at
  // least the suggestion plus its terminator.
  file.resize(std::max<std::size_t>(file.size() + 1, kLongestPath), L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = L"Save as PDF";
  // The filter is a list of label and pattern pairs ended by two nulls; the second is the
  // literal's own terminator.
  dialog.lpstrFilter = L"PDF files\0*.pdf\0All files\0*.*\0";
  dialog.lpstrDefExt = L"pdf";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) {
    // Code 0 means the user cancelled, which gives an empty name; other codes are real failures
    // and are thrown.
    const DWORD failure = CommDlgExtendedError();
    if (failure != 0) throw std::runtime_error("Save as PDF: the dialog failed with code " + std::to_string(failure));
    return {};
  }
  // Drops the unused rest of the buffer from the first null on.
  file.resize(file.find(L'\0'));
  return AnsiTextOf(file);
}

// Asks for a printer and prepares the job; a cancelled dialog gives no range and leaves both
// printer_ and printJob_ untouched. The document itself opens with the first PrintPage.
std::optional<TPageRange> TPrintPreviewWindow::BeginPrint(const std::string& title) {
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.Flags = PD_RETURNDC | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
  dialog.nFromPage = 1;
  dialog.nToPage = 1;
  dialog.nMinPage = 1;
  // The dialog's page fields are 16 bits wide, so this is the largest page that can be entered;
  // the real page count is not checked here.
  dialog.nMaxPage = 0xFFFF;
  const BOOL chosen = PrintDlgW(&dialog);
  // The dialog allocates these blocks for its caller, so they are freed on every outcome. The
  // device context does not depend on them.
  if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  if (!chosen) {
    const DWORD failure = CommDlgExtendedError();
    if (failure != 0) throw std::runtime_error("Print: the dialog failed with code " + std::to_string(failure));
    return std::nullopt;
  }
  // From here the context belongs to this window until EndPrint deletes it; the job only uses it.
  printer_ = dialog.hDC;
  printJob_ = std::make_unique<TPrintJob>(printer_, WideOfUtf8(title));
  // Without a chosen range the default TPageRange is returned; entering 3 to 5 gives {3, 5}.
  if ((dialog.Flags & PD_PAGENUMS) == 0) return TPageRange{};
  return TPageRange{dialog.nFromPage, dialog.nToPage};
}

// Needs a job, so call it only between a BeginPrint that returned a range and EndPrint.
void TPrintPreviewWindow::PrintPage(const render::Page& page) { printJob_->Print(page); }

void TPrintPreviewWindow::EndPrint(bool complete) {
  // Both members are emptied first, so a second call finds nothing to do, even when ending the job
  // fails.
  std::unique_ptr<TPrintJob> job = std::move(printJob_);
  const HDC printer = std::exchange(printer_, nullptr);
  std::exception_ptr failure;
  try {
    if (job && complete) job->End();
  } catch (...) {
    // The failure is held back until the job and the printer's context have been released, then
    // thrown on.
    failure = std::current_exception();
  }
  job.reset();  // before its printer; cancels the job unless it ended
  if (printer) DeleteDC(printer);
  if (failure) std::rethrow_exception(failure);
}

// Open runs before the window is shown, so it appears with its contents set. ShowModal returns
// when the preview has been closed, and the local object then cleans up.
void ShowPrintPreview(HWND owner, const TPreviewSubject& subject, const std::string& settingsFile) {
  TPrintPreviewWindow window(owner, subject, settingsFile);
  window.Logic().Open();
  window.ShowModal();
}

}  // namespace orvel
