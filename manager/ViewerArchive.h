#pragma once
// The viewer's archive run: every listed file moved into this month's folder
// under "Archive", renamed after its last-write time.

#include <chrono>
#include <functional>
#include <string>

namespace orvel {

// This month's archive folder under programDirectory (ArchiveMonthFolder).
std::string ArchiveFolderOf(const std::string& programDirectory, std::chrono::system_clock::time_point now);
// Makes the folder where missing; false when it cannot be made.
bool MakeArchiveFolder(const std::string& folder);

// Moves every file of the extension from programDirectory into folder. Files
// the service still holds cannot be moved; each such failure, and each file
// archived under another name than its own, is handed to report as one line,
// and the run goes on with the next file.
void MoveFilesToArchive(const std::string& programDirectory, const std::string& extension, const std::string& folder,
                        const std::function<void(const std::string& line)>& report);

}  // namespace orvel
