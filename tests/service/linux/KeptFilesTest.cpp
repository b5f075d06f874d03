// A port's printout and job index kept open between connections, on a
// system where another program may delete, replace, rename, empty or
// protect a file the service holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Files.h"
#include "service/OrvelJobIndex.h"
#include "tests/service/JobLines.h"
#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

class KeptFilesTest : public SessionFixture {};

// The port's lines must go to the file of the index's name, below a header,
// whatever became of the file that was kept open.
TEST_F(KeptFilesTest, AnIndexChangedWhileKeptIsOpenedAnewWithItsHeader) {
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

// The port's printout, kept open between connections without being held,
// is the file of its name at every connection: a file moved away keeps what
// it held, a new one starts with the next job, and one made read-only
// refuses it.
TEST_F(KeptFilesTest, APrintoutChangedBetweenConnectionsIsTheFileOfItsNameAgain) {
  namespace fs = std::filesystem;
  const std::string printout = PortFile(6000, ".mon");
  const std::string moved = printout + ".archived";
  const struct {
    const char* change;
    std::function<void()> apply;
    const char* expected;  // the printout after the job named by the change
  } changes[] = {
      {"kept", [] {}, "first\r\nkept\r\n"},
      {"deleted", [&] { fs::remove(printout); }, "deleted\r\n"},
      {"moved", [&] { fs::rename(printout, moved); }, "moved\r\n"},
      {"replaced", [&] {
         WriteAll(printout + ".new", "other\r\n");
         fs::rename(printout + ".new", printout);
       },
       "other\r\nreplaced\r\n"},
      {"emptied", [&] { fs::resize_file(printout, 0); }, "emptied\r\n"},
  };
  RecordConnection(6000, "first");
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    change.apply();
    RecordConnection(6000, change.change);
    EXPECT_EQ(Printout(6000), change.expected);
    EXPECT_FALSE(platform::IsHeldByWriter(printout));
  }
  EXPECT_EQ(ReadIfExists(moved), "deleted\r\n");
  EXPECT_FALSE(platform::IsHeldByWriter(moved));

  fs::permissions(printout, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  FakeConnection refused("10.0.0.7", 1030, 6000);
  module->TCPServerConnect(refused);
  EXPECT_EQ(refused.resets, 1) << "a read-only printout refuses the connection";
  EXPECT_EQ(Printout(6000), "emptied\r\n");
}

}  // namespace
}  // namespace orvel::test
