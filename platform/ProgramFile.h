#pragma once
// Where the running program lies: its files and its configuration file are
// kept beside it.

#include <string>

namespace orvel::platform {

// The full path of the running program file.
std::string ProgramFileName();

// The directory of path, with its trailing separator.
std::string DirectoryOf(const std::string& path);

// path with its extension replaced by extension (".ini"); a name without an
// extension gets it appended.
std::string ChangeExtension(const std::string& path, const std::string& extension);

}  // namespace orvel::platform
