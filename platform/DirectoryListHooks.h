#pragma once
// What listing a directory needs of each system; one backend file per system
// implements it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryList.h"

namespace orvel::platform::hooks {

// The plain files of directory whose names wanted accepts, in the order the
// system delivers them: no directories, hidden files or system files. A
// directory that cannot be read lists nothing.
std::vector<DirectoryEntry> ListPlainFiles(const std::string& directory,
                                           const std::function<bool(std::string_view)>& wanted);

}  // namespace orvel::platform::hooks
