#pragma once
// Draws a page into grey pixels at a chosen resolution. Bitmaps are drawn
// pixel for pixel where the resolutions are equal and each of their pixels
// covers at least one pixel of the target, so that no dot is lost when a
// page is drawn coarser; rules and shadings are filled. Text is drawn in
// the glyphs a GlyphCache gives, sized and placed as in the PDF; without
// one, as a grey bar the size of each character's body.

#include "render/GlyphCache.h"
#include "render/PageModel.h"

#include <cstdint>
#include <vector>

namespace orvel::render {

struct GreyImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // 0 black to 255 white, rows top to bottom
};

GreyImage RasterizePage(const Page& page, int dpiX, int dpiY);
GreyImage RasterizePage(const Page& page, int dpiX, int dpiY, GlyphCache& glyphs);

}  // namespace orvel::render
