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

// The same rules on a file's text read once, for several values that must
// come from one reading of the file. The file may be saved as 8-bit text,
// as UTF-8 with or without a byte-order mark, or as UTF-16 with one (or
// little-endian without); the text is the programs' 8-bit text of it.
std::optional<std::string> ReadProfileText(const std::string& fileName);
std::optional<std::string> FindProfileString(std::string_view text, std::string_view section, std::string_view key);

}  // namespace orvel::platform
