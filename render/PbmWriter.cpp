/*
 * Packs grey pixels eight to a byte, the leftmost in the highest bit, behind a P4 header.
 */
#include "render/PbmWriter.h"

namespace orvel::render {

std::string EncodePbm(const GreyImage& image) {
  std::string out = "P4\n" + std::to_string(image.width) + ' ' + std::to_string(image.height) + '\n';
  const size_t width = static_cast<size_t>(image.width);
  // Rows start on a byte: 10 pixels take 2 bytes, with the last 6 bits left 0.
  const size_t rowBytes = (width + 7) / 8;
  for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
    std::string row(rowBytes, '\0');
    const uint8_t* pixels = image.pixels.data() + y * width;
    for (size_t x = 0; x < width; ++x) {
      if (pixels[x] < 128) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    out += row;
  }
  return out;
}

}  // namespace orvel::render
