#pragma once
// The compressions printers take raster rows in. Each decoder writes into a
// row of a fixed length, so that no count in the data reaches past it.

#include <cstdint>
#include <span>

namespace orvel::render {

// PCL method 1: pairs of (repeat - 1, byte).
void DecodeRunLength(std::span<const uint8_t> data, std::span<uint8_t> row);
// TIFF PackBits (PCL method 2, ESC/P 2 method 1): a control byte n, n+1
// literal bytes for n < 128, the next byte 257-n times for n > 128.
// Returns the bytes of `data` used.
size_t DecodePackBits(std::span<const uint8_t> data, std::span<uint8_t> row);
// PCL method 3: replaces bytes of the seed row in place.
void DecodeDeltaRow(std::span<const uint8_t> data, std::span<uint8_t> seed);
// PCL method 9: replacements whose bytes are run-length or literal.
void DecodeReplacementDelta(std::span<const uint8_t> data, std::span<uint8_t> seed);

}  // namespace orvel::render
