#include "platform/DirectoryWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Notices arrive a moment after the change on some systems.
bool ChangedWithin(platform::DirectoryWatch& watch, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!watch.Changed()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(DirectoryWatch, TellsOfNewFilesAndOfAppendedBytes) {
  TempDir dir;
  WriteAll(dir.File("06000.mon"), "first\r\n");
  platform::DirectoryWatch watch(dir.Path().string() + "/");
  ASSERT_TRUE(watch.Watching());
  EXPECT_FALSE(watch.Changed());

  WriteAll(dir.File("06001.mon"), "new\r\n");
  EXPECT_TRUE(ChangedWithin(watch, std::chrono::seconds(5))) << "a new file";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  while (watch.Changed()) std::this_thread::sleep_for(std::chrono::milliseconds(50));

  {
    std::ofstream out(dir.File("06000.mon"), std::ios::binary | std::ios::app);
    out << "second\r\n";
  }
  EXPECT_TRUE(ChangedWithin(watch, std::chrono::seconds(5))) << "appended bytes";
}

TEST(DirectoryWatch, ADirectoryThatCannotBeWatchedTellsNothing) {
  TempDir dir;
  platform::DirectoryWatch watch(dir.File("missing") + "/");
  EXPECT_FALSE(watch.Watching());
  EXPECT_FALSE(watch.Changed());
}

}  // namespace
}  // namespace orvel::test
