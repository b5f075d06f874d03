// The job index of the real program: one line per connection once it has
// ended, with the ending that ended it, offsets that fit the printout as it
// is, and nothing for a connection still open when the program is killed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "service/ZezUtils.h"
#include "tests/service/JobLines.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ServiceFiles.h"
#include "tests/support/TempDir.h"
#include "tests/system/ServiceProcess.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

class JobIndexSystemTest : public ::testing::Test {
 protected:
  std::uint16_t Start(const std::string& more = "") {
    const auto port = FindFreePortRange(1);
    WriteServiceIni(dir, port, 1, more);
    service.Start();
    EXPECT_TRUE(service.WaitUntilListening(port)) << service.Errors();
    return port;
  }

  std::string File(int port, const char* extension) const {
    return ReadIfExists(PortFile(dir, port, extension));
  }
  std::vector<JobLine> Jobs(int port) const { return JobLines(File(port, ".jobs")); }
  bool JobCountIs(int port, std::size_t count) const {
    // The header, the job lines and the empty rest after the last CR LF; the
    // lines of the records of added line ends are no jobs.
    return WaitUntil([&] {
      const auto lines = SplitText(File(port, ".jobs"), "\r\n");
      return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
               return !line.starts_with("+");
             })) == count + 2;
    });
  }
  static std::string Peer(const LoopbackPeer& peer) { return "127.0.0.1:" + std::to_string(peer.LocalPort()); }

  TempDir dir;
  ServiceProcess service{dir.Path().string()};
};

TEST_F(JobIndexSystemTest, ClosedTakenOverAndStoppedConnectionsEachGetTheirLine) {
  const auto port = Start();
  std::string first = Peer(LoopbackPeer(port));  // connects and closes at once, sending nothing
  ASSERT_TRUE(JobCountIs(port, 1));
  LoopbackPeer old(port);
  old.Send("invoice 42\n");
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == "invoice 42\r\n"; }));
  LoopbackPeer newer(port);
  newer.Send("invoice 42\n");
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == "invoice 42\r\ninvoice 42\r\n"; }));
  ASSERT_TRUE(JobCountIs(port, 2)) << "the job taken over ends when the newer one begins";
  EXPECT_EQ(service.Stop(), 0) << service.Errors();

  const auto jobs = Jobs(port);
  ASSERT_EQ(jobs.size(), 3U);
  EXPECT_EQ(jobs[0].ending, "closed");
  EXPECT_EQ(jobs[0].peer, first);
  EXPECT_EQ(jobs[0].received, 0U);
  EXPECT_EQ(jobs[1].ending, "takeover");
  EXPECT_EQ(jobs[1].peer, Peer(old));
  EXPECT_EQ(jobs[2].ending, "stopped");
  EXPECT_EQ(jobs[2].peer, Peer(newer));
  const std::uint64_t offsets[][2] = {{0, 0}, {0, 12}, {12, 24}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(jobs[i].start, offsets[i][0]) << i;
    EXPECT_EQ(jobs[i].end, offsets[i][1]) << i;
  }
  EXPECT_EQ(jobs[1].received, 11U);
  EXPECT_EQ(jobs[1].hash, jobs[2].hash) << "the same printout sent twice";
  EXPECT_NE(jobs[0].hash, jobs[1].hash);
}

// The index keeps the lines of the jobs that had ended; the job open when
// the program was killed has none, and the next run appends after it.
TEST_F(JobIndexSystemTest, AKilledServiceLosesOnlyTheLinesOfOpenJobs) {
  const auto port = Start();
  {
    LoopbackPeer done(port);
    done.Send("done");
  }
  ASSERT_TRUE(JobCountIs(port, 1));
  LoopbackPeer open(port);
  open.Send("open");
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == "done\r\nopen\r\n"; }));
  service.Kill();
  EXPECT_EQ(Jobs(port).size(), 1U);

  service.Start();
  ASSERT_TRUE(service.WaitUntilListening(port)) << service.Errors();
  {
    LoopbackPeer after(port);
    after.Send("after");
  }
  ASSERT_TRUE(JobCountIs(port, 2));
  const auto jobs = Jobs(port);
  EXPECT_EQ(jobs[0].end, 6U);
  EXPECT_EQ(jobs[1].start, 12U) << "after the bytes of the job that has no line";
  EXPECT_EQ(jobs[1].end, 19U);
  EXPECT_EQ(service.Stop(), 0);
}

// Emptied by hand between two connections: the next job's offsets are those
// of the file as it is now, which the older lines no longer fit.
TEST_F(JobIndexSystemTest, AfterThePrintoutIsEmptiedTheNextJobStartsAtZero) {
  const auto port = Start();
  {
    LoopbackPeer first(port);
    first.Send("first job");
  }
  ASSERT_TRUE(JobCountIs(port, 1));
  std::filesystem::resize_file(PortFile(dir, port, ".mon"), 0);
  {
    LoopbackPeer second(port);
    second.Send("2nd");
  }
  ASSERT_TRUE(JobCountIs(port, 2));
  const auto jobs = Jobs(port);
  EXPECT_EQ(jobs[0].end, 11U);
  EXPECT_EQ(jobs[1].start, 0U);
  EXPECT_EQ(jobs[1].end, 5U);
  EXPECT_EQ(File(port, ".mon"), "2nd\r\n");
  EXPECT_EQ(service.Stop(), 0);
}

// The program may not write its files beyond 64 KiB: the chunk that crosses
// the limit ends its connection as write-failed and its bytes up to the
// limit stay.
TEST_F(JobIndexSystemTest, AFailedWriteEndsTheJobAsWriteFailed) {
  constexpr rlim_t kLimit = 64 * 1024;
  service.FileSizeLimit = kLimit;
  const auto port = Start("CreateLog=0\n");
  WriteAll(PortFile(dir, port, ".mon"), std::string(kLimit - 10, '.'));
  {
    LoopbackPeer failing(port);
    failing.Send(std::string(100, 'x'));
    EXPECT_TRUE(failing.ClosedByServerWithin(5s));
  }
  ASSERT_TRUE(JobCountIs(port, 1));
  const auto jobs = Jobs(port);
  EXPECT_EQ(jobs[0].ending, "write-failed");
  EXPECT_EQ(jobs[0].received, 100U);
  EXPECT_EQ(jobs[0].start, kLimit - 10);
  EXPECT_EQ(jobs[0].end, kLimit);
  EXPECT_EQ(File(port, ".mon").substr(kLimit - 10), std::string(10, 'x'));
  EXPECT_TRUE(service.Running());
  EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
}  // namespace orvel::test
