#pragma once
// The programs keep paths as 8-bit text: the system's ANSI code page on
// Windows, the file system's own bytes on Linux. Every path that goes to the
// standard library's file functions is made here: the standard library on
// Windows reads a narrow string in another code page, so a path built from
// one directly may name another file than the system's own file functions
// do.

#include <filesystem>
#include <string>

namespace orvel::platform {

// The path that the 8-bit text names.
std::filesystem::path PathOf(const std::string& text);

// The 8-bit text of a path, as the programs keep it; a character that the
// ANSI code page cannot show becomes the system's stand-in for it.
std::string TextOfPath(const std::filesystem::path& path);

}  // namespace orvel::platform
