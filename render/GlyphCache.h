#pragma once
// Letters as pixels for page images: the coverage of each glyph a page
// draws, asked once per character and style from a font engine the caller
// supplies (the system's: this library takes only its types) and kept.

#include "platform/GlyphRaster.h"
#include "render/PageModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace orvel::render {

// A face at a size in pixels: the em's width and height (unequal for double
// width, condensed pitch and unequal resolutions). The face and the glyph's
// coverage are the font engine's own types.
struct GlyphStyle {
  platform::GlyphFace face;
  int32_t emX = 0;
  int32_t emY = 0;

  auto Key() const { return std::tuple(face.fixed, face.bold, face.italic, emX, emY); }
};

using GlyphImage = platform::GlyphCoverage;

class GlyphCache {
 public:
  using Draw = std::function<GlyphImage(char32_t, const GlyphStyle&)>;
  explicit GlyphCache(Draw draw) : draw_(std::move(draw)) {}

  const GlyphImage& Glyph(char32_t character, const GlyphStyle& style);

 private:
  // A page of many sizes starts the cache again rather than grow without end.
  static constexpr size_t kMaxGlyphs = 4096;
  Draw draw_;
  std::map<std::tuple<char32_t, bool, bool, bool, int32_t, int32_t>, GlyphImage> glyphs_;
};

}  // namespace orvel::render
