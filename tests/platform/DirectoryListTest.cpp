#include "platform/DirectoryList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

std::vector<std::string> Names(const std::vector<platform::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  return names;
}

TEST(DirectoryList, MasksMatchWithoutRegardToCaseAndNamesComeInFoldedOrder) {
  TempDir dir;
  for (const char* name : {"b.log", "06001.LOG", "A.log", "06000.log", "x.mon", "06000.log.bak", "log"})
    WriteAll(dir.File(name), "x");
  std::filesystem::create_directory(dir.Path() / "sub.log");

  const struct {
    const char* mask;
    std::vector<std::string> names;
  } cases[] = {
      {"*.log", {"06000.log", "06001.LOG", "A.log", "b.log"}},
      {"*.LOG", {"06000.log", "06001.LOG", "A.log", "b.log"}},
      {"0600?.log", {"06000.log", "06001.LOG"}},
      {"*.mon", {"x.mon"}},
      {"*log*", {"06000.log", "06000.log.bak", "06001.LOG", "A.log", "b.log", "log"}},
      {"?.log", {"A.log", "b.log"}},
      {"*", {"06000.log", "06000.log.bak", "06001.LOG", "A.log", "b.log", "log", "x.mon"}},
      {"*.txt", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(platform::ListFiles(dir.Path().string(), c.mask)), c.names) << c.mask;
}

TEST(DirectoryList, EntriesCarryTheLastWriteTimeAndAMissingDirectoryListsNothing) {
  TempDir dir;
  WriteAll(dir.File("06000.log"), "x");
  const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  std::filesystem::last_write_time(dir.File("06000.log"), written);
  const auto entries = platform::ListFiles(dir.Path().string(), "*.log");
  ASSERT_EQ(entries.size(), 1U);
  const auto age = std::chrono::system_clock::now() - entries[0].LastWriteTime;
  EXPECT_GT(age, std::chrono::hours(29));
  EXPECT_LT(age, std::chrono::hours(31));

  EXPECT_TRUE(platform::ListFiles(dir.File("missing"), "*").empty());
}

}  // namespace
}  // namespace orvel::test
