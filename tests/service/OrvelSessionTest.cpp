#include "service/OrvelSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/Files.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/service/SessionFixture.h"

namespace orvel::test {
namespace {

TEST(FormatIPAddressTest, FillsTheFirstFourPartsToThreeDigits) {
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"192.168.1.20", "192.168.001.020"}, {"10.0.0.7", "010.000.000.007"}, {"1.2.3.4", "001.002.003.004"},
      {"1.2.3.4.5", "001.002.003.004"},    {".1.2.3", "000.001.002.003"},   {"1.2.3.4.", "001.002.003.004"},
      {"1234.5.6.7", "1234.005.006.007"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatIPAddress(c.address), c.expected) << c.address;
}

TEST(FormatIPAddressTest, FailsForFewerThanFourParts) {
  for (const char* address : {"1.2.3", "1.2.3.", "", "localhost"}) {
    EXPECT_THROW(FormatIPAddress(address), std::invalid_argument) << address;
  }
}

// The conversion works a word at a time: LF bytes at every place of a word
// and texts of every length around a word's size.
TEST(ConvertLineEndsTest, EveryLfBecomesCrLfWhereverItLies) {
  for (std::size_t length = 0; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'a');
      text[at] = '\n';
      if (at + 3 < length) text[at + 3] = '\n';
      text[length - 1] = length % 2 ? '\r' : '\0';
      std::string expected;
      for (const char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
      std::string converted = "kept";
      ConvertLineEnds(text, converted);
      EXPECT_EQ(converted, "kept" + expected) << "length " << length << ", LF at " << at;
    }
  }
}

using SessionTest = SessionFixture;

TEST_F(SessionTest, EveryChunkBecomesOneLineWithLineEndsConverted) {
  const struct {
    std::string chunk;
    std::string appended;
  } cases[] = {
      {"ab\n", "ab\r\n"},       {"ab\r\n", "ab\r\r\n"},        {"ab", "ab\r\n"},
      {"a\nb", "a\r\nb\r\n"},   {"\n", "\r\n\r\n"},            {std::string("x\0y\n\0", 5), std::string("x\0y\r\n\0\r\n", 8)},
  };
  std::uint16_t port = 6000;
  for (const auto& c : cases) {
    FakeConnection peer("10.0.0.7", 1025, ++port);
    module->TCPServerConnect(peer);
    Execute(peer, c.chunk);
    EXPECT_EQ(Printout(port), c.appended) << "chunk of " << c.chunk.size() << " bytes on port " << port;
    module->TCPServerDisconnect(peer);
  }
}

TEST_F(SessionTest, TwoChunksGiveTwoLines) {
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  Execute(peer, "a");
  Execute(peer, "b\n");
  EXPECT_EQ(Printout(6000), "a\r\nb\r\n");
}

TEST_F(SessionTest, EventLogHoldsConnectChunksAndDisconnect) {
  FakeConnection peer("10.0.0.7", 1025, 6003);
  module->TCPServerConnect(peer);
  Execute(peer, "one\ntwo");
  Execute(peer, "three\r\n");
  module->TCPServerDisconnect(peer);
  EXPECT_EQ(Events(6003, &peer),
            "[ID] 010.000.000.007:01025 connected to port 06003\r\n"
            "[ID] one\r\ntwo\r\n"
            "[ID] three\r\r\n"
            "[ID] 010.000.000.007:01025 disconnected from port 06003\r\n");
  EXPECT_GE(IdentifierOf(&peer).size(), 8U);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
}

TEST_F(SessionTest, CreateLogIsReadAnewForEveryConnection) {
  WriteIni("CreateLog=0\n");
  FakeConnection first("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(first);
  Execute(first, "quiet");
  module->TCPServerDisconnect(first);
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".log")));
  EXPECT_EQ(Printout(6000), "quiet\r\n");

  WriteIni("CreateLog=yes\n");  // not an integer: off
  FakeConnection second("10.0.0.7", 1026, 6000);
  module->TCPServerConnect(second);
  module->TCPServerDisconnect(second);
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".log")));

  WriteIni("CreateLog=1\n");
  FakeConnection third("10.0.0.7", 1027, 6000);
  module->TCPServerConnect(third);
  EXPECT_EQ(Events(6000, &third), "[ID] 010.000.000.007:01027 connected to port 06000\r\n");
}

