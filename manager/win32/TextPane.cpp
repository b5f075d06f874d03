#include "manager/win32/TextPane.h"

#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/OrvelServerLog.h"
#include "manager/FormDescriptions.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/PixelFont.h"

namespace orvel {
namespace {

constexpr wchar_t kClassName[] = L"OrvelTextPane";

const wchar_t* WideOf(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }

RECT RectOf(const TPixelRect& rect) { return RECT{rect.Left, rect.Top, rect.Right, rect.Bottom}; }

void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

[[noreturn]] void ThrowClipboardError(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SystemErrorText(static_cast<int>(GetLastError())));
}

void RegisterPaneClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) throw std::runtime_error("Cannot register the text pane: " + SystemErrorText(static_cast<int>(GetLastError())));
}

std::optional<TPaneKey> PaneKeyOf(WPARAM key) {
  switch (key) {
    case VK_UP: return TPaneKey::Up;
    case VK_DOWN: return TPaneKey::Down;
    case VK_PRIOR: return TPaneKey::PageUp;
    case VK_NEXT: return TPaneKey::PageDown;
    case VK_LEFT: return TPaneKey::Left;
    case VK_RIGHT: return TPaneKey::Right;
    case VK_HOME: return TPaneKey::Home;
    case VK_END: return TPaneKey::End;
    case 'A': return TPaneKey::A;
    case 'C': return TPaneKey::C;
    case VK_INSERT: return TPaneKey::Insert;
    case VK_ESCAPE: return TPaneKey::Escape;
    default: return std::nullopt;
  }
}

std::optional<TScrollAction> ScrollActionOf(WORD request) {
  switch (request) {
    case SB_LINEUP: return TScrollAction::LineBack;
    case SB_LINEDOWN: return TScrollAction::LineForward;
    case SB_PAGEUP: return TScrollAction::PageBack;
    case SB_PAGEDOWN: return TScrollAction::PageForward;
    case SB_TOP: return TScrollAction::ToStart;
    case SB_BOTTOM: return TScrollAction::ToEnd;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return TScrollAction::ToPosition;
    default: return std::nullopt;
  }
}

// Every character gets one cell, whatever font draws a symbol the
// fixed-pitch font lacks.
class TDcCanvas final : public ITextCanvas {
 public:
  TDcCanvas(HDC dc, int charWidth, HFONT pictureFont) : dc_(dc), charWidth_(charWidth), pictureFont_(pictureFont) {}

  void FillMark(const TPixelRect& rect, TRgb colour) override {
    FillColour(dc_, RectOf(rect), RGB(colour.Red, colour.Green, colour.Blue));
  }
  void DrawText(int left, int top, std::u16string_view text, bool selected, const TPixelRect& clip) override {
    if (advances_.size() < text.size()) advances_.resize(text.size(), charWidth_);
    const RECT clipRect = RectOf(clip);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ExtTextOutW(dc_, left, top, ETO_CLIPPED, &clipRect, WideOf(text), static_cast<UINT>(text.size()),
                advances_.data());
  }
  void DrawPageBreak(int y, int left, int right) override {
    HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    MoveToEx(dc_, left, y, nullptr);
    LineTo(dc_, right, y);
    SelectObject(dc_, oldPen);
    DeleteObject(pen);
  }
  void FillSelection(const TPixelRect& rect) override { FillColour(dc_, RectOf(rect), GetSysColor(COLOR_HIGHLIGHT)); }
  void DrawPictureLetter(int left, int top, char letter, bool selected, const TPixelRect& clip) override {
    const RECT clipRect = RectOf(clip);
    const wchar_t text = static_cast<wchar_t>(letter);
    HGDIOBJ oldFont = SelectObject(dc_, pictureFont_);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ExtTextOutW(dc_, left, top, ETO_CLIPPED, &clipRect, &text, 1, nullptr);
    SelectObject(dc_, oldFont);
  }

 private:
  HDC dc_;
  int charWidth_;
  HFONT pictureFont_;
  std::vector<INT> advances_;
};

// Drawn off screen first, so that scrolling does not flicker; the paint
// ends also when drawing fails.
class TBufferedPaint {
 public:
  explicit TBufferedPaint(HWND window) : window_(window) {
    target_ = BeginPaint(window_, &paint_);
    GetClientRect(window_, &client_);
    buffer_ = CreateCompatibleDC(target_);
    bitmap_ = CreateCompatibleBitmap(target_, std::max(1, static_cast<int>(client_.right)),
                                     std::max(1, static_cast<int>(client_.bottom)));
    oldBitmap_ = SelectObject(buffer_, bitmap_);
  }
  ~TBufferedPaint() {
    SelectObject(buffer_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(buffer_);
    EndPaint(window_, &paint_);
  }
  TBufferedPaint(const TBufferedPaint&) = delete;
  TBufferedPaint& operator=(const TBufferedPaint&) = delete;

  HDC Buffer() const { return buffer_; }
  const RECT& Client() const { return client_; }
  void Show() { BitBlt(target_, 0, 0, client_.right, client_.bottom, buffer_, 0, 0, SRCCOPY); }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC target_ = nullptr;
  RECT client_{};
  HDC buffer_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

}  // namespace

TTextPane::TTextPane(std::shared_ptr<const TTextDocument> document) : viewport_(*this, std::move(document), u"\r\n") {
  font_ = PixelFont(kViewerForm.ListFont);
  pictureFont_ = PixelFont(kViewerForm.PictureFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(dc, &metrics))
    viewport_.SetCell(static_cast<int>(metrics.tmAveCharWidth), static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

// A copy's worker may be writing into the clipboard's memory: it is
// stopped while the pane is whole. Its owner, which heard of the copy, may
// be gone.
TTextPane::~TTextPane() {
  copyStatus_ = nullptr;
  viewport_.StopCopy();
  DeleteObject(font_);
  DeleteObject(pictureFont_);
}

TTextPane& TTextPane::Create(HWND parent, int id, std::shared_ptr<const TTextDocument> document) {
  RegisterPaneClass();
  auto* pane = new TTextPane(std::move(document));
  HWND window = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                                0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    const DWORD error = GetLastError();
    delete pane;
    throw std::runtime_error("Cannot create the text pane: " + SystemErrorText(static_cast<int>(error)));
  }
  // From here the window owns the pane and deletes it on WM_NCDESTROY.
  pane->window_ = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TTextPane::WindowProc));
  pane->viewport_.DocumentReplaced();
  return *pane;
}

