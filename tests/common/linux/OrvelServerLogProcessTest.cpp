#include "common/OrvelServerLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TempDir.h"

// What only POSIX systems allow: a second process made with fork, and
// another program emptying a file that a writer holds.

namespace orvel {
namespace {

TEST(ServerLogProcessTest, WriterInAnotherProcessIsRefusedToo) {
  const test::TempDir dir;
  const std::string path = dir.File("06000.mon");
  TServerLog first(path);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      TServerLog second(path);
    } catch (const EInOutError& error) {
      code = error.ErrorCode;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 32);
}

TEST(ServerLogProcessTest, RecordsAfterAnotherProgramEmptiedTheFileStartAtItsNewEnd) {
  const test::TempDir dir;
  const std::string path = dir.File("06000.mon");
  TServerLog log(path);
  log.AddLine("ab", true);
  std::filesystem::resize_file(path, 0);
  const auto afterEmptying = log.AddLine("c", true);
  EXPECT_EQ(afterEmptying.Start, 0U);
  EXPECT_EQ(afterEmptying.End, 3U);
  EXPECT_EQ(log.EndOffset(), 3U);
}

}  // namespace
}  // namespace orvel
