// The line-end conversion of received chunks with any bytes: every LF
// becomes CR LF, every other byte (CR and NUL included) is copied, and what
// the output held before is kept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/OrvelSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string chunk(reinterpret_cast<const char*>(data), size);
  std::string expected = "kept\n";
  for (const char c : chunk) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  std::string converted = "kept\n";
  orvel::ConvertLineEnds(chunk, converted);
  if (converted != expected) std::abort();
  return 0;
}
