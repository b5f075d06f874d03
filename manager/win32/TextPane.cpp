#include "manager/win32/TextPane.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/OrvelServerLog.h"
#include "manager/win32/ErrorBox.h"

namespace orvel {
namespace {

constexpr wchar_t kClassName[] = L"OrvelTextPane";
constexpr int kWheelLines = 3;

COLORREF MarkColor(TMarkKind kind) {
  switch (kind) {
    case TMarkKind::EscToken: return RGB(225, 225, 225);
    case TMarkKind::Job: return RGB(214, 232, 250);
    case TMarkKind::Match: return RGB(255, 240, 120);
    case TMarkKind::CurrentMatch: return RGB(255, 160, 40);
  }
  return RGB(255, 255, 255);
}

int ClampToInt(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

const wchar_t* WideOf(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.data()); }

void FillColor(HDC dc, const RECT& rect, COLORREF color) {
  SetBkColor(dc, color);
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

}  // namespace

TTextPane::TTextPane(std::shared_ptr<const TTextDocument> document) : document_(std::move(document)) {
  font_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(dc, &metrics)) {
    lineHeight_ = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    charWidth_ = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

TTextPane::~TTextPane() { DeleteObject(font_); }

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
  pane->UpdateScrollBars();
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
  LRESULT result = 0;
  RunEventHandler([&] { result = pane->Handle(message, wParam, lParam); });
  return result;
}

LRESULT TTextPane::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: ScrollTo(top_, leftColumn_); return 0;
    case WM_VSCROLL: VerticalScroll(LOWORD(wParam)); return 0;
    case WM_HSCROLL: HorizontalScroll(LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: {
      const int lines = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * kWheelLines;
      const std::size_t down = static_cast<std::size_t>(lines < 0 ? -lines : 0);
      const std::size_t up = static_cast<std::size_t>(lines > 0 ? lines : 0);
      ScrollTo(top_ + down - std::min(up, top_ + down), leftColumn_);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if (KeyDown(wParam)) return 0;
      break;
    case WM_COPY: CopyToClipboard(); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(window_, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
      SetFocus(window_);
      if (LineCount() == 0) return 0;
      SetCapture(window_);
      selecting_ = true;
      {
        const TPosition position = PositionAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        Select(position, position);
      }
      return 0;
    case WM_MOUSEMOVE: {
      if (!selecting_) return 0;
      // Dragging past the top or bottom edge scrolls on.
      const int y = GET_Y_LPARAM(lParam);
      RECT client;
      GetClientRect(window_, &client);
      if (y < 0 && top_ > 0) ScrollTo(top_ - 1, leftColumn_);
      if (y > client.bottom) ScrollTo(top_ + 1, leftColumn_);
      selection_.MoveCaret(PositionAt(GET_X_LPARAM(lParam), y));
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP:
      if (selecting_) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED: selecting_ = false; return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

bool TTextPane::KeyDown(WPARAM key) {
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const std::size_t page = std::max<std::size_t>(1, VisibleLines());
  switch (key) {
    case 'C':
    case VK_INSERT:
      if (!control) return false;
      CopyToClipboard();
      return true;
    case 'A':
      if (!control) return false;
      SelectAll();
      return true;
    case VK_UP: ScrollTo(top_ - std::min<std::size_t>(top_, 1), leftColumn_); return true;
    case VK_DOWN: ScrollTo(top_ + 1, leftColumn_); return true;
    case VK_PRIOR: ScrollTo(top_ - std::min(top_, page), leftColumn_); return true;
    case VK_NEXT: ScrollTo(top_ + page, leftColumn_); return true;
    case VK_LEFT: ScrollTo(top_, leftColumn_ - std::min<std::size_t>(leftColumn_, 1)); return true;
    case VK_RIGHT: ScrollTo(top_, leftColumn_ + 1); return true;
    case VK_HOME: control ? ScrollTo(0, leftColumn_) : ScrollTo(top_, 0); return true;
    case VK_END: control ? ScrollTo(MaxTop(), leftColumn_) : ScrollTo(top_, SIZE_MAX); return true;
    default: return false;
  }
}

void TTextPane::VerticalScroll(WORD request) {
  const std::size_t page = std::max<std::size_t>(1, VisibleLines());
  SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  switch (request) {
    case SB_LINEUP: ScrollTo(top_ - std::min<std::size_t>(top_, 1), leftColumn_); break;
    case SB_LINEDOWN: ScrollTo(top_ + 1, leftColumn_); break;
    case SB_PAGEUP: ScrollTo(top_ - std::min(top_, page), leftColumn_); break;
    case SB_PAGEDOWN: ScrollTo(top_ + page, leftColumn_); break;
    case SB_TOP: ScrollTo(0, leftColumn_); break;
    case SB_BOTTOM: ScrollTo(MaxTop(), leftColumn_); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      GetScrollInfo(window_, SB_VERT, &info);
      ScrollTo(static_cast<std::size_t>(std::max(0, info.nTrackPos)), leftColumn_);
      break;
    default: break;
  }
}

void TTextPane::HorizontalScroll(WORD request) {
  const std::size_t page = std::max<std::size_t>(1, VisibleColumns());
  SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  switch (request) {
    case SB_LINELEFT: ScrollTo(top_, leftColumn_ - std::min<std::size_t>(leftColumn_, 1)); break;
    case SB_LINERIGHT: ScrollTo(top_, leftColumn_ + 1); break;
    case SB_PAGELEFT: ScrollTo(top_, leftColumn_ - std::min(leftColumn_, page)); break;
    case SB_PAGERIGHT: ScrollTo(top_, leftColumn_ + page); break;
    case SB_LEFT: ScrollTo(top_, 0); break;
    case SB_RIGHT: ScrollTo(top_, SIZE_MAX); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      GetScrollInfo(window_, SB_HORZ, &info);
      ScrollTo(top_, static_cast<std::size_t>(std::max(0, info.nTrackPos)));
      break;
    default: break;
  }
}

std::size_t TTextPane::VisibleLines() const {
  RECT client{};
  GetClientRect(window_, &client);
  return static_cast<std::size_t>(std::max(1, static_cast<int>(client.bottom - kMargin) / lineHeight_));
}

std::size_t TTextPane::VisibleColumns() const {
  RECT client{};
  GetClientRect(window_, &client);
  return static_cast<std::size_t>(std::max(1, static_cast<int>(client.right - 2 * kMargin) / charWidth_));
}

std::size_t TTextPane::ContentColumns() const { return std::max(document_->Lines().LongestLine(), widestDrawn_); }

std::size_t TTextPane::MaxTop() const {
  const std::size_t visible = VisibleLines();
  return LineCount() > visible ? LineCount() - visible : 0;
}

void TTextPane::ScrollTo(std::size_t top, std::size_t leftColumn) {
  const std::size_t columns = ContentColumns();
  const std::size_t maxLeft = columns > VisibleColumns() ? columns - VisibleColumns() : 0;
  top_ = std::min(top, MaxTop());
  leftColumn_ = std::min(leftColumn, maxLeft);
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
}

void TTextPane::UpdateScrollBars() {
  SCROLLINFO vertical{sizeof vertical, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                      ClampToInt(LineCount() == 0 ? 0 : LineCount() - 1), static_cast<UINT>(ClampToInt(VisibleLines())),
                      ClampToInt(top_), 0};
  SetScrollInfo(window_, SB_VERT, &vertical, TRUE);
  const std::size_t columns = ContentColumns();
  SCROLLINFO horizontal{sizeof horizontal, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                        ClampToInt(columns == 0 ? 0 : columns - 1), static_cast<UINT>(ClampToInt(VisibleColumns())),
                        ClampToInt(leftColumn_), 0};
  SetScrollInfo(window_, SB_HORZ, &horizontal, TRUE);
}

void TTextPane::DocumentReplaced() {
  selection_.Clear();
  widestDrawn_ = 0;
  top_ = 0;
  leftColumn_ = 0;
  UpdateScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
}

void TTextPane::DocumentChanged() {
  widestDrawn_ = 0;
  ScrollTo(top_, leftColumn_);
}

void TTextPane::ShowPosition(std::size_t line, std::size_t column) {
  std::size_t left = leftColumn_;
  if (column < left || column + 4 > left + VisibleColumns()) left = column - std::min(column, VisibleColumns() / 3);
  ScrollTo(line > 2 ? line - 2 : 0, left);
}

std::u16string TTextPane::LineText(std::size_t index) const { return document_->DisplayLine(index).Text; }

void TTextPane::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  // Drawn off screen first, so that scrolling does not flicker.
  HDC buffer = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1, static_cast<int>(client.right)), std::max(1, static_cast<int>(client.bottom)));
  HGDIOBJ oldBitmap = SelectObject(buffer, bitmap);
  HGDIOBJ oldFont = SelectObject(buffer, font_);
  FillColor(buffer, client, GetSysColor(COLOR_WINDOW));

  const std::size_t widest = widestDrawn_;
  const std::size_t last = std::min(LineCount(), top_ + VisibleLines() + 1);
  int y = kMargin;
  for (std::size_t index = top_; index < last; ++index, y += lineHeight_) DrawLine(buffer, index, y, client.right);
  paintedTop_ = top_;
  paintedLines_ = last > top_ ? last - top_ : 0;

  BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
  SelectObject(buffer, oldFont);
  SelectObject(buffer, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(buffer);
  EndPaint(window_, &paint);
  if (widestDrawn_ > widest && widestDrawn_ > document_->Lines().LongestLine()) UpdateScrollBars();
}

// Marks under the text, then the text, then the selection over both.
void TTextPane::DrawLine(HDC dc, std::size_t index, int y, int width) {
  const std::size_t columns = static_cast<std::size_t>(width / charWidth_ + 2);
  // One column more than the screen holds tells a cut line from a short one.
  const TDisplayLine shown = document_->DisplayColumns(index, leftColumn_, columns + 1);
  widestDrawn_ = std::max(widestDrawn_, shown.EndColumn());
  const auto xOf = [&](std::size_t column) {
    return kMargin + (column >= leftColumn_ ? ClampToInt(column - leftColumn_) * charWidth_
                                            : -ClampToInt(leftColumn_ - column) * charWidth_);
  };
  for (const TMark& mark : shown.Marks) {
    const int right = mark.To > shown.EndColumn() ? width : xOf(mark.To);
    FillColor(dc, RECT{xOf(mark.From), y, right, y + lineHeight_}, MarkColor(mark.Kind));
  }
  const std::size_t first = shown.FirstColumn;
  const std::u16string text = shown.Text.substr(0, columns);
  // Every character gets one column, whatever font draws a symbol the
  // fixed-pitch font lacks.
  const std::vector<INT> advances(text.size(), charWidth_);
  const auto drawText = [&](UINT options, const RECT* clip) {
    ExtTextOutW(dc, xOf(first), y, options, clip, WideOf(text),
                static_cast<UINT>(text.size()), advances.data());
  };
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  drawText(0, nullptr);
  if (document_->Lines().PageBreakAfter(index)) {
    HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 0, y + lineHeight_ - 1, nullptr);
    LineTo(dc, width, y + lineHeight_ - 1);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  const auto [from, to] = selection_.Columns(index, shown.EndColumn());
  if (from >= to) return;
  const RECT selected{xOf(from), y, xOf(to), y + lineHeight_};
  FillColor(dc, selected, GetSysColor(COLOR_HIGHLIGHT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  drawText(ETO_CLIPPED, &selected);
}

void TTextPane::Select(TPosition from, TPosition to) {
  selection_.Select(from, to);
  InvalidateRect(window_, nullptr, FALSE);
}

void TTextPane::SelectAll() {
  selection_.SelectAll(*document_);
  InvalidateRect(window_, nullptr, FALSE);
}

std::u16string TTextPane::SelectedText() const { return selection_.Text(*document_, u"\r\n"); }

void TTextPane::CopyToClipboard() const {
  if (!selection_.Active()) return;
  const std::u16string text = SelectedText();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  if (!memory) ThrowClipboardError("Cannot copy to the clipboard");
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(char16_t));
  GlobalUnlock(memory);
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

TTextPane::TPosition TTextPane::PositionAt(int x, int y) const {
  const std::size_t row = static_cast<std::size_t>(std::max(0, y - kMargin) / lineHeight_);
  const std::size_t count = LineCount();
  const std::size_t line = std::min(top_ + row, count == 0 ? 0 : count - 1);
  const std::size_t column = leftColumn_ + static_cast<std::size_t>(std::max(0, x - kMargin + charWidth_ / 2) / charWidth_);
  return {line, count == 0 ? 0 : std::min(column, document_->DisplayColumns(line, column, 1).EndColumn())};
}

}  // namespace orvel
