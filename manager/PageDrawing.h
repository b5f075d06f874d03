#pragma once
// A rendered page as the toolkits draw it, on the screen at a zoom or on a
// printer at its resolution: every place and size in the device's pixels,
// text with the font to draw it in, bitmaps with the rectangle they cover,
// fills as rectangles. The toolkits only draw these.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "render/PageModel.h"

namespace orvel {

struct TDeviceBox {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TDeviceBox&) const = default;
};

// A run of characters, each drawn at its own place on one baseline in a
// font PixelHeight pixels high (its body), its glyphs WidthScale times as
// wide as the font draws them.
struct TDrawnText {
  int Baseline = 0;
  std::u16string Text;
  std::vector<int> CharacterX;  // where each character of Text begins
  render::FontFamily Family = render::FontFamily::Fixed;
  int PixelHeight = 0;
  double WidthScale = 1;
  bool Bold = false;
  bool Italic = false;
  std::uint32_t Color = 0;  // 0xRRGGBB
  // The underline's bar; empty when the run is not underlined.
  TDeviceBox Underline;
};

// A 1-bit bitmap of the page (its set bits print in Color) stretched over
// Target; where the device's resolution is a multiple of the bitmap's, each
// of its pixels covers a whole number of the device's.
struct TDrawnBitmap {
  TDeviceBox Target;
  const render::Bitmap* Bitmap = nullptr;
};

struct TDrawnFill {
  TDeviceBox Box;
  std::uint32_t Color = 0;
};

using TDrawnItem = std::variant<TDrawnText, TDrawnBitmap, TDrawnFill>;

struct TPageDrawing {
  // The sheet of paper, white, at its place on the device.
  TDeviceBox Sheet;
  std::vector<TDrawnItem> Items;
  // Holds the bitmaps the items point to.
  std::shared_ptr<const render::Page> Page;
};

// The page drawn at dotsPerInch each way with its top left corner at
// (left, top) of the device.
TPageDrawing DrawPage(std::shared_ptr<const render::Page> page, double dotsPerInchX, double dotsPerInchY, int left = 0,
                      int top = 0);

// A bitmap drawn at its target's size for the screen: each pixel's cover
// (0 to 255) is the share of the bitmap's set dots it covers, so that a
// page drawn smaller keeps its dots as grey rather than losing them.
struct TCoverImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Cover;  // rows top to bottom
};
TCoverImage CoverOf(const render::Bitmap& bitmap, int width, int height);

// The characters as UTF-16: those beyond the basic plane as their pairs.
std::u16string Utf16Of(const std::u32string& text);

}  // namespace orvel
