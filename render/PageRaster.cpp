/*
 * Paints the items of a Page, one after another, into a grey image that starts out white.
 * Rasterize sizes the image and visits the items in page order, and the overloads of Canvas::Draw
 * take bitmaps, fills and text. Positions come in page units, kUnitsPerInch to the inch, and are
 * turned into target pixels and clipped to the image as they are drawn. Fills and bitmap dots
 * overwrite what lies under them while glyphs can only darken it, so the order of the items shows
 * in the result.
 */
#include "render/PageRaster.h"

#include <algorithm>

namespace orvel::render {

namespace {

// The product is formed in 64 bits before the division, which cuts the fraction towards zero.
int32_t Scale(int64_t units, int dpi) { return static_cast<int32_t>(units * dpi / kUnitsPerInch); }

// The weights add up to 100, so white stays 255 and black 0; pure red gives 255 * 30 / 100 = 76.
uint8_t Grey(uint32_t color) {
  const uint32_t r = color >> 16 & 0xFF, g = color >> 8 & 0xFF, b = color & 0xFF;
  return static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
}

class Canvas {
 public:
  Canvas(GreyImage& image, int dpiX, int dpiY, GlyphCache* glyphs)
      : image_(image), dpiX_(dpiX), dpiY_(dpiY), glyphs_(glyphs) {}

  // Takes target pixels with right and bottom exclusive, and clips them to the image.
  void Box(int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t grey) {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, image_.width);
    bottom = std::min<int64_t>(bottom, image_.height);
    for (int64_t y = top; y < bottom; ++y) {
      uint8_t* row = image_.pixels.data() + y * image_.width;
      // A box right of the image has left beyond the clipped right; the max makes that an empty
      // range, as std::fill needs first not to lie after last.
      std::fill(row + left, row + std::max(left, right), grey);
    }
  }

  // From 75 to 300 dpi at x = 0, pixel 1 covers columns 4 to 7. From 300 to 100 dpi, pixels 0 to 2
  // share column 0, and a set dot among them blackens it. Clear bits leave the target as it was.
  void Draw(const Bitmap& bitmap) {
    // Pixel i of the bitmap starts at (x * dpi + i * unitsPerInch) / (unitsPerInch * dpi) target pixels.
    const auto edge = [](int64_t origin, int64_t i, int dpi, int target) {
      return (origin * dpi + i * kUnitsPerInch) * target / (int64_t{kUnitsPerInch} * dpi);
    };
    const uint8_t grey = Grey(bitmap.color);
    std::vector<std::pair<int64_t, int64_t>> columns(static_cast<size_t>(bitmap.width));
    for (int32_t i = 0; i < bitmap.width; ++i) {
      const int64_t from = edge(bitmap.x, i, bitmap.dpiX, dpiX_);
      columns[static_cast<size_t>(i)] = {from, std::max(from + 1, edge(bitmap.x, i + 1, bitmap.dpiX, dpiX_))};
    }
    for (int32_t j = 0; j < bitmap.height; ++j) {
      const int64_t top = std::max<int64_t>(edge(bitmap.y, j, bitmap.dpiY, dpiY_), 0);
      const int64_t bottom = std::min<int64_t>(std::max(top + 1, edge(bitmap.y, j + 1, bitmap.dpiY, dpiY_)), image_.height);
      const uint8_t* row = bitmap.bits.data() + static_cast<size_t>(j) * bitmap.Stride();
      for (int64_t y = top; y < bottom; ++y) {
        uint8_t* target = image_.pixels.data() + y * image_.width;
        for (int32_t i = 0; i < bitmap.width; ++i) {
          // A byte of eight clear dots is passed over at once: i = 8 becomes 15 here and the
          // loop's step makes it 16.
          if (row[i / 8] == 0) {
            i |= 7;
            continue;
          }
          if (!((row[i / 8] >> (7 - i % 8)) & 1)) continue;
          const auto& [left, right] = columns[static_cast<size_t>(i)];
          for (int64_t x = std::max<int64_t>(left, 0); x < std::min<int64_t>(right, image_.width); ++x) target[x] = grey;
        }
      }
    }
  }

  // The far edges are moved out by one unit less than a target pixel, so a part-covered pixel is
  // filled. With n units to a pixel, a rule 1 unit wide at 0 ends at Scale(n) = 1 and is not lost.
  void Draw(const Fill& fill) {
    Box(Scale(fill.x, dpiX_), Scale(fill.y, dpiY_), Scale(int64_t{fill.x} + fill.width + kUnitsPerInch / dpiX_ - 1, dpiX_),
        Scale(int64_t{fill.y} + fill.height + kUnitsPerInch / dpiY_ - 1, dpiY_), Grey(fill.color));
  }

  void Draw(const TextRun& run) {
    if (glyphs_) DrawGlyphs(run);
    else DrawBars(run);
  }

