/*
 * Archives the files of one extension, each under a name made from its own last-write time.
 * ArchiveFolderOf only works out the folder's path and MakeArchiveFolder creates it on disk, while
 * MoveFilesToArchive does the moving and hands its messages to the caller's report.
 */
#include "manager/ViewerArchive.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "common/OrvelServerLog.h"
#include "manager/ArchiveNames.h"
#include "platform/DirectoryList.h"
#include "platform/FilePath.h"

namespace orvel {

std::string ArchiveFolderOf(const std::string& programDirectory, std::chrono::system_clock::time_point now) {
  return ArchiveMonthFolder(programDirectory, LocalDateTimeOf(now));
}

bool MakeArchiveFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(platform::PathOf(folder), error);
  // create_directories returns false for a folder that already exists, so its result is not used;
  // the error code and a look at the path decide.
  return !error && std::filesystem::is_directory(platform::PathOf(folder), error);
}

// Names differing only in case ("06000.log", "06000.LOG") archive under one
// name; the later of them gets a suffix so that it keeps its own file.
void MoveFilesToArchive(const std::string& programDirectory, const std::string& extension, const std::string& folder,
                        const std::function<void(const std::string& line)>& report) {
  std::set<std::string> takenThisRun;
  for (const platform::DirectoryEntry& entry : platform::ListFiles(programDirectory, "*" + extension)) {
    const std::string archived = ArchiveFileName(entry.Name, LocalDateTimeOf(entry.LastWriteTime), extension);
    std::string name = archived;
    // With three files of one archived name, the first keeps it, the second gets suffix 2 and the
    // third, finding 2 taken, gets 3.
    for (int suffix = 2; takenThisRun.contains(name); ++suffix) name = WithSuffix(archived, extension, suffix);
    const std::string source = programDirectory + entry.Name;
    try {
      MoveFileReplacing(source, ArchivePath(folder, name));
      // Entered only after the move succeeded, so a file that failed leaves its name free for the
      // next.
      takenThisRun.insert(name);
      if (name != archived) report(source + " archived as " + name + ": " + archived + " came from another file");
    } catch (const std::exception& failure) {
      report(failure.what());
    }
  }
}

}  // namespace orvel
