#pragma once
// Filling texts to a fixed width, for the five-digit port numbers of file
// names and events and the three-digit parts of addresses.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel {

// Fills text to length with fillChar: mode 1 in front, mode 2 in front and
// behind (cut to length, dropping the last character, when that overshoots),
// any other mode behind. Text of length or more comes back unchanged.
std::string PadString(std::string_view text, std::int32_t length, std::uint8_t mode, char fillChar);

// The decimal text of value, filled in front: -5 to five places is "000-5".
std::string PadNumber(std::int32_t value, std::int32_t length, char fillChar);

}  // namespace orvel
