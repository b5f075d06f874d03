#include "platform/DirectoryList.h"

#include <algorithm>
#include <cctype>

#include "platform/DirectoryListHooks.h"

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

}  // namespace

std::vector<DirectoryEntry> ListFiles(const std::string& directory, std::string_view mask) {
  std::vector<DirectoryEntry> entries =
      hooks::ListPlainFiles(directory, [mask](std::string_view name) { return MatchesMask(name, mask); });
  std::sort(entries.begin(), entries.end(), NameLessFolded);
  return entries;
}

}  // namespace orvel::platform
