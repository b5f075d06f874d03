#pragma once
// What every window of the manager makes the same way: its window class and
// its child controls.

#include <windows.h>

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

}  // namespace orvel
