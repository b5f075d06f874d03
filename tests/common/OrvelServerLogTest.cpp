#include "common/OrvelServerLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/TempDir.h"

namespace orvel {
namespace {

using test::ReadAll;
using test::TempDir;

class ServerLogTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("06000.mon");
};

// The bytes one record without time stamp leaves in the file.
std::string RecordBytes(const std::string& path, const std::string& text) {
  { TServerLog(path).AddLine(text, true); }
  return ReadAll(path);
}

TEST_F(ServerLogTest, RecordsEndInOneLineEndAndLoseOnlyOneFinalLineEnd) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"abc\r\n", "abc\r\n"},
      {"abc", "abc\r\n"},
      {"\r\n", "\r\n\r\n"},
      {"ab\r\n\r\n", "ab\r\n\r\n"},
      {"ab\n", "ab\n\r\n"},
      {"", "\r\n"},
      {std::string("a\0b\r", 4), std::string("a\0b\r\r\n", 6)},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string file = dir.File("case" + std::to_string(index++));
    EXPECT_EQ(RecordBytes(file, c.text), c.expected) << "text " << ::testing::PrintToString(c.text);
  }
}

TEST(ServerLogTimeStamp, HasTheFixedLayoutInLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  using namespace std::chrono;
  const auto when = sys_days{year{2024} / March / 5} + hours{7} + minutes{8} + seconds{9} + milliseconds{45};
  EXPECT_EQ(TServerLog::FormatTimeStamp(when), "[2024-03-05 07:08:09,045]: ");
  EXPECT_EQ(TServerLog::TimeStampPrefix(true), "");
  EXPECT_EQ(TServerLog::TimeStampPrefix(false).size(), 27u);
}

TEST_F(ServerLogTest, StampedRecordCarriesThePrefix) {
  { TServerLog(path).AddLine("hello", false); }
  const std::string content = ReadAll(path);
  ASSERT_EQ(content.size(), 27u + 5u + 2u);
  EXPECT_EQ(content.substr(0, 1), "[");
  EXPECT_EQ(content.substr(25, 2), ": ");
  EXPECT_EQ(content.substr(27), "hello\r\n");
}

// The span follows the file as it is: emptied by another program, the next
// record starts at 0 again.
TEST_F(ServerLogTest, AddLineReportsWhereEachRecordWent) {
  test::WriteAll(path, "old");
  TServerLog log(path);
  const auto first = log.AddLine("ab\r\n", true);
  EXPECT_EQ(first.Start, 3U);
  EXPECT_EQ(first.End, 7U);
  const auto stamped = log.AddLine("x", false);
  EXPECT_EQ(stamped.Start, 7U);
  EXPECT_EQ(stamped.End, 7U + 27U + 3U);
  std::filesystem::resize_file(path, 0);
  const auto afterEmptying = log.AddLine("c", true);
  EXPECT_EQ(afterEmptying.Start, 0U);
  EXPECT_EQ(afterEmptying.End, 3U);
  EXPECT_EQ(log.EndOffset(), 3U);
  EXPECT_EQ(TServerLog("").AddLine("queued", true).End, 0U);
}

TEST_F(ServerLogTest, OpeningAppendsToWhatIsThere) {
  test::WriteAll(path, "old line without end");
  { TServerLog(path).AddLine("new", true); }
  EXPECT_EQ(ReadAll(path), "old line without endnew\r\n");
}

TEST_F(ServerLogTest, OpenWithoutAppendEmptiesTheFileAndASecondOpenChangesNothing) {
  test::WriteAll(path, "old");
  TServerLog log("");
  log.Open(path, false);
  log.Open(dir.File("other.mon"), true);
  log.AddLine("x", true);
  EXPECT_EQ(log.FileName(), path);
  EXPECT_FALSE(std::filesystem::exists(dir.File("other.mon")));
  EXPECT_EQ(ReadAll(path), "x\r\n");
}

TEST_F(ServerLogTest, LinesQueuedBeforeOpenComeFirstWithTheirOwnStamp) {
  TServerLog log("");
  EXPECT_FALSE(log.Opened());
  log.AddLine("first\r\n", true);
  log.AddLine("second", false);
  log.Open(path, true);
  log.AddLine("third", true);
  const std::string content = ReadAll(path);
  EXPECT_EQ(content.substr(0, 7), "first\r\n");
  EXPECT_EQ(content.substr(7, 1), "[");
  EXPECT_EQ(content.substr(34), "second\r\nthird\r\n");
}

