#include "render/PageRaster.h"

#include <algorithm>

namespace orvel::render {

namespace {

int32_t Scale(int64_t units, int dpi) { return static_cast<int32_t>(units * dpi / kUnitsPerInch); }

uint8_t Grey(uint32_t color) {
  const uint32_t r = color >> 16 & 0xFF, g = color >> 8 & 0xFF, b = color & 0xFF;
  return static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
}

class Canvas {
 public:
  Canvas(GreyImage& image, int dpiX, int dpiY) : image_(image), dpiX_(dpiX), dpiY_(dpiY) {}

  void Box(int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t grey) {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, image_.width);
    bottom = std::min<int64_t>(bottom, image_.height);
    for (int64_t y = top; y < bottom; ++y) {
      uint8_t* row = image_.pixels.data() + y * image_.width;
      std::fill(row + left, row + std::max(left, right), grey);
    }
  }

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

  void Draw(const Fill& fill) {
    Box(Scale(fill.x, dpiX_), Scale(fill.y, dpiY_), Scale(int64_t{fill.x} + fill.width + kUnitsPerInch / dpiX_ - 1, dpiX_),
        Scale(int64_t{fill.y} + fill.height + kUnitsPerInch / dpiY_ - 1, dpiY_), Grey(fill.color));
  }

  void Draw(const TextRun& run) {
    const int64_t body = static_cast<int64_t>(run.heightPoints * kUnitsPerInch / 72) * (run.doubleHeight ? 2 : 1);
    const int64_t top = run.y - body * 2 / 3;
    for (size_t i = 0; i < run.text.size(); ++i) {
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

 private:
  GreyImage& image_;
  int dpiX_;
  int dpiY_;
};

}  // namespace

GreyImage RasterizePage(const Page& page, int dpiX, int dpiY) {
  GreyImage image;
  image.width = Scale(page.width, dpiX);
  image.height = Scale(page.height, dpiY);
  image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 255);
  Canvas canvas(image, dpiX, dpiY);
  for (const PageItem& item : page.items) std::visit([&](const auto& thing) { canvas.Draw(thing); }, item);
  return image;
}

}  // namespace orvel::render
