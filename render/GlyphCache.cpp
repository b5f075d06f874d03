/*
 * Answers repeated requests from a map and draws on a miss; a returned reference lasts until a
 * later miss finds the map full and clears it.
 */
#include "render/GlyphCache.h"

#include <tuple>

namespace orvel::render {

const GlyphImage& GlyphCache::Glyph(char32_t character, const GlyphStyle& style) {
  const auto key = std::tuple_cat(std::tuple(character), style.Key());
  if (const auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  if (glyphs_.size() >= kMaxGlyphs) glyphs_.clear();
  return glyphs_.emplace(key, draw_(character, style)).first->second;
}

}  // namespace orvel::render
