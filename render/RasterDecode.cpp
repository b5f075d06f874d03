/*
 * Expands compressed raster rows into a row buffer the caller owns. The first two decoders write
 * from the left and leave the bytes they don't reach as they were; the two delta decoders change a
 * previous row in place, so the caller must hand them that row.
 */
#include "render/RasterDecode.h"

#include <algorithm>

namespace orvel::render {

void DecodeRunLength(std::span<const uint8_t> data, std::span<uint8_t> row) {
  size_t out = 0;
  // A last byte without its partner is ignored.
  for (size_t i = 0; i + 1 < data.size() && out < row.size(); i += 2) {
    const size_t count = std::min<size_t>(data[i] + 1u, row.size() - out);
    std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(out), count, data[i + 1]);
    out += count;
  }
}

size_t DecodePackBits(std::span<const uint8_t> data, std::span<uint8_t> row) {
  size_t in = 0;
  size_t out = 0;
  while (in < data.size() && out < row.size()) {
    // Control 128 matches neither branch and is passed over. 2 copies three literal bytes, and 254
    // repeats the next byte 257 - 254 = 3 times.
    const uint8_t control = data[in++];
    if (control < 128) {
      const size_t count = std::min<size_t>({control + 1u, data.size() - in, row.size() - out});
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(in), count, row.begin() + static_cast<std::ptrdiff_t>(out));
      in += control + 1u;
      out += count;
    } else if (control > 128) {
      if (in >= data.size()) break;
      const size_t count = std::min<size_t>(257u - control, row.size() - out);
      std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(out), count, data[in++]);
      out += count;
    }
  }
  return std::min(in, data.size());
}

void DecodeDeltaRow(std::span<const uint8_t> data, std::span<uint8_t> seed) {
  size_t in = 0;
  size_t position = 0;
  while (in < data.size()) {
    const uint8_t command = data[in++];
    // The top three bits hold the count less one and the low five the offset from the last byte
    // replaced: 0x41 skips 1 byte and replaces 3.
    size_t count = (command >> 5) + 1u;
    size_t offset = command & 0x1Fu;
    if (offset == 31) {
      // An offset of 31 goes on in further bytes, up to and including the first that isn't 255.
      while (in < data.size()) {
        const uint8_t more = data[in++];
        offset += more;
        if (more != 255) break;
      }
    }
    position += offset;
    for (; count > 0 && in < data.size(); --count, ++in, ++position) {
      // Bytes past the row's end are still consumed, so that the next command is read from the
      // right place.
      if (position < seed.size()) seed[position] = data[in];
    }
  }
}

void DecodeReplacementDelta(std::span<const uint8_t> data, std::span<uint8_t> seed) {
  size_t in = 0;
  size_t position = 0;
  // A field with all its bits set goes on in the following bytes. The offset must be extended
  // before the count, as its extra bytes come first.
  auto extend = [&](size_t value, size_t all) {
    if (value != all) return value;
    while (in < data.size()) {
      const uint8_t more = data[in++];
      value += more;
      if (more != 255) break;
    }
    return value;
  };
  while (in < data.size()) {
    const uint8_t command = data[in++];
    if (command & 0x80) {  // run-length replacement
      // 0xA3 has offset bits 01 and count bits 00011: skip 1 byte, then fill 3 + 2 = 5.
      size_t offset = extend((command >> 5) & 0x3u, 3);
      size_t count = extend(command & 0x1Fu, 31) + 2;
      position += offset;
      if (in >= data.size()) break;
      const uint8_t value = data[in++];
      if (position < seed.size()) {
        std::fill_n(seed.begin() + static_cast<std::ptrdiff_t>(position), std::min(count, seed.size() - position), value);
      }
      position += count;
    } else {  // literal replacement
      size_t offset = extend((command >> 3) & 0xFu, 15);
      size_t count = extend(command & 0x7u, 7) + 1;
      position += offset;
      for (; count > 0 && in < data.size(); --count, ++in, ++position) {
        if (position < seed.size()) seed[position] = data[in];
      }
    }
  }
}

}  // namespace orvel::render
