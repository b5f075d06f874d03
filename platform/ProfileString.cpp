#include "platform/ProfileString.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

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

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxValueLength));
}

}  // namespace

std::optional<std::string> ReadProfileText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
