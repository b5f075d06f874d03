#pragma once
// The renderer's entry points for programs: a job's bytes to one PDF, or
// to page images, a page at a time.

#include "render/GlyphCache.h"
#include "render/PageRenderer.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orvel::render {

struct RenderSummary {
  Language language = Language::Unknown;
  int pages = 0;
  // What was not shown, for the job and per page ("page 3: a raster beyond the page was cut").
  std::vector<std::string> notes;
};

RenderSummary RenderToPdf(ByteStream& in, const RenderOptions& options, std::ostream& pdf);
// Calls `page` with each page's number (from 1) and its PNG at the resolution.
RenderSummary RenderToPng(ByteStream& in, const RenderOptions& options, int dpi,
                          const std::function<void(int, const std::string&)>& page);

// The most pixels of a page image: 256 MiB of grey, an A4 page at 1200 dpi
// with room to spare. A larger page fails the rendering with its number.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 28;
enum class ImageFormat : uint8_t { Png, Pbm };
// The same at a resolution of its own across and down, as PNG (grey) or PBM
// (1 bit); text in the glyphs given, or as bars without them.
RenderSummary RenderToImages(ByteStream& in, const RenderOptions& options, int dpiX, int dpiY, ImageFormat format,
                             const std::function<void(int, const std::string&)>& page, GlyphCache* glyphs = nullptr);

}  // namespace orvel::render
