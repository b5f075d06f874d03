#include "platform/CodePage.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <stdexcept>
#include <string>

namespace orvel::platform {
namespace {

// Windows fills the bytes a code page leaves undefined with the C1 control
// of the same number (0x98 becomes U+0098); no code page of the programs
// defines those controls.
bool IsHole(std::size_t byte, wchar_t character) {
  return byte >= 0x80 && byte <= 0x9F && static_cast<std::size_t>(character) == byte;
}

}  // namespace

std::array<char16_t, 256> SingleByteCodePageTable(int codePage) {
  CPINFO info{};
  if (codePage <= 0 || !GetCPInfo(static_cast<UINT>(codePage), &info) || info.MaxCharSize != 1)
    throw std::runtime_error("Unknown code page " + std::to_string(codePage));
  std::array<char16_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out[2] = {};
    const int count = MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    table[byte] = count == 1 && !IsHole(byte, out[0]) ? static_cast<char16_t>(out[0]) : u'\uFFFD';
  }
  return table;
}

}  // namespace orvel::platform
