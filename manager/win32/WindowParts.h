#pragma once
// What every window of the manager makes the same way: its window class,
// its child controls, the messages every window handles alike, and the
// modal loop of a window shown over its owner.

#include <windows.h>

#include <functional>
#include <optional>

#include "manager/FormDescriptions.h"

namespace orvel {

// Registers a top-level window class with the program's icon and the
// dialogs' face colour; again for the same name is no error. A class without
// a background leaves all of its painting to its window. what names the
// window in the error ("the viewer window").
void RegisterWindowClass(const wchar_t* name, const char* what, bool withBackground = true);

// A top-level window of a registered class, sized for an inside as
// described and bordered as described; its messages go to proc, which finds
// self in the window's user data.
HWND CreateTopWindow(const wchar_t* className, const wchar_t* caption, TBorder border, int width, int height,
                     HWND owner, void* self, WNDPROC proc, const char* what);

// A visible child control in the font, at the place given (or nowhere until
// laid out).
HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, int id,
                 HFONT font, const TPixelBox& place = {});

// The messages a manager window handles alike: WM_CLOSE closes it, the
// WM_TIMER of its tick timer ticks, and WM_NCDESTROY forgets its handle
// (window becomes null) before the system ends it. None for another message.
struct TWindowBasics {
  HWND& Window;
  UINT_PTR TickTimer;
  std::function<void()> Close;
  std::function<void()> Tick;
};
std::optional<LRESULT> HandleWindowBasics(const TWindowBasics& basics, UINT message, WPARAM wParam, LPARAM lParam);

// Shows a window (show) with its owner (if any) disabled and dispatches
// messages until the window is gone, that is until window, which its
// WM_NCDESTROY sets to null, is null. take gets each message first and
// keeps those it returns true for. A quit message ends the loop and is
// posted again for the loop above.
void RunModalLoop(HWND owner, const HWND& window, const std::function<void()>& show,
                  const std::function<bool(MSG&)>& take);

}  // namespace orvel
