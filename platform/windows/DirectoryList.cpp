#include "platform/DirectoryListHooks.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <chrono>

#include "platform/FilePath.h"

namespace orvel::platform::hooks {
namespace {

// FILETIME counts 100-nanosecond steps from 1601; the system clock counts
// from 1970.
constexpr std::int64_t kFileTimeOf1970 = 116444736000000000;

std::chrono::system_clock::time_point TimePointOf(const FILETIME& time) {
  const std::int64_t ticks =
      (static_cast<std::int64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) - kFileTimeOf1970;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(ticks)));
}

}  // namespace

std::vector<DirectoryEntry> ListPlainFiles(const std::string& directory,
                                           const std::function<bool(std::string_view)>& wanted) {
  std::vector<DirectoryEntry> entries;
  const bool separated = !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
  const std::filesystem::path pattern = PathOf(directory + (separated ? "*" : "\\*"));
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_DEVICE;
  do {
    if ((found.dwFileAttributes & kNotPlain) != 0) continue;
    std::string name = TextOfPath(found.cFileName);
    if (!wanted(name)) continue;
    entries.push_back({std::move(name), TimePointOf(found.ftLastWriteTime)});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

}  // namespace orvel::platform::hooks
