// The job index as the sessions keep it: one line per recorded connection,
// written when the connection ends, with the ending that ended it.

#include <gtest/gtest.h>

#include <functional>
#include <filesystem>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/Files.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TimeZone.h"
#include "service/OrvelJobIndex.h"
#include "service/OrvelKeptFiles.h"
#include "tests/service/JobLines.h"
#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

// In milliseconds. A period of exactly this length has not expired yet, which is why the tests
// advance the clock by one more.
constexpr std::int64_t kThirtyMinutes = 30 * 60 * 1000;

// Computes the expected hash independently of the service. The canonical form fixes the byte
// order, so the 16 bytes give the same 32 lowercase hex digits on every machine.
std::string Hash128(std::string_view bytes) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  std::string hex;
  // Two digits and the terminating NUL that snprintf writes.
  char digits[3];
  for (const unsigned char byte : canonical.digest) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}


class JobIndexTest : public SessionFixture {
 protected:
  // JobLines also checks the header and the form of each line, so every call validates the whole
  // index besides reading it.
  std::vector<JobLine> Jobs(std::uint16_t port) const { return JobLines(ReadIfExists(PortFile(port, ".jobs"))); }
};

TEST_F(JobIndexTest, EachConnectionGetsALineWithItsPlaceSizeHashAndEnding) {
  WriteAll(PortFile(6000, ".mon"), "before\r\n");
  FakeConnection first("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(first);
  Execute(first, "one\n");
  // The explicit length keeps the NUL, at which a plain literal would be cut to "t".
  Execute(first, std::string("t\0o", 3));
  // The first CR LF is also the end of the file, so the index holds its header line and nothing
  // more.
  EXPECT_EQ(ReadIfExists(PortFile(6000, ".jobs")).find("\r\n"), ReadIfExists(PortFile(6000, ".jobs")).size() - 2)
      << "a job still open has no line";
  module->TCPServerDisconnect(first);

  FakeConnection silent("10.0.0.8", 2048, 6000);
  module->TCPServerConnect(silent);
  module->TCPServerDisconnect(silent);

  FakeConnection again("10.0.0.7", 1026, 6000);
  module->TCPServerConnect(again);
  Execute(again, "one\n");
  Execute(again, std::string("t\0o", 3));
  module->TCPServerDisconnect(again);

  const auto jobs = Jobs(6000);
  ASSERT_EQ(jobs.size(), 3U);
  const std::string printout = Printout(6000);
  // The 7 bytes received become 10 in the printout: "one\n" gains a CR, and the last chunk, which
  // has no line end, gains CR LF. With the 8 bytes of "before\r\n" ahead of it, the job spans 8 to
  // 18.
  EXPECT_EQ(printout.substr(jobs[0].start, jobs[0].end - jobs[0].start), std::string("one\r\nt\0o\r\n", 10));
  EXPECT_EQ(jobs[0].start, 8U);
  EXPECT_EQ(jobs[0].received, 7U);
  EXPECT_EQ(jobs[0].hash, Hash128(std::string("one\nt\0o", 7))) << "the bytes as received";
  EXPECT_EQ(jobs[0].peer, "10.0.0.7:1025");
  EXPECT_EQ(jobs[0].ending, "closed");
  EXPECT_LE(jobs[0].started, jobs[0].ended);

  EXPECT_EQ(jobs[1].start, jobs[0].end) << "a connection that sent nothing lies at the printout's end";
  EXPECT_EQ(jobs[1].end, jobs[0].end);
  EXPECT_EQ(jobs[1].received, 0U);
  EXPECT_EQ(jobs[1].peer, "10.0.0.8:2048");

  EXPECT_EQ(jobs[2].start, jobs[1].end);
  EXPECT_EQ(jobs[2].end, printout.size());
  // The hash covers the received bytes alone, so another peer port and another place in the
  // printout do not change it.
  EXPECT_EQ(jobs[2].hash, jobs[0].hash) << "a job sent again shows as the same hash";
}

// Every way a connection ends, through the module's handlers as the listener
// calls them.
TEST_F(JobIndexTest, TheLineSaysHowTheConnectionEnded) {
  // Each case receives a connection that has already sent "data" and must leave no session behind,
  // its own extra connections included.
  const struct {
    const char* ending;
    std::function<void(FakeConnection&)> end;
  } cases[] = {
      {"closed", [this](FakeConnection& c) { module->TCPServerDisconnect(c); }},
      {"timeout",
       [this](FakeConnection& c) {
         c.timedOut = true;
         module->TCPServerDisconnect(c);
       }},
      {"idle",
       [this](FakeConnection& c) {
         clock.Advance(kThirtyMinutes + 1);
         // The expiry only asks the connection to disconnect; the handler call below then ends the
         // session, and the line must still say idle rather than closed.
         module->Sessions()->Find(&c)->Timer().CheckTimeout();
         EXPECT_EQ(c.disconnects, 1);
         module->TCPServerDisconnect(c);
       }},
      {"idle",  // its connection was gone already: the session ends at once
       [this](FakeConnection& c) {
         c.connected = false;
         clock.Advance(kThirtyMinutes + 1);
         module->Sessions()->Find(&c)->Timer().CheckTimeout();
       }},
      {"takeover",
       [this](FakeConnection& c) {
         // The newer connection uses the same local port and so the same index. The older job's
         // line is written first, which is why the loop below looks at jobs[0].
         FakeConnection newer("10.0.0.9", 3000, c.LocalPort());
         module->TCPServerConnect(newer);
         module->TCPServerDisconnect(c);
         EXPECT_EQ(Jobs(c.LocalPort()).size(), 1U) << "the newer connection's job is still open";
         module->TCPServerDisconnect(newer);
       }},
      {"stopped",
       [this](FakeConnection& c) {
         // The cases share one module, so any case placed after this one would run on a stopped
         // service.
         module->ServiceStop();
         module->TCPServerDisconnect(c);
       }},
  };
  std::uint16_t port = 6100;
  for (const auto& c : cases) {
    // A port of its own gives each case a fresh index, so jobs[0] cannot come from an earlier
    // case.
    FakeConnection peer("10.0.0.7", 1025, ++port);
    module->TCPServerConnect(peer);
    Execute(peer, "data");
    c.end(peer);
    const auto jobs = Jobs(port);
    ASSERT_GE(jobs.size(), 1U) << c.ending;
    EXPECT_EQ(jobs[0].ending, c.ending);
    EXPECT_EQ(jobs[0].received, 4U) << c.ending;
    EXPECT_EQ(module->Sessions()->Count(), 0U) << c.ending;
  }
}

// The printout cannot grow: what reached it stays, the job reaches to the
// end of it, the event log tells, and the next connection begins on a new
// line.
TEST_F(JobIndexTest, AFailedWriteEndsTheJobAsWriteFailedWithTheBytesThatReachedTheFile) {
  if (!FileSizeLimit::Supported()) GTEST_SKIP() << "this system cannot limit the size of written files";
  constexpr std::uint64_t kLimit = 1 << 20;
  // Leaves room for exactly 10 more bytes below the limit.
  WriteAll(PortFile(6000, ".mon"), std::string(kLimit - 10, '.'));
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  {
    // The limit covers only this write. The record is 102 bytes, 100 and the CR LF added to them,
    // of which 10 fit. The index line and the next connection's data are written after the block,
    // without the limit.
    const FileSizeLimit limit(kLimit);
    EXPECT_THROW(Execute(peer, std::string(100, 'x')), EInOutError);
  }
  module->TCPServerDisconnect(peer);

  FakeConnection next("10.0.0.7", 1026, 6000);
  module->TCPServerConnect(next);
  Execute(next, "next");
  module->TCPServerDisconnect(next);

  const auto jobs = Jobs(6000);
  ASSERT_EQ(jobs.size(), 2U);
  EXPECT_EQ(jobs[0].ending, "write-failed");
  EXPECT_EQ(jobs[0].start, kLimit - 10);
  EXPECT_EQ(jobs[0].end, kLimit);
  // Received counts what the peer sent, not what reached the file: 100 here, although start and
  // end are only 10 apart.
  EXPECT_EQ(jobs[0].received, 100U);
  EXPECT_EQ(Printout(6000).substr(kLimit - 10), std::string(10, 'x') + "\r\nnext\r\n");
  // The cut record ends at kLimit without a line end. The next connection's write supplies those
  // two bytes first, and its own job starts behind them.
  EXPECT_EQ(jobs[1].start, kLimit + 2) << "the owed line end belongs to the cut record";
  EXPECT_NE(Events(6000).find("Exception I/O error 27 while writing " + PortFile(6000, ".mon") +
                              ": 10 of 102 bytes of the record written"),
            std::string::npos)
      << Events(6000);
}

TEST_F(JobIndexTest, JobIndexOffWritesNoIndexAndAHeldIndexCostsOnlyTheLine) {
  // The module is not rebuilt, so the changed setting has to take effect for connections made
  // after it.
  WriteIni("CreateLog=1\nJobIndex=0\n");
  FakeConnection off("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(off);
  Execute(off, "no index");
  module->TCPServerDisconnect(off);
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".jobs")));

  WriteIni("CreateLog=1\n");
  // Holds the index until the test ends, so the session cannot open it. The printout must still be
  // recorded, and the failure shows in the event log.
  auto holder = platform::ExclusiveWriteFile::Open(PortFile(6001, ".jobs"), true);
  FakeConnection held("10.0.0.7", 1025, 6001);
  module->TCPServerConnect(held);
  Execute(held, "recorded");
  module->TCPServerDisconnect(held);
  EXPECT_EQ(Printout(6001), "recorded\r\n");
  EXPECT_NE(Events(6001).find("File access denied: " + PortFile(6001, ".jobs")), std::string::npos) << Events(6001);
  EXPECT_EQ(ReadIfExists(PortFile(6001, ".jobs")), "");
}

