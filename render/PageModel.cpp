/*
 * Gathers a page's text, bitmaps and rectangles in the order they arrive, cutting them to the page
 * and its limits before they are stored. Text joins the run at the end of the list when it
 * continues it; anything else adds an item. Running totals enforce the limits until Take hands the
 * page over and starts them again. The size must be set before items are added, since Resize does
 * not cut what is already stored.
 */
#include "render/PageModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvel::render {

// Leaves out text, x and endX, which differ within a style. A new style field must be compared
// here too, or AddCharacter would merge characters that differ in it.
bool TextRun::SameStyle(const TextRun& other) const {
  return y == other.y && family == other.family && pitch == other.pitch &&
         heightPoints == other.heightPoints && bold == other.bold && italic == other.italic &&
         underline == other.underline && doubleWidth == other.doubleWidth &&
         doubleHeight == other.doubleHeight && script == other.script && color == other.color;
}

// The caller keeps column and row inside the image. Column 10 is bit 5 of the row's second byte.
bool Bitmap::Pixel(int32_t column, int32_t row) const {
  const uint8_t byte = bits[static_cast<size_t>(row) * Stride() + static_cast<size_t>(column) / 8];
  return (byte >> (7 - column % 8)) & 1;
}

int32_t ToUnits(int64_t steps, int64_t perInch) {
  if (perInch <= 0) return 0;
  // Floating point keeps a large count from overflowing in the product. One step at 300 per inch
  // gives 36 units; one at 2880 gives 3.75, rounded to 4.
  const long double units = static_cast<long double>(steps) * kUnitsPerInch / perInch;
  // Half the range, so that two converted distances can be added without overflow.
  const long double limit = std::numeric_limits<int32_t>::max() / 2;
  return static_cast<int32_t>(std::llround(std::clamp(units, -limit, limit)));
}

int32_t ToUnits(double steps, double perInch) {
  // Written as a negated test so that a NaN resolution also gives 0.
  if (!(perInch > 0) || !std::isfinite(steps)) return 0;
  const double limit = std::numeric_limits<int32_t>::max() / 2;
  return static_cast<int32_t>(std::lround(std::clamp(steps * kUnitsPerInch / perInch, -limit, limit)));
}

PageBuilder::PageBuilder(int32_t width, int32_t height) { Resize(width, height); }

void PageBuilder::Resize(int32_t width, int32_t height) {
  if (width > kMaxPageUnits || height > kMaxPageUnits) Note("a page larger than 100 inches was cut to 100 inches");
  // A side below 1/10 inch (1080 units) is raised to that, so the page always has an area.
  page_.width = std::clamp(width, kUnitsPerInch / 10, kMaxPageUnits);
  page_.height = std::clamp(height, kUnitsPerInch / 10, kMaxPageUnits);
}

void PageBuilder::Note(const std::string& note) {
  if (std::find(page_.notes.begin(), page_.notes.end(), note) == page_.notes.end()) page_.notes.push_back(note);
}

void PageBuilder::AddCharacter(const TextRun& style, char32_t character, int32_t x, int32_t advance) {
  // Only the starting point is tested; a character that begins inside may reach past the right
  // edge.
  if (x < 0 || x >= page_.width || style.y < 0 || style.y >= page_.height) {
    Note("text beyond the page was cut");
    return;
  }
  if (++characters_ > kMaxPageCharacters) {
    Note("text beyond the page's limit of characters was cut");
    return;
  }
  TextRun* run = page_.items.empty() ? nullptr : std::get_if<TextRun>(&page_.items.back());
  // A gap also ends a run: with an advance of 1080, characters at 0 and 1080 share one, and the
  // next at 3240 starts another.
  if (run == nullptr || !run->SameStyle(style) || run->endX != x) {
    TextRun fresh = style;
    fresh.text.clear();
    fresh.x.clear();
    page_.items.emplace_back(std::move(fresh));
    // Fetched again because adding an item can move the list's storage.
    run = std::get_if<TextRun>(&page_.items.back());
  }
  run->text.push_back(character);
  run->x.push_back(x);
  run->endX = x + advance;
}

