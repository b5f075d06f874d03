#pragma once

#include "bench/PrintoutCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Deterministic inputs for the loads. None of them holds a CR byte, so a
// printout can be checked against them (see PrintoutCheck.h).

// Lines of printable text with LF line ends, each line starting with tag; the
// result is exactly size bytes and ends with LF (when size > 0).
std::string TextLines(std::uint64_t seed, std::size_t size, std::string_view tag);

// Any bytes but CR and kConnectionMark, NUL included.
std::string BinaryBytes(std::uint64_t seed, std::size_t size);

// A small, fast pseudo-random generator (xorshift64*), deterministic per seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // Uniform in [low, high].
  std::size_t Between(std::size_t low, std::size_t high) { return low + static_cast<std::size_t>(Next() % (high - low + 1)); }

 private:
  std::uint64_t state_;
};
