#include "platform/CodePage.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace orvel::platform {
namespace {

// glibc's names of the code pages by their Windows numbers.
std::string IconvName(int codePage) {
  switch (codePage) {
    case 28592: return "ISO-8859-2";
    case 437: return "IBM437";
    case 852: return "IBM852";
    default: return "WINDOWS-" + std::to_string(codePage);
  }
}

}  // namespace

std::array<char16_t, 256> SingleByteCodePageTable(int codePage) {
  const iconv_t converter =
      codePage == kUtf8CodePage ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-16LE", IconvName(codePage).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("Unknown code page " + std::to_string(codePage));
  std::array<char16_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    const bool converted = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    table[byte] = converted && outLeft == 2 ? static_cast<char16_t>(out[0] | out[1] << 8) : u'\uFFFD';
  }
  iconv_close(converter);
  return table;
}

}  // namespace orvel::platform
