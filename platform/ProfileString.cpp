#include "platform/ProfileString.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/AnsiText.h"
#include "platform/FilePath.h"

// Written by hand on purpose: the value rules (first match wins, names
// without regard to case, quotes and blanks dropped, the 2047-byte cut) are
// those of the Windows profile functions, which no ini library here follows.
// The same reader serves every system, so that each reads the file alike and
// re-reads it at every call.

namespace orvel::platform {
namespace {

constexpr std::size_t kMaxValueLength = 2047;

std::string_view Trim(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  return Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 bytes as UTF-8; a surrogate without its partner becomes U+FFFD and
// an odd last byte is dropped.
std::string Utf8OfUtf16(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](std::size_t i) -> char32_t {
    const char32_t first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  const auto isHigh = [](char32_t c) { return c >= 0xD800 && c < 0xDC00; };
  const auto isLow = [](char32_t c) { return c >= 0xDC00 && c < 0xE000; };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (isHigh(c) && i + 3 < bytes.size() && isLow(unit(i + 2))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (isHigh(c) || isLow(c)) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The length of the well-formed UTF-8 character at the start of text, or 0.
std::size_t Utf8CharacterLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 0;
  if (length == 0 || text.size() < length) return 0;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = c << 6 | (byte(i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return length;
}

// Text that holds characters beyond ASCII, all of them well-formed UTF-8:
// as good as certain to be UTF-8, as 8-bit text of letters with diacritics
// seldom forms such sequences.
bool IsUtf8BeyondAscii(std::string_view text) {
  bool beyondAscii = false;
  while (!text.empty()) {
    if (static_cast<unsigned char>(text.front()) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = Utf8CharacterLength(text);
    if (length == 0) return false;
    beyondAscii = true;
    text.remove_prefix(length);
  }
  return beyondAscii;
}

std::string DecodedProfileText(std::string bytes) {
  const std::string_view text(bytes);
  if (text.starts_with("\xFF\xFE")) return AnsiTextOfUtf8(Utf8OfUtf16(text.substr(2), false));
  if (text.starts_with("\xFE\xFF")) return AnsiTextOfUtf8(Utf8OfUtf16(text.substr(2), true));
  if (text.starts_with("\xEF\xBB\xBF")) return AnsiTextOfUtf8(text.substr(3));
  // Without a mark, a NUL after the first character (an ASCII "[" or
  // letter in any ini file) is the other half of a UTF-16 unit.
  if (text.size() >= 2 && text[0] != '\0' && text[1] == '\0') return AnsiTextOfUtf8(Utf8OfUtf16(text, false));
  if (IsUtf8BeyondAscii(text)) return AnsiTextOfUtf8(text);
  return bytes;
}

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxValueLength));
}

}  // namespace

std::optional<std::string> ReadProfileText(const std::string& fileName) {
  std::ifstream in(PathOf(fileName), std::ios::binary);
  if (!in) return std::nullopt;
  // Read through the stream, which turns a failed read (a folder in the
  // file's place) into its state instead of an exception.
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return DecodedProfileText(std::move(bytes));
}

std::optional<std::string> FindProfileString(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  bool sectionSeen = false;
  while (!text.empty()) {
    const auto lineEnd = text.find('\n');
    const std::string_view line = Trim(text.substr(0, lineEnd));
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
    if (const auto name = SectionName(line)) {
      // Only the first section of the name counts.
      if (sectionSeen) return std::nullopt;
      inSection = SameName(*name, section);
      sectionSeen = inSection;
      continue;
    }
    if (!inSection || line.empty() || line.front() == ';') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (SameName(Trim(line.substr(0, equals)), key)) return Unquote(Trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> ReadProfileString(const std::string& fileName, std::string_view section,
                                             std::string_view key) {
  const auto text = ReadProfileText(fileName);
  if (!text) return std::nullopt;
  return FindProfileString(*text, section, key);
}

}  // namespace orvel::platform
