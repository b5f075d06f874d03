// A job index kept open between connections, on a system where another
// program may delete, replace or empty a file the service holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "service/OrvelJobIndex.h"
#include "tests/service/JobLines.h"
#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

class KeptJobIndexTest : public SessionFixture {};

// The port's lines must go to the file of the index's name, below a header,
// whatever became of the file that was kept open.
TEST_F(KeptJobIndexTest, AnIndexChangedWhileKeptIsOpenedAnewWithItsHeader) {
  const std::string index = PortFile(6000, ".jobs");
  const struct {
    const char* change;
    std::function<void()> apply;
  } changes[] = {
      {"deleted", [&] { std::filesystem::remove(index); }},
      {"replaced", [&] {
         WriteAll(index + ".new", "");
         std::filesystem::rename(index + ".new", index);
       }},
      {"emptied", [&] { std::filesystem::resize_file(index, 0); }},
  };
  RecordConnection(6000, "first");
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    change.apply();
    RecordConnection(6000, change.change);
    const std::string text = ReadIfExists(index);
    EXPECT_TRUE(text.starts_with(std::string(kJobIndexHeader) + "\r\n")) << text;
    EXPECT_EQ(JobLines(text).size(), 1U);
  }
}

}  // namespace
}  // namespace orvel::test
