#include "service/ZezUtils.h"

namespace orvel {

std::string PadString(std::string_view text, std::int32_t length, std::uint8_t mode, char fillChar) {
  std::string result(text);
  const auto wanted = static_cast<std::size_t>(length < 0 ? 0 : length);
  while (result.size() < wanted) {
    if (mode == 1) {
      result.insert(result.begin(), fillChar);
    } else if (mode == 2) {
      result.insert(result.begin(), fillChar);
      result.push_back(fillChar);
      if (result.size() > wanted) result.pop_back();
    } else {
      result.push_back(fillChar);
    }
  }
  return result;
}

std::string PadNumber(std::int32_t value, std::int32_t length, char fillChar) {
  return PadString(std::to_string(value), length, 1, fillChar);
}

}  // namespace orvel
