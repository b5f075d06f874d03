#pragma once
// Standard output as a stream of bytes: what is written reaches it
// unchanged, with no translation of line ends on any system.

#include <string_view>

namespace orvel::platform {

// Writes all bytes, looping over short writes; fails with FileError (a
// closed pipe gives the system's broken-pipe code).
void WriteStandardOutput(std::string_view bytes);

}  // namespace orvel::platform
