#pragma once
// Reading one value from an initialization file, the stand-in for the
// system's profile function.

#include <optional>
#include <string>
#include <string_view>

namespace orvel::platform {

// The value of key in section of the file, read anew at every call; nothing
// when the file, the section or the key is missing. Section and key names
// compare without regard to case; the first matching section and the first
// matching key in it win. Blanks around the value are dropped, one pair of
// matching quotes around it too, and it is cut at 2047 bytes.
std::optional<std::string> ReadProfileString(const std::string& fileName, std::string_view section,
                                             std::string_view key);

}  // namespace orvel::platform
