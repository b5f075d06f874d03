#pragma once
// Decoding 8-bit text of the system's code pages, named by their Windows
// code page numbers.

#include <array>

namespace orvel::platform {

// The code page in which the programs' 8-bit texts are written.
inline constexpr int kDefaultCodePage = 1250;
// Not a single-byte code page: characters take one to four bytes.
inline constexpr int kUtf8CodePage = 65001;

// The Unicode character of each of the 256 bytes of a single-byte code page
// (1250, 852, 437, 28592, ...); U+FFFD for the bytes the code page leaves
// undefined. Throws std::runtime_error for a code page the system does not
// know or that is not single-byte.
std::array<char16_t, 256> SingleByteCodePageTable(int codePage);

}  // namespace orvel::platform
