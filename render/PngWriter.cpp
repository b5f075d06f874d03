/*
 * Packs a grey image into a PNG held in one string. EncodePng lays out the header fields and the
 * rows, compresses the rows in one go, and has Chunk frame each part in the order the format
 * demands.
 */
#include "render/PngWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace orvel::render {

namespace {

// PNG integers are big-endian, so the high byte goes first.
void Put32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data.
void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string EncodePng(const GreyImage& image) {
  std::string header;
  Put32(header, static_cast<uint32_t>(image.width));
  Put32(header, static_cast<uint32_t>(image.height));
  // The explicit length 5 keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, filter 0, no interlace
  std::string raw;
  raw.reserve((static_cast<size_t>(image.width) + 1) * static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    // Each row starts with its filter type, 0 for none, hence width + 1 bytes per row.
    raw.push_back('\0');
    const auto* row = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
    raw.append(reinterpret_cast<const char*>(row), static_cast<size_t>(image.width));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK) {
    throw std::runtime_error("zlib could not compress a page image");
  }
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace orvel::render
