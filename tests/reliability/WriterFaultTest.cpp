// The writer when the file cannot grow: a record cut short is taken back,
// so the next record does not run into half of it.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>

#include "common/OrvelServerLog.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Limits the size of the files this process writes, as a full disk would,
// for as long as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(WriterFaultTest, ARecordThatDoesNotFitIsTakenBackAndTheNextOneFollowsTheLastWholeRecord) {
  TempDir dir;
  const std::string path = dir.File("06000.mon");
  TServerLog log(path);
  log.AddLine("first", true);
  {
    const FileSizeLimit limit(64);
    EXPECT_THROW(log.AddLine(std::string(200, 'x'), true), EInOutError);
  }
  log.AddLine("after", true);
  EXPECT_EQ(ReadAll(path), "first\r\nafter\r\n");
}

}  // namespace
}  // namespace orvel::test
