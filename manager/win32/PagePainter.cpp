/*
 * Paints a page drawing on a GDI device context and prints pages as one job. PaintDrawing whitens
 * the sheet, sets the text modes and paints the items in list order, so later items lie over
 * earlier ones. Bitmaps take one of two paths: shaded coverage for the screen, or the dots
 * themselves for a printer. TPrintJob opens its document with the first page and draws each page
 * through PaintDrawing; End has to be called for the job to complete, because the destructor
 * aborts one that is still open.
 */
#include "manager/win32/PagePainter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "common/OrvelServerLog.h"
#include "manager/PreviewFormDescription.h"

namespace orvel {
namespace {

// The input holds red in its high byte and COLORREF holds it in the low one: 0xFF8000 becomes
// RGB(255, 128, 0), which is 0x000080FF.
COLORREF ColorOf(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

RECT RectOf(const TDeviceBox& box) { return {box.Left, box.Top, box.Left + box.Width, box.Top + box.Height}; }

void Fill(HDC dc, const TDeviceBox& box, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  const RECT rect = RectOf(box);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The fonts of one painting, made once each.
class TFonts {
 public:
  // The context is kept for measuring in Make, so it must outlive this object.
  explicit TFonts(HDC dc) : dc_(dc) {}
  // A font must not be selected into a context when it is deleted; Paint puts the previous font
  // back after each text.
  ~TFonts() {
    for (auto& [key, font] : fonts_) DeleteObject(font);
  }
  TFonts(const TFonts&) = delete;
  TFonts& operator=(const TFonts&) = delete;

  HFONT Of(const TDrawnText& text) {
    // The scale is rounded to thousandths so that nearly equal values share one font: 0.8331 and
    // 0.8334 both give 833.
    const auto key = std::make_tuple(text.Family, text.PixelHeight, text.Bold, text.Italic,
                                     static_cast<int>(std::lround(text.WidthScale * 1000)));
    auto& font = fonts_[key];
    if (!font) font = Make(text);
    return font;
  }

 private:
  HFONT Create(const TDrawnText& text, int width) const {
    const bool fixed = text.Family == render::FontFamily::Fixed;
    const std::string face = fixed ? kPreviewForm.WindowsFixedFace : kPreviewForm.WindowsProportionalFace;
    // The negative height asks for the character height instead of the cell height, and a width of
    // 0 keeps the face's natural width. The name is widened byte by byte, which is right only for
    // ASCII names.
    return CreateFontW(-text.PixelHeight, width, 0, 0, text.Bold ? FW_BOLD : FW_NORMAL, text.Italic, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       (fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS),
                       std::wstring(face.begin(), face.end()).c_str());
  }
  // GDI widens a font by its average character's width: the face's own,
  // times the scale.
  HFONT Make(const TDrawnText& text) const {
    HFONT natural = Create(text, 0);
    if (std::abs(text.WidthScale - 1) < 0.001) return natural;
    HGDIOBJ old = SelectObject(dc_, natural);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    // The natural font must be deselected before it can be deleted.
    SelectObject(dc_, old);
    DeleteObject(natural);
    // An average width of 7 at scale 1.5 gives 10.5, rounded to 11. The minimum of 1 matters
    // because 0 would ask for the natural width again.
    return Create(text, std::max(1, static_cast<int>(std::lround(metrics.tmAveCharWidth * text.WidthScale))));
  }

  HDC dc_;
  std::map<std::tuple<render::FontFamily, int, bool, bool, int>, HFONT> fonts_;
};

void Paint(HDC dc, TFonts& fonts, const TDrawnText& text) {
  HGDIOBJ old = SelectObject(dc, fonts.Of(text));
  SetTextColor(dc, ColorOf(text.Color));
  // Each character is placed at its own position, so differences between GDI's widths and the
  // drawing's do not add up along the line.
  for (std::size_t i = 0; i < text.Text.size(); ++i) {
    // Both halves of a surrogate pair go out in one call at the first half's position; CharacterX
    // is indexed by UTF-16 unit, so the second half's entry is skipped.
    const bool pair = IS_HIGH_SURROGATE(text.Text[i]) && i + 1 < text.Text.size();
    TextOutW(dc, text.CharacterX[i], text.Baseline, reinterpret_cast<const wchar_t*>(text.Text.data() + i), pair ? 2 : 1);
    if (pair) ++i;
  }
  SelectObject(dc, old);
  if (text.Underline.Width > 0) Fill(dc, text.Underline, ColorOf(text.Color));
}

// A device-independent bitmap's header and colour table, top row first.
struct TDib {
  // The colour table must directly follow the header, because the struct is passed as a
  // BITMAPINFO.
  BITMAPINFOHEADER Header{};
  RGBQUAD Colors[2]{};
};

// The dots as they are, set ones in the colour; ANDed onto the page, so
// that the clear ones leave it as it is.
void PaintDots(HDC dc, const TDrawnBitmap& drawn) {
  const render::Bitmap& bitmap = *drawn.Bitmap;
  // DIB rows are padded to four bytes: a width of 100 gives 131 / 32 = 4 words, or 16 bytes. The
  // source rows have their own stride, so they are copied one at a time and the padding stays
  // zero.
  const std::size_t stride = (static_cast<std::size_t>(bitmap.width) + 31) / 32 * 4;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(bitmap.height));
  for (int row = 0; row < bitmap.height; ++row)
    std::copy_n(bitmap.bits.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * bitmap.Stride()),
                bitmap.Stride(), rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * stride));
  TDib dib;
  dib.Header.biSize = sizeof dib.Header;
  dib.Header.biWidth = bitmap.width;
  dib.Header.biHeight = -bitmap.height;
  dib.Header.biPlanes = 1;
  dib.Header.biBitCount = 1;
  dib.Header.biCompression = BI_RGB;
  // ANDing with white changes nothing, which makes the clear dots transparent. RGBQUAD starts with
  // blue, so the colour's low byte comes first in the next entry.
  dib.Colors[0] = {255, 255, 255, 0};
  dib.Colors[1] = {static_cast<BYTE>(bitmap.color & 0xFF), static_cast<BYTE>((bitmap.color >> 8) & 0xFF),
                   static_cast<BYTE>((bitmap.color >> 16) & 0xFF), 0};
  StretchDIBits(dc, drawn.Target.Left, drawn.Target.Top, drawn.Target.Width, drawn.Target.Height, 0, 0, bitmap.width,
                bitmap.height, rows.data(), reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCAND);
}

// The share of dots each pixel covers, as the colour over white, ANDed on.
void PaintCover(HDC dc, const TDrawnBitmap& drawn) {
  const TCoverImage cover = CoverOf(*drawn.Bitmap, drawn.Target.Width, drawn.Target.Height);
  if (cover.Width == 0) return;
  const std::uint32_t color = drawn.Bitmap->color;
  // Blue comes first here, matching the byte order of a 32-bit DIB pixel, so channel c is shifted
  // by 8 * c below.
  const int channel[3] = {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                          static_cast<int>((color >> 16) & 0xFF)};
  std::vector<std::uint32_t> pixels(cover.Cover.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int share = cover.Cover[i];
    std::uint32_t pixel = 0;
    // A share of 0 gives 255, which leaves the page alone, and 255 gives the full colour. For a
    // black channel, share 128 gives 255 - 128 = 127.
    for (int c = 0; c < 3; ++c)
      pixel |= static_cast<std::uint32_t>(255 - (255 - channel[c]) * share / 255) << (8 * c);
    pixels[i] = pixel;
  }
  TDib dib;
  dib.Header.biSize = sizeof dib.Header;
  dib.Header.biWidth = cover.Width;
  dib.Header.biHeight = -cover.Height;
  dib.Header.biPlanes = 1;
  dib.Header.biBitCount = 32;
  dib.Header.biCompression = BI_RGB;
  // Source and target sizes are equal, so the shades computed above reach the page without further
  // scaling.
  StretchDIBits(dc, drawn.Target.Left, drawn.Target.Top, cover.Width, cover.Height, 0, 0, cover.Width, cover.Height,
                pixels.data(), reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCAND);
}

// Always throws. It reads GetLastError, so call it straight after the GDI call that failed.
void Fail(const char* what) {
  throw std::runtime_error(std::string("Printing failed at ") + what + ": " +
                           SystemErrorText(static_cast<int>(GetLastError())));
}

}  // namespace