TEST_F(ServerLogTest, WriterWithoutNameWritesNothing) {
  { TServerLog("").AddLine("lost", true); }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(ServerLogTest, SecondWriterIsRefusedWithCode32WhileTheFirstKeepsWriting) {
  TServerLog first(path);
  try {
    TServerLog second(path);
    FAIL() << "second writer opened";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, 32);
    EXPECT_STREQ(error.what(), "I/O error 32");
  }
  first.AddLine("still here", true);
  EXPECT_EQ(ReadAll(path), "still here\r\n");
}

TEST_F(ServerLogTest, WriterInAnotherProcessIsRefusedToo) {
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

TEST_F(ServerLogTest, AFileIsFreeAgainOnceItsWriterIsGone) {
  { TServerLog first(path); }
  EXPECT_NO_THROW(TServerLog second(path));
}

TEST_F(ServerLogTest, OpenFailuresCarryTheirCodeAndMessage) {
  std::filesystem::create_directory(dir.File("06001.mon"));
  const std::string readOnly = dir.File("06002.mon");
  test::WriteAll(readOnly, "kept");
  chmod(readOnly.c_str(), 0444);
  struct Case {
    std::string path;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {dir.File("missing/06000.mon"), 3, "Invalid filename"},
      {dir.File("06001.mon"), 5, "File access denied"},
      {readOnly, 5, "File access denied"},
  };
  for (const auto& c : cases) {
    try {
      TServerLog log(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode, c.code) << c.path;
      EXPECT_STREQ(error.what(), c.message) << c.path;
    }
  }
  EXPECT_EQ(ReadAll(readOnly), "kept");
}

TEST(InOutError, OtherCodesGiveTheGenericMessage) {
  EXPECT_STREQ(EInOutError(2).what(), "File not found");
  EXPECT_STREQ(EInOutError(4).what(), "Too many open files");
  EXPECT_STREQ(EInOutError(112).what(), "I/O error 112");
}

TEST_F(ServerLogTest, ReaderSeesEveryCompletedRecordWhileTheWriterIsOpen) {
  TServerLog log(path);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    const std::string line = "line " + std::to_string(i);
    log.AddLine(line, true);
    expected += line + "\r\n";
    ASSERT_EQ(LoadFileShared(path), expected);
  }
}

TEST_F(ServerLogTest, RecordsFromManyThreadsNeverInterleave) {
  TServerLog log(path);
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      const std::string text(static_cast<std::size_t>(100 + t), static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) log.AddLine(text, i % 2 == 0);
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string content = ReadAll(path);
  std::size_t start = 0;
  int records = 0;
  while (start < content.size()) {
    const auto end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = content.substr(start, end - start);
    if (line.starts_with("[")) line = line.substr(27);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line, std::string(line.size(), line[0]));
    EXPECT_EQ(line.size(), 100u + static_cast<std::size_t>(line[0] - 'a'));
    ++records;
    start = end + 2;
  }
  EXPECT_EQ(records, kThreads * kLines);
}

TEST_F(ServerLogTest, LoadFileSharedReportsAMissingFile) {
  try {
    LoadFileShared(path);
    FAIL();
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + path + "\". No such file or directory");
  }
}

TEST(SystemErrorText, TrimsTheEndAndIsEmptyForUnknownCodes) {
  EXPECT_EQ(SystemErrorText(2), "No such file or directory");
  EXPECT_EQ(SystemErrorText(32), "The file is being written by another process");
  EXPECT_EQ(SystemErrorText(112), "No space left on device");
  EXPECT_EQ(SystemErrorText(987654), "");
}

TEST_F(ServerLogTest, MoveFileReplacingReplacesAnExistingTarget) {
  const std::string target = dir.File("target.log");
  test::WriteAll(path, "new");
  test::WriteAll(target, "old");
  MoveFileReplacing(path, target);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ReadAll(target), "new");
}

TEST_F(ServerLogTest, MoveFileReplacingRefusesAHeldFileAndKeepsBoth) {
  const std::string target = dir.File("target.log");
  test::WriteAll(target, "old");
  TServerLog log(path);
  log.AddLine("live", true);
  try {
    MoveFileReplacing(path, target);
    FAIL() << "moved a held file";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Podczas przenoszenia pliku " + path +
                                             " wyst\xB9pi\xB3 b\xB3\xB9" "d 32: "
                                             "The file is being written by another process");
  }
  EXPECT_EQ(ReadAll(path), "live\r\n");
  EXPECT_EQ(ReadAll(target), "old");
}

TEST_F(ServerLogTest, MoveFileReplacingReportsAMissingSource) {
  try {
    MoveFileReplacing(path, dir.File("x"));
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(" 2: No such file or directory"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace orvel
