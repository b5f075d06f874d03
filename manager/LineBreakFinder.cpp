/*
 * Finds line-ending bytes and counts UTF-8 continuation bytes, sixteen at a time. Each full chunk
 * is compared lane by lane into a mask that is read as two 64-bit halves, and the bytes left over
 * go through a scalar loop with the same test. Nothing is kept between calls.
 */
#include "manager/LineBreakFinder.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvel {
namespace {

// Sixteen bytes in one register (a vector extension of GCC and Clang, SSE2
// on x86-64), compared with a byte in each lane at once.
using TChunk = std::uint8_t __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little, "the lanes are read as little-endian words");

template <std::uint8_t... Wanted>
std::size_t FindAny(std::string_view bytes, std::size_t from) {
  const std::size_t size = bytes.size();
  std::size_t at = from;
  for (; at + sizeof(TChunk) <= size; at += sizeof(TChunk)) {
    TChunk chunk;
    std::memcpy(&chunk, bytes.data() + at, sizeof chunk);
    // A matching lane becomes 0xFF and any other 0x00, so OR-ing the comparisons keeps whole-byte
    // masks.
    const auto hits = ((chunk == (TChunk{} + Wanted)) | ...);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    // The lowest byte is the earliest lane: a first match in lane 5 gives 40 trailing zeros, and
    // 40 / 8 = 5.
    if (halves[0] != 0) return at + static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
    if (halves[1] != 0) return at + 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
  }
  for (; at < size; ++at) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (((byte == Wanted) || ...)) return at;
  }
  return size;
}

}  // namespace

std::size_t FindLineBreak(std::string_view bytes, std::size_t from) { return FindAny<'\r', '\n', '\f'>(bytes, from); }

std::size_t FindLineFeed(std::string_view bytes, std::size_t from) { return FindAny<'\n'>(bytes, from); }

std::size_t CountUtf8Continuations(std::string_view bytes, std::size_t from, std::size_t to, std::uint32_t before) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto byteAt = [&](std::size_t i, std::size_t back) -> std::uint8_t {
    // With i = 1 and back = 3 the shift is 8, which picks the second nearest byte of before.
    return i >= back ? data[i - back] : static_cast<std::uint8_t>(before >> (8 * (back - i - 1)));
  };
  const auto goesOn = [&](std::size_t i) {
    return (data[i] & 0xC0) == 0x80 && (byteAt(i, 1) >= 0xC0 || byteAt(i, 2) >= 0xE0 || byteAt(i, 3) >= 0xF0);
  };
  std::size_t count = 0;
  std::size_t at = from;
  // The chunk loop loads from up to three bytes back, so offsets below 3 must go through before
  // instead.
  for (; at < 3 && at < to; ++at) count += goesOn(at);
  const TChunk two = TChunk{} + 0xC0, three = TChunk{} + 0xE0, four = TChunk{} + 0xF0;
  for (; at + sizeof(TChunk) <= to; at += sizeof(TChunk)) {
    TChunk chunk, back1, back2, back3;
    std::memcpy(&chunk, data + at, sizeof chunk);
    std::memcpy(&back1, data + at - 1, sizeof back1);
    std::memcpy(&back2, data + at - 2, sizeof back2);
    std::memcpy(&back3, data + at - 3, sizeof back3);
    // Having all the bits of 0xC0, 0xE0 or 0xF0 set equals being at least that value, which
    // matches goesOn.
    const auto hits = ((chunk & two) == (TChunk{} + 0x80)) &
                      (((back1 & two) == two) | ((back2 & three) == three) | ((back3 & four) == four));
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    // Each hit sets eight bits, so three hits give 24 / 8 = 3.
    count += static_cast<std::size_t>(std::popcount(halves[0]) + std::popcount(halves[1])) / 8;
  }
  for (; at < to; ++at) count += goesOn(at);
  return count;
}

}  // namespace orvel