TEST_F(SessionTest, ASecondPortGetsItsOwnSession) {
  WriteIni("CreateLog=0\n");
  FakeConnection first("10.0.0.7", 1025, 6000);
  FakeConnection second("10.0.0.8", 1025, 6001);
  module->TCPServerConnect(first);
  module->TCPServerConnect(second);
  Execute(first, "to 6000");
  Execute(second, "to 6001");
  EXPECT_EQ(module->Sessions()->Count(), 2U);
  EXPECT_EQ(first.terminates, 0);
  EXPECT_EQ(Printout(6000), "to 6000\r\n");
  EXPECT_EQ(Printout(6001), "to 6001\r\n");
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".log")));
  EXPECT_FALSE(std::filesystem::exists(PortFile(6001, ".log")));
}

TEST_F(SessionTest, TakeoverEndsTheOldConnectionSilentlyAndAppendsTheNewOne) {
  FakeConnection old("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(old);
  Execute(old, "old data");

  FakeConnection newer("10.0.0.8", 2048, 6000);
  module->TCPServerConnect(newer);
  EXPECT_EQ(old.terminates, 1);
  EXPECT_EQ(module->Sessions()->Count(), 1U);

  // The old connection's buffered bytes must not reach the new files.
  Execute(old, "late old data");
  EXPECT_EQ(old.disconnects, 1);
  module->TCPServerDisconnect(old);
  Execute(newer, "new data");

  EXPECT_EQ(Printout(6000), "old data\r\nnew data\r\n");
  const std::string events = Events(6000);
  EXPECT_EQ(events.find("late old data"), std::string::npos);
  EXPECT_EQ(events.find("disconnected"), std::string::npos) << "no event for the connection taken over";
  EXPECT_NE(events.find("010.000.000.008:02048 connected to port 06000"), std::string::npos);
}

// The old connection keeps serving chunks on its own thread while a newer
// connection takes the session over: from the first byte of the new
// connection on, no byte of the old one may follow in the printout.
TEST_F(SessionTest, TakeoverDuringAReadKeepsTheOldConnectionOut) {
  for (int round = 0; round < 20; ++round) {
    const auto port = static_cast<std::uint16_t>(7000 + round);
    FakeConnection old("10.0.0.7", 1025, port);
    module->TCPServerConnect(old);
    std::atomic<bool> started{false};
    std::thread oldThread([&] {
      while (old.connected) {
        Execute(old, "O");
        started = true;
      }
    });
    while (!started) std::this_thread::yield();
    FakeConnection newer("10.0.0.8", 1025, port);
    module->TCPServerConnect(newer);
    Execute(newer, "N");
    oldThread.join();
    module->TCPServerDisconnect(old);
    Execute(newer, "N");
    module->TCPServerDisconnect(newer);

    const std::string printout = Printout(port);
    const auto firstNew = printout.find('N');
    ASSERT_NE(firstNew, std::string::npos);
    EXPECT_EQ(printout.find('O', firstNew), std::string::npos) << printout;
    EXPECT_EQ(module->Sessions()->Count(), 0U);
  }
}

TEST_F(SessionTest, MoreConnectionsThanPooledSessionsGrowThePool) {
  WriteIni("CreateLog=0\n");
  std::vector<std::unique_ptr<FakeConnection>> peers;
  for (std::uint16_t i = 0; i < 151; ++i) {
    peers.push_back(std::make_unique<FakeConnection>("10.0.0.7", 1025, static_cast<std::uint16_t>(6000 + i)));
    module->TCPServerConnect(*peers.back());
  }
  EXPECT_EQ(module->Sessions()->Pool().Count(), 151U);
  EXPECT_EQ(module->Sessions()->Count(), 151U);
  Execute(*peers.back(), "last");
  EXPECT_EQ(Printout(6150), "last\r\n");
  for (auto& peer : peers) module->TCPServerDisconnect(*peer);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_EQ(module->Sessions()->Pool().Count(), 151U);
}

TEST_F(SessionTest, APrintoutHeldByAnotherWriterIsReportedAndTheSessionFreed) {
  auto holder = platform::ExclusiveWriteFile::Open(PortFile(6000, ".mon"), true);
  FakeConnection peer("10.0.0.7", 1025, 6000);
  try {
    module->TCPServerConnect(peer);
    FAIL() << "the connect handler must fail";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "I/O error 32");
  }
  EXPECT_EQ(Events(6000, &peer), "[ID] File access denied: " + PortFile(6000, ".mon") + "\r\n");
  EXPECT_EQ(module->Sessions()->Count(), 0U);

  holder.Close();
  FakeConnection later("10.0.0.7", 1026, 6000);
  module->TCPServerConnect(later);
  Execute(later, "recorded");
  EXPECT_EQ(Printout(6000), "recorded\r\n");
}

