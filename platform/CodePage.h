#pragma once
// Decoding 8-bit text of the system's code pages.

#include <array>
#include <string>

namespace orvel::platform {

// The code page in which the programs' 8-bit texts are written.
inline constexpr const char* kDefaultCodePage = "WINDOWS-1250";

// The Unicode character of each of the 256 bytes of a single-byte code page;
// U+FFFD for the bytes the code page leaves undefined. Throws
// std::runtime_error when the system does not know the code page.
std::array<char16_t, 256> SingleByteCodePageTable(const std::string& codePageName);

}  // namespace orvel::platform
