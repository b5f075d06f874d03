#include "manager/DisplayText.h"

#include <array>
#include <optional>

#include "platform/CodePage.h"

namespace orvel {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<std::u16string> DecodedUtf8(std::string_view bytes) {
  std::u16string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                             : 0;
    if (length == 0 || at + length > bytes.size()) return std::nullopt;
    char32_t code = length == 1 ? char32_t{lead} : char32_t{lead} & (char32_t{0x7F} >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return std::nullopt;
    if (code < 0x10000) {
      text += static_cast<char16_t>(code);
    } else {
      text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    at += length;
  }
  return text;
}

}  // namespace

std::u16string DisplayTextUtf16(std::string_view bytes) {
  if (std::optional<std::u16string> text = DecodedUtf8(bytes)) return *text;
  static const std::array<char16_t, 256> codePage = platform::SingleByteCodePageTable(platform::kDefaultCodePage);
  std::u16string text;
  text.reserve(bytes.size());
  for (const char c : bytes) text += codePage[static_cast<unsigned char>(c)];
  return text;
}

}  // namespace orvel
