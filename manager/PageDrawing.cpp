#include "manager/PageDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvel {
namespace {

constexpr double kPointsPerInch = 72;
// The fixed family's glyphs are this much of the body wide.
constexpr double kFixedAdvance = 0.6;

class TDevice {
 public:
  TDevice(double dotsPerInchX, double dotsPerInchY, int left, int top)
      : perUnitX_(dotsPerInchX / render::kUnitsPerInch),
        perUnitY_(dotsPerInchY / render::kUnitsPerInch),
        dotsPerInchX_(dotsPerInchX),
        dotsPerInchY_(dotsPerInchY),
        left_(left),
        top_(top) {}

  int X(double units) const { return left_ + static_cast<int>(std::lround(units * perUnitX_)); }
  int Y(double units) const { return top_ + static_cast<int>(std::lround(units * perUnitY_)); }
  // A box from its page units' corners, at least a pixel each way so that
  // a hairline rule shows.
  TDeviceBox Box(double x, double y, double width, double height) const {
    const int left = X(x);
    const int top = Y(y);
    return {left, top, std::max(1, X(x + width) - left), std::max(1, Y(y + height) - top)};
  }

  TDrawnItem Draw(const render::Fill& fill) const { return TDrawnFill{Box(fill.x, fill.y, fill.width, fill.height), fill.color}; }

  TDrawnItem Draw(const render::Bitmap& bitmap) const {
    return TDrawnBitmap{{X(bitmap.x), Y(bitmap.y), Span(bitmap.width, bitmap.dpiX, dotsPerInchX_),
                         Span(bitmap.height, bitmap.dpiY, dotsPerInchY_)},
                        &bitmap};
  }

  TDrawnItem Draw(const render::TextRun& run) const {
    TDrawnText text;
    text.Baseline = Y(run.y);
    text.Text = Utf16Of(run.text);
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      // A character beyond the basic plane takes two places, both its own.
      text.CharacterX.push_back(X(run.x[i]));
      if (run.text[i] > 0xFFFF) text.CharacterX.push_back(X(run.x[i]));
    }
    text.Family = run.family;
    const double height = run.heightPoints * (run.doubleHeight ? 2 : 1);
    text.PixelHeight = std::max(1, static_cast<int>(std::lround(height / kPointsPerInch * dotsPerInchY_)));
    text.WidthScale = WidthScale(run) / (run.doubleHeight ? 2 : 1);
    text.Bold = run.bold;
    text.Italic = run.italic;
    text.Color = run.color;
    if (run.underline) {
      const double points = render::kUnitsPerInch / kPointsPerInch;
      text.Underline = Box(run.x.front(), run.y + run.heightPoints * 0.09 * points, run.endX - run.x.front(),
                           run.heightPoints * 0.06 * points);
    }
    return text;
  }

 private:
  // Pixels a bitmap's count of its own dots covers: a whole multiple of
  // them where the resolutions divide.
  static int Span(int dots, int bitmapDpi, double deviceDpi) {
    const double ratio = deviceDpi / bitmapDpi;
    return std::max(1, static_cast<int>(std::lround(dots * ratio)));
  }

  // How much wider than the family's own the glyphs are drawn: a fixed
  // pitch's characters fill their cell (the last one's, as the PDF has
  // it), double width doubles them.
  static double WidthScale(const render::TextRun& run) {
    if (run.family != render::FontFamily::Fixed) return run.doubleWidth ? 2 : 1;
    const double advance = run.endX - run.x.back();
    const double natural = kFixedAdvance * run.heightPoints * render::kUnitsPerInch / kPointsPerInch;
    return natural > 0 && advance > 0 ? advance / natural : 1;
  }

  double perUnitX_;
  double perUnitY_;
  double dotsPerInchX_;
  double dotsPerInchY_;
  int left_;
  int top_;
};

}  // namespace

namespace {

// Where each of count target pixels begins among size source dots; the
// last entry is size. Every target pixel takes at least one dot.
std::vector<int> Starts(int size, int count) {
  std::vector<int> starts(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i)
    starts[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<std::int64_t>(i) * size / count);
  for (int i = 0; i < count; ++i) {
    auto& start = starts[static_cast<std::size_t>(i)];
    start = std::min(start, size - 1);
  }
  return starts;
}

}  // namespace

TCoverImage CoverOf(const render::Bitmap& bitmap, int width, int height) {
  TCoverImage image;
  if (width <= 0 || height <= 0 || bitmap.width <= 0 || bitmap.height <= 0) return image;
  image.Width = width;
  image.Height = height;
  image.Cover.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const std::vector<int> columns = Starts(bitmap.width, width);
  const std::vector<int> rows = Starts(bitmap.height, height);
  std::vector<int> counts(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    std::fill(counts.begin(), counts.end(), 0);
    const int top = rows[static_cast<std::size_t>(y)];
    const int bottom = std::max(top + 1, rows[static_cast<std::size_t>(y) + 1]);
    for (int row = top; row < bottom; ++row)
      for (int x = 0; x < width; ++x) {
        const int left = columns[static_cast<std::size_t>(x)];
        const int right = std::max(left + 1, columns[static_cast<std::size_t>(x) + 1]);
        for (int column = left; column < right; ++column) counts[static_cast<std::size_t>(x)] += bitmap.Pixel(column, row);
      }
    for (int x = 0; x < width; ++x) {
      const int left = columns[static_cast<std::size_t>(x)];
      const int area = (std::max(left + 1, columns[static_cast<std::size_t>(x) + 1]) - left) * (bottom - top);
      image.Cover[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(counts[static_cast<std::size_t>(x)] * 255 / area);
    }
  }
  return image;
}

std::u16string Utf16Of(const std::u32string& text) {
  std::u16string utf16;
  utf16.reserve(text.size());
  for (const char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      utf16 += u'\uFFFD';
    } else if (c > 0xFFFF) {
      utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      utf16 += static_cast<char16_t>(c);
    }
  }
  return utf16;
}

TPageDrawing DrawPage(std::shared_ptr<const render::Page> page, double dotsPerInchX, double dotsPerInchY, int left,
                      int top) {
  const TDevice device(dotsPerInchX, dotsPerInchY, left, top);
  TPageDrawing drawing;
  drawing.Sheet = {left, top, device.X(page->width) - left, device.Y(page->height) - top};
  drawing.Items.reserve(page->items.size());
  for (const render::PageItem& item : page->items) {
    // An empty run draws nothing (and has no first character to measure).
    if (const auto* run = std::get_if<render::TextRun>(&item); run && run->text.empty()) continue;
    drawing.Items.push_back(std::visit([&](const auto& thing) { return device.Draw(thing); }, item));
  }
  drawing.Page = std::move(page);
  return drawing;
}

}  // namespace orvel
