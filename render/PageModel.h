#pragma once
// A printed page as the renderer sees it: its size, and in printing order the
// text runs and bitmaps a job put on it. Positions are in units of
// 1/10800 inch, a unit every printer's step divides (1/720 decipoints,
// 1/216 and 1/360 line feeds, 60 to 720 dpi dots).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orvel::render {

inline constexpr int32_t kUnitsPerInch = 10800;
// The largest page a job can ask for, each way; more is cut.
inline constexpr int32_t kMaxPageUnits = 100 * kUnitsPerInch;
// Finest bitmap resolution kept; a finer one is refused.
inline constexpr int kMaxBitmapDpi = 2880;
// Bits of bitmaps and characters one page may hold before the rest is cut.
inline constexpr int64_t kMaxPageBitmapBytes = 96ll << 20;
inline constexpr int64_t kMaxPageCharacters = 1 << 20;

enum class FontFamily : uint8_t { Fixed, Proportional };
enum class ScriptShift : uint8_t { None, Super, Sub };

// Characters of one style on one baseline; x[i] is where character i begins.
struct TextRun {
  int32_t y = 0;  // baseline
  FontFamily family = FontFamily::Fixed;
  double pitch = 10;       // characters per inch of the fixed family
  double heightPoints = 12;  // the font's height (body size) in points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool doubleWidth = false;
  bool doubleHeight = false;
  ScriptShift script = ScriptShift::None;
  uint32_t color = 0;  // 0xRRGGBB
  std::u32string text;
  std::vector<int32_t> x;
  int32_t endX = 0;  // where the next character would begin

  bool SameStyle(const TextRun& other) const;
};

// A 1-bit image: bit 7 of a row's first byte is its left pixel, rows are
// (width + 7) / 8 bytes, a set bit prints. A pixel covers 1/dpiX by
// 1/dpiY inch from (x, y), the top left corner.
struct Bitmap {
  int32_t x = 0;
  int32_t y = 0;
  int dpiX = 300;
  int dpiY = 300;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t color = 0;
  std::vector<uint8_t> bits;

  size_t Stride() const { return (static_cast<size_t>(width) + 7) / 8; }
  bool Pixel(int32_t column, int32_t row) const;
};

// A filled rectangle: a rule, or a shading in grey.
struct Fill {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t color = 0;
};

using PageItem = std::variant<TextRun, Bitmap, Fill>;

struct Page {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<PageItem> items;
  // What was left out of this page and why ("a raster beyond the page was cut").
  std::vector<std::string> notes;
};

// Collects one page, holding every item inside the page and the limits:
// a bitmap is clipped to the page, a character beyond it is dropped, and
// each kind of cut is noted once.
class PageBuilder {
 public:
  PageBuilder(int32_t width, int32_t height);

  void Resize(int32_t width, int32_t height);
  int32_t Width() const { return page_.width; }
  int32_t Height() const { return page_.height; }
  bool Empty() const { return page_.items.empty(); }

  // Appends a character to the current run when the style and baseline match.
  void AddCharacter(const TextRun& style, char32_t character, int32_t x, int32_t advance);
  void AddBitmap(Bitmap bitmap);
  void AddFill(Fill fill);
  void Note(const std::string& note);

  Page Take();

 private:
  Bitmap Clip(Bitmap bitmap);

  Page page_;
  int64_t bitmapBytes_ = 0;
  int64_t characters_ = 0;
};

// Converts a count of steps of 1/perInch inch to page units, saturating.
int32_t ToUnits(int64_t steps, int64_t perInch);
int32_t ToUnits(double steps, double perInch);

}  // namespace orvel::render
