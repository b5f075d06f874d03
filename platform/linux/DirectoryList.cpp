#include "platform/DirectoryList.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

// Hidden files are those whose names begin with "."; anything that is not a
// regular file (directories, devices, sockets, dangling links) counts as a
// directory or system file.

namespace orvel::platform {
namespace {

char Folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Iterative wildcard matching with one backtrack point for the last "*".
  std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Folded(mask[m]) == Folded(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool NameLessFolded(const DirectoryEntry& a, const DirectoryEntry& b) {
  const auto folded = [](char x, char y) { return Folded(x) < Folded(y); };
  if (std::lexicographical_compare(a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(), folded)) return true;
  if (std::lexicographical_compare(b.Name.begin(), b.Name.end(), a.Name.begin(), a.Name.end(), folded)) return false;
  return a.Name < b.Name;
}

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::vector<DirectoryEntry> ListFiles(const std::string& directory, std::string_view mask) {
  std::vector<DirectoryEntry> entries;
  const std::unique_ptr<DIR, DirClose> dir(opendir(directory.c_str()));
  if (!dir) return entries;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name.starts_with('.') || !MatchesMask(name, mask)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto sinceEpoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    entries.push_back({std::string(name), std::chrono::system_clock::time_point(
                                              std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch))});
  }
  std::sort(entries.begin(), entries.end(), NameLessFolded);
  return entries;
}

}  // namespace orvel::platform
