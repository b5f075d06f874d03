#pragma once
// The programs' 8-bit text of Unicode text read from outside: in the
// system's ANSI code page on Windows, where a character that the code page
// lacks becomes its stand-in; unchanged on Linux, where text is UTF-8.

#include <string>
#include <string_view>

namespace orvel::platform {

// utf8 may hold broken sequences; each becomes a replacement character.
std::string AnsiTextOfUtf8(std::string_view utf8);

}  // namespace orvel::platform