void PaintDrawing(HDC dc, const TPageDrawing& drawing, bool screen) {
  Fill(dc, drawing.Sheet, RGB(255, 255, 255));
  // The old mode and alignment are kept and put back at the end. Paint relies on the baseline
  // alignment set here, since it passes the baseline as the y position.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  TFonts fonts(dc);
  for (const TDrawnItem& item : drawing.Items) {
    if (const auto* fill = std::get_if<TDrawnFill>(&item))
      Fill(dc, fill->Box, ColorOf(fill->Color));
    else if (const auto* bitmap = std::get_if<TDrawnBitmap>(&item))
      screen ? PaintCover(dc, *bitmap) : PaintDots(dc, *bitmap);
    else
      Paint(dc, fonts, std::get<TDrawnText>(item));
  }
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, oldMode);
}

TPrintJob::TPrintJob(HDC printer, std::wstring title) : printer_(printer), title_(std::move(title)) {}

TPrintJob::~TPrintJob() {
  // A Print that fails after StartDoc leaves started_ set, so the unfinished document is cancelled
  // here.
  if (started_) AbortDoc(printer_);
}

void TPrintJob::Print(const render::Page& page) {
  if (!started_) {
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = title_.c_str();
    if (StartDocW(printer_, &document) <= 0) Fail("StartDoc");
    started_ = true;
  }
  const int dpiX = GetDeviceCaps(printer_, LOGPIXELSX);
  const int dpiY = GetDeviceCaps(printer_, LOGPIXELSY);
  // The printable area's origin lies this far into the paper.
  const int left = -GetDeviceCaps(printer_, PHYSICALOFFSETX);
  // With an offset of 100 dots the paper's corner lies at -100, so a point 100 dots into the paper
  // falls on device position 0.
  const int top = -GetDeviceCaps(printer_, PHYSICALOFFSETY);
  if (StartPage(printer_) <= 0) Fail("StartPage");
  PaintDrawing(printer_, DrawPage(std::make_shared<const render::Page>(page), dpiX, dpiY, left, top), false);
  if (EndPage(printer_) <= 0) Fail("EndPage");
  // Reached only when EndPage succeeded, so a failed page is not counted.
  ++printed_;
}

void TPrintJob::End() {
  if (!started_) return;
  // Cleared before EndDoc, so that a failure there is not followed by AbortDoc in the destructor.
  started_ = false;
  if (EndDoc(printer_) <= 0) Fail("EndDoc");
}

}  // namespace orvel
