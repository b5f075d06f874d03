#pragma once
// The programs' 8-bit texts as the windows show them.

#include <string>
#include <string_view>

namespace orvel {

// Texts of the programs and of the system arrive as bytes: UTF-8 where they
// are valid UTF-8 (the windows' own texts, file names), else 8-bit text of
// the programs' default code page (the file helpers' own messages, the
// system's messages). Both toolkits show texts this one way.
std::u16string DisplayTextUtf16(std::string_view bytes);

}  // namespace orvel
