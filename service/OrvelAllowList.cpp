#include "service/OrvelAllowList.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr std::string_view kSeparators = ", \t";
// An entry is quoted in the error up to this length: the value may be a
// whole line of anything.
constexpr std::size_t kLongestQuoted = 64;

// Decimal digits only, at most maxDigits of them, not above limit.
std::optional<std::uint32_t> SmallNumber(std::string_view digits, std::size_t maxDigits, std::uint32_t limit) {
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

EAllowListError BadEntry(std::string_view entry) {
  std::string quoted(entry.substr(0, kLongestQuoted));
  if (entry.size() > kLongestQuoted) quoted += "...";
  return EAllowListError("Invalid AllowFrom entry \"" + quoted + "\": not an IPv4 address or address/prefix range");
}

}  // namespace

std::optional<std::uint32_t> ParseIPv4Address(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = text.find('.');
    if ((dot == std::string_view::npos) != (part == 3)) return std::nullopt;
    const auto value = SmallNumber(text.substr(0, dot), 3, 255);
    if (!value) return std::nullopt;
    address = address << 8 | *value;
    text.remove_prefix(part == 3 ? text.size() : dot + 1);
  }
  return address;
}

TAllowList TAllowList::Parse(std::string_view text) {
  TAllowList list;
  for (std::size_t at = text.find_first_not_of(kSeparators); at != std::string_view::npos;
       at = text.find_first_not_of(kSeparators, at)) {
    const std::size_t end = std::min(text.find_first_of(kSeparators, at), text.size());
    list.Add(text.substr(at, end - at));
    at = end;
  }
  // Commas alone are a list gone wrong, not a list left empty.
  if (list.ranges_.empty() && text.find_first_not_of(" \t") != std::string_view::npos) {
    throw EAllowListError("AllowFrom lists no address");
  }
  return list;
}

void TAllowList::Add(std::string_view entry) {
  const std::size_t slash = entry.find('/');
  const auto address = ParseIPv4Address(entry.substr(0, slash));
  std::optional<std::uint32_t> prefix = 32;
  if (slash != std::string_view::npos) prefix = SmallNumber(entry.substr(slash + 1), 2, 32);
  if (!address || !prefix) throw BadEntry(entry);
  // A shift by 32 would be undefined: /0 is every address.
  const std::uint32_t mask = *prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - *prefix);
  ranges_.push_back({*address & mask, mask});
}

bool TAllowList::Allows(std::uint32_t address) const {
  return std::any_of(ranges_.begin(), ranges_.end(),
                     [address](const Range& range) { return (address & range.Mask) == range.Network; });
}

}  // namespace orvel
