#pragma once
// The GDI font of a font description, and a window's styles for a border:
// the one place where the Win32 windows turn these parts of a description
// into the system's values.

#include <windows.h>

#include <utility>

#include "manager/FormDescriptions.h"

namespace orvel {

// By its character height in pixels; the caller deletes it.
HFONT PixelFont(const TFontDescription& font);

// The style and extended style: a dialog's border has no minimize or
// maximize box and cannot be resized.
std::pair<DWORD, DWORD> StylesOf(TBorder border);

// The window's size for an inside of the given size.
SIZE FrameSize(TBorder border, int clientWidth, int clientHeight);

}  // namespace orvel
