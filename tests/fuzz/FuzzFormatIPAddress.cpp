// FormatIPAddress with any address text, against a plain reading of its
// rules: split at every dot (a dot at the very end adds no part), at least
// four parts, each of the first four filled on the left with "0" to three
// characters.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/OrvelSession.h"

namespace {

std::vector<std::string> Parts(const std::string& address) {
  std::vector<std::string> parts{std::string()};
  for (const char c : address) {
    if (c == '.') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (!address.empty() && address.back() == '.') parts.pop_back();
  return parts;
}

std::string Expected(const std::vector<std::string>& parts) {
  std::string result;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) result += '.';
    if (parts[i].size() < 3) result.append(3 - parts[i].size(), '0');
    result += parts[i];
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string address(reinterpret_cast<const char*>(data), size);
  const auto parts = Parts(address);
  try {
    const std::string formatted = orvel::FormatIPAddress(address);
    if (parts.size() < 4 || formatted != Expected(parts)) std::abort();
  } catch (const std::invalid_argument&) {
    if (parts.size() >= 4) std::abort();
  }
  return 0;
}
