#pragma once
// Decoding 8-bit text of the system's code pages.

#include <array>

namespace orvel::platform {

// The code page in which the programs' 8-bit texts are written.
inline constexpr unsigned kDefaultCodePage = 1250;

// The Unicode character of each of the 256 bytes of a single-byte code page,
// named by its number; U+FFFD for the bytes the code page leaves undefined.
// Throws std::runtime_error when the system does not know the code page.
std::array<char16_t, 256> SingleByteCodePageTable(unsigned codePage);

}  // namespace orvel::platform
