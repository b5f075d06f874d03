#include "platform/DirectoryListHooks.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

// Hidden files are those whose names begin with "."; anything that is not a
// regular file (directories, devices, sockets, dangling links) counts as a
// directory or system file.

namespace orvel::platform::hooks {
namespace {

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::vector<DirectoryEntry> ListPlainFiles(const std::string& directory,
                                           const std::function<bool(std::string_view)>& wanted) {
  std::vector<DirectoryEntry> entries;
  const std::unique_ptr<DIR, DirClose> dir(opendir(directory.c_str()));
  if (!dir) return entries;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name.starts_with('.') || !wanted(name)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto sinceEpoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    entries.push_back({std::string(name), std::chrono::system_clock::time_point(
                                              std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch))});
  }
  return entries;
}

}  // namespace orvel::platform::hooks