 private:
  // The run's letters at the size and width the PDF gives them: the fixed
  // family's em stretched to its pitch, double width and height doubled.
  void DrawGlyphs(const TextRun& run) {
    const double size = run.heightPoints;
    // The last character's advance is divided by 0.6 em, the fixed family's own advance. At 12
    // points 0.6 em is 0.1 inch, so a pitch of 10 gives 1.0. The run must hold at least one
    // character, as x.back() is read.
    const double scaleX = run.family == FontFamily::Fixed
                              ? (run.endX - run.x.back()) / (0.6 * size * kUnitsPerInch / 72)
                              : (run.doubleWidth ? 2.0 : 1.0);
    const double scaleY = run.doubleHeight ? 2.0 : 1.0;
    const platform::GlyphFace face{run.family == FontFamily::Fixed, run.bold, run.italic};
    GlyphStyle style{face, static_cast<int32_t>(size * scaleX * dpiX_ / 72 + 0.5),
                     static_cast<int32_t>(size * scaleY * dpiY_ / 72 + 0.5)};
    // An em that rounds to 0 pixels falls back to bars as well.
    if (style.emX < 1 || style.emY < 1 || style.emX > kMaxEmPixels || style.emY > kMaxEmPixels) return DrawBars(run);
    const uint8_t ink = Grey(run.color);
    const int64_t baseline = Scale(run.y, dpiY_);
    for (size_t i = 0; i < run.text.size(); ++i) {
      if (run.text[i] == U' ') continue;
      const GlyphImage& glyph = glyphs_->Glyph(run.text[i], style);
      Blend(glyph, Scale(run.x[i], dpiX_) + glyph.left, baseline - glyph.top, ink);
    }
    if (run.underline) {
      const int64_t top = Scale(run.y + static_cast<int64_t>(size * 0.09 * kUnitsPerInch / 72), dpiY_);
      // At 12 points the line is about 0.01 inch thick, under one pixel at 75 dpi, so it is raised
      // to 1.
      const int64_t thickness = std::max<int64_t>(1, Scale(static_cast<int64_t>(size * 0.06 * kUnitsPerInch / 72), dpiY_));
      Box(Scale(run.x.front(), dpiX_), top, Scale(run.endX, dpiX_), top + thickness, ink);
    }
  }

  // Darkens the pixels under the glyph by its coverage, towards ink.
  void Blend(const GlyphImage& glyph, int64_t left, int64_t top, uint8_t ink) {
    for (int32_t row = 0; row < glyph.height; ++row) {
      const int64_t y = top + row;
      if (y < 0 || y >= image_.height) continue;
      uint8_t* target = image_.pixels.data() + y * image_.width;
      const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(glyph.width);
      for (int32_t column = 0; column < glyph.width; ++column) {
        const int64_t x = left + column;
        if (x < 0 || x >= image_.width || coverage[column] == 0) continue;
        // Full coverage gives ink itself; coverage 128 with black ink gives 127. The min below
        // keeps the darker value where glyphs overlap.
        const int shade = 255 - coverage[column] * (255 - ink) / 255;
        target[x] = static_cast<uint8_t>(std::min<int>(target[x], shade));
      }
    }
  }

  // The bar stands on the baseline, two thirds of the body high, and leaves an eighth of the
  // advance free on both sides. Its grey comes from the weight, not from the run's colour.
  void DrawBars(const TextRun& run) {
    const int64_t body = static_cast<int64_t>(run.heightPoints * kUnitsPerInch / 72) * (run.doubleHeight ? 2 : 1);
    const int64_t top = run.y - body * 2 / 3;
    for (size_t i = 0; i < run.text.size(); ++i) {
      // A character ends where the next one starts, the last at endX.
      const int64_t right = i + 1 < run.x.size() ? run.x[i + 1] : run.endX;
      const int64_t gap = (right - run.x[i]) / 8;
      if (run.text[i] != U' ') {
        Box(Scale(run.x[i] + gap, dpiX_), Scale(top, dpiY_), Scale(right - gap, dpiX_), Scale(run.y, dpiY_), run.bold ? 96 : 160);
      }
      if (run.underline) {
        const int32_t line = Scale(run.y + kUnitsPerInch / 100, dpiY_);
        Box(Scale(run.x[i], dpiX_), line, Scale(right, dpiX_), line + 1, 0);
      }
    }
  }

  // Larger letters (a page-high character at a fine resolution) are drawn as bars.
  static constexpr int32_t kMaxEmPixels = 4096;
  GreyImage& image_;
  int dpiX_;
  int dpiY_;
  GlyphCache* glyphs_;
};

GreyImage Rasterize(const Page& page, int dpiX, int dpiY, GlyphCache* glyphs) {
  GreyImage image;
  image.width = Scale(page.width, dpiX);
  image.height = Scale(page.height, dpiY);
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 255);
  Canvas canvas(image, dpiX, dpiY, glyphs);
  for (const PageItem& item : page.items) std::visit([&](const auto& thing) { canvas.Draw(thing); }, item);
  return image;
}

}  // namespace

GreyImage RasterizePage(const Page& page, int dpiX, int dpiY) { return Rasterize(page, dpiX, dpiY, nullptr); }

GreyImage RasterizePage(const Page& page, int dpiX, int dpiY, GlyphCache& glyphs) {
  return Rasterize(page, dpiX, dpiY, &glyphs);
}

}  // namespace orvel::render