// A port's index stays open from one connection to the next and is closed
// once the idle check's ticks find it unused, or when the service stops.
TEST_F(JobIndexTest, APortsFilesAreKeptBetweenConnectionsUntilTheTicksFindThemUnusedOrTheServiceStops) {
  settings.TickInterval = std::chrono::milliseconds(20);
  // The new tick interval reaches the server through its constructor, so changing settings alone
  // would not be enough.
  module = std::make_unique<TOrvelTCPServer>(loop, settings);
  // The index is kept held; the printout is never held between connections.
  const auto held = [&](bool expected, const char* why) {
    EXPECT_EQ(platform::IsHeldByWriter(PortFile(6000, ".jobs")), expected) << why;
    EXPECT_FALSE(platform::IsHeldByWriter(PortFile(6000, ".mon"))) << why;
  };
  RecordConnection(6000, "one");
  held(true, "kept for the port's next connection");
  RecordConnection(6000, "two");
  EXPECT_EQ(Jobs(6000).size(), 2U);
  // Ticks happen only while the loop runs, so the files stayed open up to here; 100 ms leaves room
  // for several ticks of 20 ms.
  loop.RunFor(std::chrono::milliseconds(100));
  held(false, "closed once unused");

  RecordConnection(6000, "three");
  held(true, "kept again");
  module->ServiceStop();
  held(false, "the stopped service holds no file");
  // The index was closed and opened again between the second and third job, and the earlier lines
  // must survive that.
  EXPECT_EQ(Jobs(6000).size(), 3U);
  EXPECT_EQ(Printout(6000), "one\r\ntwo\r\nthree\r\n");
}