TEST_F(SessionTest, AFailedConnectEventReleasesTheSession) {
  FakeConnection peer("not-an-address", 1025, 6000);
  EXPECT_THROW(module->TCPServerConnect(peer), std::invalid_argument);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  // The port's files are free again: another writer can hold them.
  EXPECT_NO_THROW(platform::ExclusiveWriteFile::Open(PortFile(6000, ".mon"), true));
  EXPECT_NO_THROW(platform::ExclusiveWriteFile::Open(PortFile(6000, ".log"), true));
}

// The session taken over is free again when the newer connection fails to
// begin: it must not stay listed as in use.
TEST_F(SessionTest, ATakeoverWhoseConnectionFailsToBeginLeavesNoSessionInUse) {
  FakeConnection old("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(old);
  FakeConnection broken("not-an-address", 1026, 6000);
  EXPECT_THROW(module->TCPServerConnect(broken), std::invalid_argument);
  EXPECT_EQ(old.terminates, 1);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_EQ(module->Sessions()->Find(&old), nullptr);
}


// An event log that cannot grow must not cost the printout its chunk. The
// file-size limit lets the connect event in and refuses the chunk's copy.
TEST_F(SessionTest, AChunkReachesThePrintoutWhenItsEventLogCopyFails) {
  if (!FileSizeLimit::Supported()) GTEST_SKIP() << "this system cannot limit the size of written files";
  constexpr std::uint64_t kLimit = 1 << 20;
  WriteAll(PortFile(6000, ".log"), std::string(kLimit - 150, '.'));
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);

  const std::string chunk(200, 'x');
  {
    const FileSizeLimit limit(kLimit);
    EXPECT_THROW(Execute(peer, chunk), EInOutError);
  }

  EXPECT_EQ(Printout(6000), chunk + "\r\n");
}

// The session is released even when its disconnect event cannot be
// written; otherwise it would hold the port's files until a takeover.
TEST_F(SessionTest, ASessionIsReleasedWhenItsDisconnectEventFails) {
  if (!FileSizeLimit::Supported()) GTEST_SKIP() << "this system cannot limit the size of written files";
  constexpr std::uint64_t kLimit = 1 << 20;
  WriteAll(PortFile(6000, ".log"), std::string(kLimit - 100, '.'));
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);

  {
    const FileSizeLimit limit(kLimit);
    EXPECT_THROW(module->TCPServerDisconnect(peer), EInOutError);
  }

  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_NO_THROW(platform::ExclusiveWriteFile::Open(PortFile(6000, ".mon"), true));
}

TEST_F(SessionTest, AConnectionAcceptedWhileStoppingIsClosedUnrecorded) {
  module->ServiceStop();
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  EXPECT_EQ(peer.disconnects, 1);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  module->TCPServerDisconnect(peer);
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".mon")));
  EXPECT_FALSE(std::filesystem::exists(PortFile(6000, ".log")));
}

}  // namespace
}  // namespace orvel::test
