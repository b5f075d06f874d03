#include "common/OrvelServerLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

// A second process is made with fork, which only POSIX systems have.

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

}  // namespace
}  // namespace orvel
