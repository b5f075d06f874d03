#include "bench/SentText.h"

#include <algorithm>

std::string TextLines(std::uint64_t seed, std::size_t size, std::string_view tag) {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-+*/=()[]#";
  Random random(seed);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    const std::size_t room = size - text.size();
    const std::size_t length = std::min(room, tag.size() + random.Between(1, 120));
    const std::size_t start = text.size();
    text.append(tag.substr(0, length - 1));
    while (text.size() < start + length - 1) {
      std::uint64_t bits = random.Next();
      for (int k = 0; k < 8 && text.size() < start + length - 1; ++k, bits >>= 8) {
        text.push_back(kAlphabet[(bits & 0xFF) % kAlphabet.size()]);
      }
    }
    text.push_back('\n');
  }
  return text;
}

std::string BinaryBytes(std::uint64_t seed, std::size_t size) {
  Random random(seed);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const auto byte = static_cast<char>(random.Next() >> 56);
    if (byte != '\r' && byte != kConnectionMark) bytes.push_back(byte);
  }
  return bytes;
}
