#pragma once
// Renders any bytes in one emulation to PDF: every page must come out within
// its bounds, whatever the job's counts and sizes say. The first pages are
// written too, so that the writer sees what the renderer makes of them.

#include <cstddef>
#include <cstdint>
#include <sstream>

#include "render/PageRenderer.h"
#include "render/PdfWriter.h"

namespace orvel::test {

inline int FuzzRender(const std::uint8_t* data, std::size_t size, render::Language language) {
  using namespace orvel::render;
  ByteStream in(std::span<const std::uint8_t>(data, size));
  RenderOptions options;
  options.language = language;
  PageRenderer renderer(in, options);
  std::ostringstream pdf;
  PdfWriter writer(pdf);
  int pages = 0;
  while (auto page = renderer.NextPage()) {
    if (page->width > kMaxPageUnits || page->height > kMaxPageUnits) __builtin_trap();
    if (++pages <= 4) writer.AddPage(*page);
  }
  writer.Finish();
  return 0;
}

}  // namespace orvel::test
