/*
 * Reads memory, thread, descriptor and parent figures of processes from /proc. Single figures come
 * from "key: value" files, while descriptors and the process tree come from directory listings
 * reduced to numeric names. Processes may exit while being read, so an unreadable entry yields 0
 * or no entries instead of an error.
 */
#include "bench/ProcStats.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The number after "key:" in a /proc file of "key: value" lines.
std::int64_t FieldValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The colon must follow at once, or "Pss" would also match keys such as "Pss_Anon".
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':') {
      // std::stoll skips the padding before the number and stops at the unit after it.
      return std::stoll(line.substr(key.size() + 1));
    }
  }
  return 0;
}

std::string ProcPath(pid_t pid, const char* what) { return "/proc/" + std::to_string(pid) + "/" + what; }

template <typename Visit>
void ForEachEntry(const std::string& directory, Visit visit) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) visit(std::string(entry->d_name));
  ::closedir(dir);
}

bool AllDigits(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

pid_t ParentOf(pid_t pid) {
  std::ifstream in(ProcPath(pid, "stat"));
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos) return 0;
  // Parsing resumes after the last parenthesis: "12 (a) b) S 7" leaves " S 7", giving parent 7.
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

}  // namespace

std::int64_t PssKiB(pid_t pid) { return FieldValue(ProcPath(pid, "smaps_rollup"), "Pss"); }
std::int64_t RssKiB(pid_t pid) { return FieldValue(ProcPath(pid, "status"), "VmRSS"); }
int ThreadCount(pid_t pid) { return static_cast<int>(FieldValue(ProcPath(pid, "status"), "Threads")); }

int OpenFdCount(pid_t pid) {
  int count = 0;
  ForEachEntry(ProcPath(pid, "fd"), [&](const std::string& name) { count += AllDigits(name) ? 1 : 0; });
  return count;
}

// Takes one snapshot of parent links, then appends children to the list while walking it: root 10
// with child 11 and grandchild 12 gives 10, 11, 12. Roots should not descend from one another, or
// processes appear twice.
std::vector<pid_t> WithDescendants(const std::vector<pid_t>& roots) {
  std::multimap<pid_t, pid_t> children;
  ForEachEntry("/proc", [&](const std::string& name) {
    if (!AllDigits(name)) return;
    const auto pid = static_cast<pid_t>(std::stol(name));
    children.emplace(ParentOf(pid), pid);
  });
  std::vector<pid_t> all = roots;
  // Goes by index because push_back may reallocate the vector and invalidate iterators.
  for (std::size_t next = 0; next < all.size(); ++next) {
    const auto [first, last] = children.equal_range(all[next]);
    for (auto child = first; child != last; ++child) all.push_back(child->second);
  }
  return all;
}
