#include "platform/IniFile.h"

#include <chrono>
#include <cstdint>

#include "platform/ProfileString.h"

// The integer rules are those of the class library the programs were first
// written with; they are applied by hand because no parser here accepts
// exactly "$1F", "x1F", "0x1F" and signs in front of them, and nothing else.

namespace orvel {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits up to the end of text; nothing when there are none, a stray
// character follows, or the value exceeds limit.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> TIniFile::ParseInteger(std::string_view text) {
  // "0x" in front makes the rest bare hexadecimal digits: no blanks, no sign.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const auto magnitude = ParseDigits(text.substr(2), 16, 0xFFFFFFFFu);
    if (!magnitude) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*magnitude));
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Hexadecimal values fill all 32 bits ($FFFFFFFF is -1); decimal ones are
  // limited to the signed range.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  const auto magnitude = ParseDigits(text, base, limit);
  if (!magnitude) return std::nullopt;
  const auto bits = static_cast<std::uint32_t>(negative ? (~*magnitude + 1) : *magnitude);
  return static_cast<std::int32_t>(bits);
}

TIniFile TIniFileCache::Current() {
  const std::lock_guard lock(lock_);
  // The stamp is taken before the reading: a change in between makes the
  // next call read again.
  const auto stamp = platform::StampOf(fileName_);
  if (!stamp || stamp != stamp_) {
    text_ = platform::ReadProfileText(fileName_);
    stamp_ = stamp && HasSettled(*stamp) ? stamp : std::nullopt;
  }
  return TIniFile(fileName_, text_);
}

// The default settle time is well above the coarsest time stamps of common
// file systems.
bool TIniFileCache::HasSettled(const platform::FileStamp& stamp) const {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::int64_t settle = settleTime_.count();
  return !stamp.Exists || (now - stamp.ModifiedNs > settle && now - stamp.ChangedNs > settle);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
  if (!readOnce_) return platform::ReadProfileString(FileName, section, key).value_or(defaultValue);
  if (!text_) return defaultValue;
  return platform::FindProfileString(*text_, section, key).value_or(defaultValue);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const {
  return ParseInteger(ReadString(section, key, {})).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

}  // namespace orvel