TTextPane* TTextPane::FromHandle(HWND window) {
  if (!window || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&TTextPane::WindowProc))
    return nullptr;
  return reinterpret_cast<TTextPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK TTextPane::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* pane = reinterpret_cast<TTextPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete pane;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return RunEventHandler([&] { return pane->Handle(message, wParam, lParam); });
}

LRESULT TTextPane::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: RunPaintHandler([this] { Paint(); }); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: viewport_.Resize(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const std::optional<TScrollAction> action = ScrollActionOf(LOWORD(wParam));
      if (!action) return 0;
      const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
      SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      if (*action == TScrollAction::ToPosition) GetScrollInfo(window_, bar, &info);
      if (bar == SB_VERT)
        viewport_.VerticalScroll(*action, info.nTrackPos);
      else
        viewport_.HorizontalScroll(*action, info.nTrackPos);
      return 0;
    }
    case WM_MOUSEWHEEL: viewport_.Wheel(GET_WHEEL_DELTA_WPARAM(wParam), 0); return 0;
    case WM_MOUSEHWHEEL: viewport_.Wheel(0, GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if (KeyDown(wParam)) return 0;
      break;
    case WM_COPY: viewport_.Copy(); return 0;
    case WM_TIMER:
      if (wParam == kCopyTimer) viewport_.Tick();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(window_, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
      SetFocus(window_);
      if (viewport_.MouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) SetCapture(window_);
      return 0;
    case WM_MOUSEMOVE: viewport_.MouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP:
      if (viewport_.Selecting()) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED: viewport_.MouseUp(); return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

bool TTextPane::KeyDown(WPARAM key) {
  const std::optional<TPaneKey> paneKey = PaneKeyOf(key);
  return paneKey && viewport_.Key(*paneKey, GetKeyState(VK_CONTROL) < 0);
}

void TTextPane::Paint() {
  TBufferedPaint paint(window_);
  HDC dc = paint.Buffer();
  HGDIOBJ oldFont = SelectObject(dc, font_);
  FillColour(dc, paint.Client(), GetSysColor(COLOR_WINDOW));
  TDcCanvas canvas(dc, viewport_.CharWidth(), pictureFont_);
  viewport_.Paint(canvas);
  SelectObject(dc, oldFont);
  paint.Show();
}

void TTextPane::Repaint() { InvalidateRect(window_, nullptr, FALSE); }

// A Win32 scroll bar counts its range to the last position a page can start
// at plus the page.
void TTextPane::ShowScrollBars(const TScrollBarState& vertical, const TScrollBarState& horizontal) {
  if (!window_) return;
  for (const auto& [bar, state] : {std::pair{SB_VERT, vertical}, std::pair{SB_HORZ, horizontal}}) {
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                    state.Maximum + state.Page - 1, static_cast<UINT>(state.Page), state.Position, 0};
    SetScrollInfo(window_, bar, &info, TRUE);
  }
}

std::span<char16_t> TTextPane::NewClipboardText(std::size_t length) {
  EndClipboardText(false);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (length + 1) * sizeof(char16_t));
  if (!memory) ThrowClipboardError("Cannot copy to the clipboard");
  auto* text = static_cast<char16_t*>(GlobalLock(memory));
  if (!text) {
    GlobalFree(memory);
    ThrowClipboardError("Cannot copy to the clipboard");
  }
  text[length] = u'\0';
  clipboardText_ = memory;
  return std::span(text, length);
}

void TTextPane::EndClipboardText(bool filled) {
  HGLOBAL memory = std::exchange(clipboardText_, nullptr);
  if (!memory) return;
  GlobalUnlock(memory);
  if (!filled) {
    GlobalFree(memory);
    return;
  }
  if (!OpenClipboard(window_)) {
    GlobalFree(memory);
    ThrowClipboardError("Cannot open the clipboard");
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, memory)) {
    const DWORD error = GetLastError();
    GlobalFree(memory);
    CloseClipboard();
    SetLastError(error);
    ThrowClipboardError("Cannot copy to the clipboard");
  }
  CloseClipboard();
}

void TTextPane::SetTicking(bool on) {
  if (!window_) return;
  if (on)
    SetTimer(window_, kCopyTimer, 100, nullptr);
  else
    KillTimer(window_, kCopyTimer);
}

void TTextPane::ShowCopyStatus(const std::string& text) {
  if (copyStatus_) copyStatus_(text);
}

}  // namespace orvel
