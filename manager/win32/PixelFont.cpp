/*
 * Turns the fonts and borders of form descriptions into GDI fonts, window styles and outer window
 * sizes, with no state of its own.
 */
#include "manager/win32/PixelFont.h"

#include "manager/win32/WideText.h"

namespace orvel {

// A font that is not smoothed shows the text colour in its pixels itself.
HFONT PixelFont(const TFontDescription& font) {
  // The negative height selects by character height rather than cell height, and the zero width
  // keeps the face's own proportions.
  return CreateFontW(-font.PixelHeight, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     font.Charset == TCharset::EastEurope ? EASTEUROPE_CHARSET : DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, font.Smoothed ? DEFAULT_QUALITY : NONANTIALIASED_QUALITY,
                     font.FixedPitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS,
                     DisplayTextOf(font.Family).c_str());
}

std::pair<DWORD, DWORD> StylesOf(TBorder border) {
  if (border == TBorder::Dialog)
    return {WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT};
  return {WS_OVERLAPPEDWINDOW, WS_EX_CONTROLPARENT};
}

SIZE FrameSize(TBorder border, int clientWidth, int clientHeight) {
  const auto [style, extendedStyle] = StylesOf(border);
  // The rectangle grows outwards from the client area, so left and top turn negative and the size
  // must be taken as differences.
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace orvel
