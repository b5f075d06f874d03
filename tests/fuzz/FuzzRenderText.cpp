// Renders any bytes as plain text to PDF: every page must come out within its
// bounds, whatever the job's counts and sizes say.
#include "render/PageRenderer.h"
#include "render/PdfWriter.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvel::render;
  ByteStream in(std::span<const uint8_t>(data, size));
  RenderOptions options;
  options.language = Language::Text;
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
