#pragma once
// Letters as pixels for page images: the coverage of each glyph a page
// draws, asked once per character and style from a font engine the caller
// supplies (the system's, which this library does not know) and kept.

#include "render/PageModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace orvel::render {

// A face of one of the two families at a size in pixels: the em's width
// and height (unequal for double width, condensed pitch and unequal
// resolutions).
struct GlyphStyle {
  FontFamily family = FontFamily::Fixed;
  bool bold = false;
  bool italic = false;
  int32_t emX = 0;
  int32_t emY = 0;

  auto Key() const { return std::tuple(family, bold, italic, emX, emY); }
};

// A glyph's coverage, 0 none to 255 full, rows top to bottom. Its top left
// pixel lies `left` pixels right of the pen and `top` pixels above the
// baseline. Empty for a blank or a character the font lacks.
struct GlyphImage {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
};

class GlyphCache {
 public:
  using Draw = std::function<GlyphImage(char32_t, const GlyphStyle&)>;
  explicit GlyphCache(Draw draw) : draw_(std::move(draw)) {}

  const GlyphImage& Glyph(char32_t character, const GlyphStyle& style);

 private:
  // A page of many sizes starts the cache again rather than grow without end.
  static constexpr size_t kMaxGlyphs = 4096;
  Draw draw_;
  std::map<std::tuple<char32_t, FontFamily, bool, bool, int32_t, int32_t>, GlyphImage> glyphs_;
};

}  // namespace orvel::render
