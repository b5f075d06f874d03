// The writer when the file cannot grow: what of a record reached the file
// stays, and the next record begins on a line of its own.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>

#include "common/OrvelServerLog.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {


// "first" CR LF is 7 bytes; the record that fails is 200 x, CR, LF.
TEST(WriterFaultTest, ARecordCutShortKeepsItsBytesAndTheNextRecordBeginsOnAFreshLine) {
  const std::string x(200, 'x');
  const struct {
    rlim_t limit;
    std::size_t kept;
    std::string expected;
  } cases[] = {
      {7, 0, "first\r\nafter\r\n"},                                  // nothing of it fits
      {64, 57, "first\r\n" + x.substr(0, 57) + "\r\nafter\r\n"},    // part of its text
      {208, 201, "first\r\n" + x + "\r\nafter\r\n"},                // all but the LF
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("06000.mon");
    TServerLog log(path);
    log.AddLine("first", true);
    try {
      const FileSizeLimit limit(c.limit);
      log.AddLine(x, true);
      ADD_FAILURE() << "the record fitted under " << c.limit;
    } catch (const EWriteError& error) {
      EXPECT_EQ(error.Kept, c.kept) << c.limit;
      EXPECT_EQ(error.Length, 202U);
      EXPECT_EQ(error.Span.Start, 7U) << c.limit;
      EXPECT_EQ(error.Span.End, 7U + c.kept) << c.limit;
    }
    const auto after = log.AddLine("after", true);
    EXPECT_EQ(ReadAll(path), c.expected) << c.limit;
    EXPECT_EQ(after.End - after.Start, 7U) << "the owed line end belongs to the record cut short";
  }
}

// The connection whose record was cut short ends and closes the file; the
// next connection's writer must still begin on a fresh line.
TEST(WriterFaultTest, ALaterWriterOfTheFileOwesTheLineEndToo) {
  TempDir dir;
  const std::string path = dir.File("06000.mon");
  {
    TServerLog log(path);
    const FileSizeLimit limit(10);
    EXPECT_THROW(log.AddLine("0123456789abc", true), EWriteError);
  }
  {
    const FileSizeLimit limit(11);
    TServerLog log(path);
    EXPECT_THROW(log.AddLine("next", true), EWriteError) << "only the owed CR fits";
  }
  TServerLog(path).AddLine("next", true);
  EXPECT_EQ(ReadAll(path), "0123456789\r\nnext\r\n");
}

}  // namespace
}  // namespace orvel::test