void PageBuilder::AddBitmap(Bitmap bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  bitmap = Clip(std::move(bitmap));
  // Clipping can leave nothing of a bitmap that lay wholly outside.
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  const auto bytes = static_cast<int64_t>(bitmap.bits.size());
  // A refused bitmap is dropped whole and not counted, so a smaller one may still fit later.
  if (bitmapBytes_ + bytes > kMaxPageBitmapBytes) {
    Note("bitmaps beyond the page's limit of memory were cut");
    return;
  }
  bitmapBytes_ += bytes;
  page_.items.emplace_back(std::move(bitmap));
}

void PageBuilder::AddFill(Fill fill) {
  // The sums are made in 64 bits, as x + width may exceed 32.
  const int64_t right = std::min<int64_t>(int64_t{fill.x} + fill.width, page_.width);
  const int64_t bottom = std::min<int64_t>(int64_t{fill.y} + fill.height, page_.height);
  const int32_t left = std::max(fill.x, 0);
  const int32_t top = std::max(fill.y, 0);
  if (right <= left || bottom <= top) return;
  if (left != fill.x || top != fill.y || right != int64_t{fill.x} + fill.width ||
      bottom != int64_t{fill.y} + fill.height) {
    Note("a rectangle beyond the page was cut");
  }
  // Rectangles share one count with characters.
  if (++characters_ > kMaxPageCharacters) {
    Note("rectangles beyond the page's limit were cut");
    return;
  }
  page_.items.emplace_back(Fill{left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top), fill.color});
}

namespace {

// Pixels of 1/dpi inch from `origin` that lie before `limit`, at most `count`.
int32_t PixelsBefore(int32_t origin, int32_t limit, int dpi, int32_t count) {
  if (origin >= limit) return 0;
  // Rounds up to count a pixel that starts before the limit and crosses it: 100 units at 300 dpi
  // hold pixels starting at 0, 36 and 72, so 3.
  const int64_t inside = (static_cast<int64_t>(limit - origin) * dpi + kUnitsPerInch - 1) / kUnitsPerInch;
  return static_cast<int32_t>(std::min<int64_t>(inside, count));
}

}  // namespace

Bitmap PageBuilder::Clip(Bitmap bitmap) {
  // A pixel crossing the left or top edge is skipped, while one crossing the right or bottom edge
  // is kept. From x = -50 at 300 dpi two columns go, and the image starts at 22.
  const int32_t skipColumns = bitmap.x < 0 ? PixelsBefore(bitmap.x, 0, bitmap.dpiX, bitmap.width) : 0;
  const int32_t skipRows = bitmap.y < 0 ? PixelsBefore(bitmap.y, 0, bitmap.dpiY, bitmap.height) : 0;
  const int32_t columns = PixelsBefore(bitmap.x, page_.width, bitmap.dpiX, bitmap.width);
  const int32_t rows = PixelsBefore(bitmap.y, page_.height, bitmap.dpiY, bitmap.height);
  if (skipColumns == 0 && skipRows == 0 && columns == bitmap.width && rows == bitmap.height) return bitmap;
  Note("a raster beyond the page was cut");
  Bitmap clipped;
  clipped.dpiX = bitmap.dpiX;
  clipped.dpiY = bitmap.dpiY;
  clipped.color = bitmap.color;
  clipped.x = bitmap.x + ToUnits(int64_t{skipColumns}, bitmap.dpiX);
  clipped.y = bitmap.y + ToUnits(int64_t{skipRows}, bitmap.dpiY);
  clipped.width = std::max(0, columns - skipColumns);
  clipped.height = std::max(0, rows - skipRows);
  clipped.bits.assign(clipped.Stride() * static_cast<size_t>(clipped.height), 0);
  for (int32_t row = 0; row < clipped.height; ++row) {
    for (int32_t column = 0; column < clipped.width; ++column) {
      // Skipped columns need not be a multiple of 8, so bits are moved singly into the zeroed
      // rows.
      if (bitmap.Pixel(column + skipColumns, row + skipRows)) {
        clipped.bits[static_cast<size_t>(row) * clipped.Stride() + static_cast<size_t>(column) / 8] |=
            static_cast<uint8_t>(0x80u >> (column % 8));
      }
    }
  }
  return clipped;
}

Page PageBuilder::Take() {
  Page page = std::move(page_);
  // A moved-from page has no defined contents, so it is replaced; only the size carries over to
  // the next page.
  page_ = Page{};
  page_.width = page.width;
  page_.height = page.height;
  bitmapBytes_ = 0;
  characters_ = 0;
  return page;
}

}  // namespace orvel::render
