// PadString with any text, length, mode and fill character.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/ZezUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto length = static_cast<std::int32_t>(static_cast<std::int8_t>(data[0])) * 3;
  const std::uint8_t mode = data[1] % 4;
  const char fill = static_cast<char>(data[2]);
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string result = orvel::PadString(text, length, mode, fill);
  const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
  // Filled exactly to the length, and never cut into the text itself.
  if (result.size() != std::max(text.size(), wanted)) std::abort();
  if (result.find(text) == std::string::npos) std::abort();
  if (mode == 1 && !result.ends_with(text)) std::abort();
  if (mode != 1 && mode != 2 && !result.starts_with(text)) std::abort();
  return 0;
}
