#pragma once
// Listing the plain files of one directory by a wildcard mask.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::platform {

struct DirectoryEntry {
  std::string Name;  // bare name, no directory
  std::chrono::system_clock::time_point LastWriteTime;
};

// The files of directory whose names match mask ("*" any run of characters,
// "?" one character, letters compared without regard to case). Directories,
// hidden files and system files are left out; read-only files are listed.
// The entries come sorted by name, letters without regard to case, as the
// system the programs were first written for delivers them. A directory that
// cannot be read lists nothing.
std::vector<DirectoryEntry> ListFiles(const std::string& directory, std::string_view mask);

}  // namespace orvel::platform
