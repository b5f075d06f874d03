/*
 * Drives a renderer over a job and hands each finished page to a PDF writer or an image encoder.
 * EachPage holds the shared loop and collects the summary; the public functions differ only in
 * what they do with a page.
 */
#include "render/RenderJob.h"

#include "render/PageRaster.h"
#include "render/PbmWriter.h"
#include "render/PdfWriter.h"
#include "render/PngWriter.h"

#include <stdexcept>

namespace orvel::render {

namespace {

RenderSummary EachPage(ByteStream& in, const RenderOptions& options, const std::function<void(const Page&)>& use) {
  PageRenderer renderer(in, options);
  RenderSummary summary;
  while (auto page = renderer.NextPage()) {
    ++summary.pages;
    for (const auto& note : page->notes) summary.notes.push_back("page " + std::to_string(summary.pages) + ": " + note);
    use(*page);
  }
  // The language and the job's own notes are read after the last page, so page notes come first in
  // the list.
  summary.language = renderer.UsedLanguage();
  for (const auto& note : renderer.Notes()) summary.notes.push_back(note);
  return summary;
}

}  // namespace

RenderSummary RenderToPdf(ByteStream& in, const RenderOptions& options, std::ostream& pdf) {
  PdfWriter writer(pdf);
  RenderSummary summary = EachPage(in, options, [&](const Page& page) { writer.AddPage(page); });
  writer.Finish();
  return summary;
}

RenderSummary RenderToPng(ByteStream& in, const RenderOptions& options, int dpi,
                          const std::function<void(int, const std::string&)>& page) {
  return RenderToImages(in, options, dpi, dpi, ImageFormat::Png, page);
}

RenderSummary RenderToImages(ByteStream& in, const RenderOptions& options, int dpiX, int dpiY, ImageFormat format,
                             const std::function<void(int, const std::string&)>& page, GlyphCache* glyphs) {
  int number = 0;
  return EachPage(in, options, [&](const Page& each) {
    // The size is worked out in 64 bits and checked before the page is rasterized, so an oversized
    // page throws before its image is made.
    const int64_t pixels = int64_t{each.width} * dpiX / kUnitsPerInch * (int64_t{each.height} * dpiY / kUnitsPerInch);
    if (pixels > kMaxImagePixels) {
      // number still counts the pages delivered, so the failing page is one more.
      throw std::runtime_error("page " + std::to_string(number + 1) + " is too large for " + std::to_string(dpiX) + "x" +
                               std::to_string(dpiY) + " dots per inch");
    }
    const GreyImage image = glyphs ? RasterizePage(each, dpiX, dpiY, *glyphs) : RasterizePage(each, dpiX, dpiY);
    page(++number, format == ImageFormat::Pbm ? EncodePbm(image) : EncodePng(image));
  });
}

}  // namespace orvel::render