// Many ports printing at once must not run the process out of open files.
TEST_F(JobIndexTest, AtMostSoManyFilesAreKeptTheLongestUnusedClosedFirst) {
  const auto ports = static_cast<std::uint16_t>(TKeptFiles::kMostKept);
  // The bound is inclusive, so one port more than the limit prints. With a limit of 3, ports 6000
  // to 6003 would print and 6000, the longest unused, would be closed.
  for (std::uint16_t i = 0; i <= ports; ++i) RecordConnection(static_cast<std::uint16_t>(6000 + i), "job");
  // Port 6001 is now the longest unused of those kept. Using it again must reuse its open index
  // and close no other.
  RecordConnection(6001, "again");
  EXPECT_FALSE(platform::IsHeldByWriter(PortFile(6000, ".jobs")));
  EXPECT_TRUE(platform::IsHeldByWriter(PortFile(6001, ".jobs")));
  EXPECT_TRUE(platform::IsHeldByWriter(PortFile(static_cast<std::uint16_t>(6000 + ports), ".jobs")));
  EXPECT_EQ(Jobs(6001).size(), 2U);
  EXPECT_EQ(Printout(6001), "job\r\nagain\r\n");
}

// The zone strings follow the POSIX form, where the sign counts hours west of UTC: "CET-1" is one
// hour ahead, so 09:42 becomes 10:42+01:00, and "NST+3:30" is behind, giving 06:12-03:30.
TEST(JobTimeTest, LocalTimeWithMillisecondsAndTheUtcOffset) {
  using namespace std::chrono;
  const auto when = sys_days{year{2026} / December / 15} + hours{9} + minutes{42} + seconds{3} + milliseconds{123};
  const struct {
    const char* zone;
    const char* expected;
  } cases[] = {
      {"UTC0", "2026-12-15T09:42:03.123+00:00"},
      {"CET-1", "2026-12-15T10:42:03.123+01:00"},
      {"NST+3:30", "2026-12-15T06:12:03.123-03:30"},
  };
  for (const auto& c : cases) {
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatJobTime(when), c.expected) << c.zone;
  }
}

}  // namespace
}  // namespace orvel::test
