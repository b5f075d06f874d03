#pragma once
// Where the running program lies: its files and its configuration file are
// kept beside it.

#include <string>
#include <string_view>

namespace orvel::platform {

// The full path of the running program file.
std::string ProgramFileName();

// The characters that separate the parts of a path on this system.
std::string_view PathSeparators();

// The name of the file of path, without its directory.
std::string ProgramName(const std::string& path);

// The directory of path, with its trailing separator.
std::string DirectoryOf(const std::string& path);

// The application's title, shown in its message boxes' captions: the name
// of the program file path without its directory and extension.
std::string ApplicationTitle(const std::string& path);

// path with its extension replaced by extension (".ini"); a name without an
// extension gets it appended.
std::string ChangeExtension(const std::string& path, const std::string& extension);

}  // namespace orvel::platform
