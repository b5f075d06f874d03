#include "manager/win32/WindowParts.h"

#include <stdexcept>
#include <string>

#include "common/OrvelServerLog.h"
#include "manager/win32/PixelFont.h"
#include "manager/win32/ProgramIcon.h"

namespace orvel {

void RegisterWindowClass(const wchar_t* name, const char* what, bool withBackground) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kProgramIcon));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = withBackground ? reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1) : nullptr;
  windowClass.lpszClassName = name;
  if (RegisterClassExW(&windowClass) != 0) return;
  const DWORD error = GetLastError();
  if (error != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error(std::string("Cannot register ") + what + ": " + SystemErrorText(static_cast<int>(error)));
}

HWND CreateTopWindow(const wchar_t* className, const wchar_t* caption, TBorder border, int width, int height,
                     HWND owner, void* self, WNDPROC proc, const char* what) {
  const auto [style, extendedStyle] = StylesOf(border);
  const SIZE frame = FrameSize(border, width, height);
  HWND window = CreateWindowExW(extendedStyle, className, caption, style | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                CW_USEDEFAULT, frame.cx, frame.cy, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window)
    throw std::runtime_error(std::string("Cannot create ") + what + ": " +
                             SystemErrorText(static_cast<int>(GetLastError())));
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  return window;
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id,
                 HFONT font, const TPixelBox& place) {
  HWND child = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, place.Left, place.Top,
                               place.Width, place.Height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (!child)
    throw std::runtime_error("Cannot create a window's controls: " + SystemErrorText(static_cast<int>(GetLastError())));
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

std::optional<LRESULT> HandleWindowBasics(const TWindowBasics& basics, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: basics.Close(); return 0;
    case WM_TIMER:
      if (wParam == basics.TickTimer) basics.Tick();
      return 0;
    case WM_NCDESTROY: {
      const HWND window = basics.Window;
      basics.Window = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default: return std::nullopt;
  }
}

void RunModalLoop(HWND owner, const HWND& window, const std::function<void()>& show,
                  const std::function<bool(MSG&)>& take) {
  if (owner) EnableWindow(owner, FALSE);
  show();
  MSG message;
  while (window) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: the window goes, and the loop above ours sees the quit too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    if (window && take(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (owner) EnableWindow(owner, TRUE);
}

}  // namespace orvel
