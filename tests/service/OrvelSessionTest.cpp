#include "service/OrvelSession.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/OrvelServerLog.h"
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

// Where a chunk's converted text already ends with a line end, the record
// keeps it instead of adding one, and its copy in the event log drops up to
// two: a table of chunk endings, also split across chunks, with the
// printout and the event lines each gives.
TEST_F(SessionTest, AChunksEndingDecidesItsRecordsLineEndInThePrintoutAndTheEventLog) {
  const struct {
    const char* ending;
    std::vector<std::string> chunks;
    std::string printout;
    std::string events;  // between the connect and disconnect lines
  } cases[] = {
      {"none", {"ab"}, "ab\r\n", "[ID] ab\r\n"},
      {"LF", {"ab\n"}, "ab\r\n", "[ID] ab\r\n"},
      {"CR LF", {"ab\r\n"}, "ab\r\r\n", "[ID] ab\r\r\n"},
      {"CR CR LF", {"ab\r\r\n"}, "ab\r\r\r\n", "[ID] ab\r\r\r\n"},
      {"two LFs", {"ab\n\n"}, "ab\r\n\r\n", "[ID] ab\r\n"},
      {"three LFs", {"ab\n\n\n"}, "ab\r\n\r\n\r\n", "[ID] ab\r\n\r\n"},
      {"LF alone", {"\n"}, "\r\n\r\n", "[ID] \r\n"},
      {"two LFs alone", {"\n\n"}, "\r\n\r\n", "[ID] \r\n"},
      {"one byte and LF", {"a\n"}, "a\r\n", "[ID] a\r\n"},
      {"CR, then LF", {"ab\r", "\n"}, "ab\r\r\n\r\n\r\n", "[ID] ab\r\r\n[ID] \r\n"},
      {"LF, then LF", {"a\n", "\n"}, "a\r\n\r\n\r\n", "[ID] a\r\n[ID] \r\n"},
      {"LF, then LF LF", {"ab\n", "\n\n"}, "ab\r\n\r\n\r\n", "[ID] ab\r\n[ID] \r\n"},
  };
  std::uint16_t port = 6000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    FakeConnection peer("10.0.0.7", 1025, ++port);
    module->TCPServerConnect(peer);
    for (const auto& chunk : c.chunks) Execute(peer, chunk);
    module->TCPServerDisconnect(peer);
    EXPECT_EQ(Printout(port), c.printout);
    const std::string peerText = "[ID] 010.000.000.007:01025 ";
    const std::string portText = "port 0" + std::to_string(port) + "\r\n";
    EXPECT_EQ(Events(port, &peer),
              peerText + "connected to " + portText + c.events + peerText + "disconnected from " + portText);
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

// A session fixture whose module tells the system log to a list.
class UnopenedFileTest : public SessionFixture {
 protected:
  UnopenedFileTest() {
    settings.SystemLog = [this](std::string_view line) { systemLog.emplace_back(line); };
    module = std::make_unique<TOrvelTCPServer>(loop, settings);
  }

  // The system log's line for a port file of port that could not be opened.
  std::string UnopenedLine(std::uint16_t port, const char* extension, const std::string& reason,
                           std::string_view outcome, const std::string& peer = "10.0.0.7:1025") const {
    static const std::map<std::string, std::string> roles = {
        {".mon", "the printout"}, {".log", "the event log"}, {".jobs", "the job index"}};
    return "Port " + PadNumber(port, 5, '0') + ": cannot open " + roles.at(extension) + " " +
           PortFile(port, extension) + ": " + reason + "; " + std::string(outcome) + " (connection from " + peer + ")";
  }

  std::vector<std::string> systemLog;
};

constexpr std::string_view kReset = "the connection is reset so that its sender keeps the job";
constexpr std::string_view kWithout = "the printout is recorded without it";

// Each port file that cannot be opened, as the sender, the files and the
// system log see it: only the printout costs the connection, which is reset
// before a byte is read; the event log and the job index only go missing
// from the record.
TEST_F(UnopenedFileTest, OnlyAnUnopenablePrintoutRefusesTheConnectionAndEveryOneIsInTheSystemLog) {
  enum class Block { Held, Folder };
  const std::string held = "I/O error 32 (" + SystemErrorText(platform::kSharingViolation) + ")";
  const struct {
    std::uint16_t port;
    const char* extension;
    Block block;
    bool recorded;
    const char* event;  // the event log's line about it, when it can be written
  } cases[] = {
      {6001, ".mon", Block::Held, false, "File access denied: "},
      {6002, ".mon", Block::Folder, false, "Exception "},
      {6003, ".log", Block::Held, true, nullptr},
      {6004, ".log", Block::Folder, true, nullptr},
      {6005, ".jobs", Block::Held, true, "File access denied: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + c.extension);
    const std::string blocked = PortFile(c.port, c.extension);
    std::optional<platform::ExclusiveWriteFile> holder;
    if (c.block == Block::Held) holder = platform::ExclusiveWriteFile::Open(blocked, true);
    if (c.block == Block::Folder) std::filesystem::create_directory(blocked);
    systemLog.clear();

    FakeConnection peer("10.0.0.7", 1025, c.port);
    EXPECT_NO_THROW(module->TCPServerConnect(peer));
    EXPECT_EQ(peer.resets, c.recorded ? 0 : 1);
    if (c.recorded) {
      Execute(peer, "job");
      module->TCPServerDisconnect(peer);
    }
    EXPECT_EQ(Printout(c.port), c.recorded ? "job\r\n" : "");
    EXPECT_EQ(module->Sessions()->Count(), 0U);

    ASSERT_EQ(systemLog.size(), 1U);
    const std::string expected = UnopenedLine(c.port, c.extension, "", c.recorded ? kWithout : kReset);
    const std::string prefix = expected.substr(0, expected.find(": ;"));
    EXPECT_TRUE(systemLog[0].starts_with(prefix + ": ")) << systemLog[0];
    EXPECT_TRUE(systemLog[0].ends_with(expected.substr(expected.find(": ;") + 2))) << systemLog[0];
    if (c.block == Block::Held) {
      EXPECT_EQ(systemLog[0], UnopenedLine(c.port, c.extension, held, c.recorded ? kWithout : kReset));
    }
    if (c.event != nullptr) {
      EXPECT_NE(Events(c.port, &peer).find(std::string("[ID] ") + c.event), std::string::npos) << Events(c.port);
      EXPECT_NE(Events(c.port).find(blocked), std::string::npos) << Events(c.port);
    }
  }
}

// Every connection to a port whose printout is held is reset, but the
// system log hears of it once a minute per port, then with the count of
// those it did not hear of.
TEST_F(UnopenedFileTest, AHeldPrintoutIsInTheSystemLogOnceAMinutePerPort) {
  auto first = platform::ExclusiveWriteFile::Open(PortFile(6000, ".mon"), true);
  auto second = platform::ExclusiveWriteFile::Open(PortFile(6001, ".mon"), true);
  const auto connect = [&](std::uint16_t port, std::uint16_t peerPort) {
    FakeConnection peer("10.0.0.7", peerPort, port);
    module->TCPServerConnect(peer);
    EXPECT_EQ(peer.resets, 1) << peerPort;
  };
  connect(6000, 1001);
  connect(6000, 1002);
  connect(6001, 1003);
  clock.Advance(TNoticeLimit::kInterval - 1);
  connect(6000, 1004);
  ASSERT_EQ(systemLog.size(), 2U);
  EXPECT_NE(systemLog[0].find(PortFile(6000, ".mon")), std::string::npos) << systemLog[0];
  EXPECT_NE(systemLog[1].find(PortFile(6001, ".mon")), std::string::npos) << systemLog[1];
  clock.Advance(1);
  connect(6000, 1005);
  ASSERT_EQ(systemLog.size(), 3U);
  EXPECT_TRUE(systemLog[2].ends_with("(connection from 10.0.0.7:1005); 2 more like it since the last such line"))
      << systemLog[2];
}

// A program folder where no file can be created: nothing is recorded, so
// the connection is reset, and the system log names the printout.
TEST_F(UnopenedFileTest, AFolderWhereNoFileCanBeCreatedResetsEveryConnection) {
  settings.ProgramFileName = dir.File("missing/OrvelServerService");
  module = std::make_unique<TOrvelTCPServer>(loop, settings);
  FakeConnection peer("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(peer);
  EXPECT_EQ(peer.resets, 1);
  ASSERT_EQ(systemLog.size(), 1U);
  EXPECT_TRUE(systemLog[0].starts_with("Port 06000: cannot open the printout " + dir.File("missing/06000.mon: ")))
      << systemLog[0];
  EXPECT_TRUE(systemLog[0].ends_with(std::string(kReset) + " (connection from 10.0.0.7:1025)")) << systemLog[0];
}

// A held printout stops only the connections that come while it is held.
TEST_F(UnopenedFileTest, APrintoutReleasedIsRecordedAgain) {
  auto holder = platform::ExclusiveWriteFile::Open(PortFile(6000, ".mon"), true);
  FakeConnection refused("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(refused);
  EXPECT_EQ(refused.resets, 1);
  holder.Close();
  FakeConnection later("10.0.0.7", 1026, 6000);
  module->TCPServerConnect(later);
  Execute(later, "recorded");
  EXPECT_EQ(later.resets, 0);
  EXPECT_EQ(Printout(6000), "recorded\r\n");
}

// Between a port's connections its printout is free for another writer,
// even where the service keeps it open: one held when the next connection
// comes refuses it, and once let go the port records into it again.
TEST_F(UnopenedFileTest, APrintoutHeldBetweenConnectionsRefusesOnlyWhileHeld) {
  RecordConnection(6000, "first");
  EXPECT_FALSE(platform::IsHeldByWriter(PortFile(6000, ".mon")));
  auto holder = platform::ExclusiveWriteFile::Open(PortFile(6000, ".mon"), true);
  holder.WriteAll(std::array<std::string_view, 1>{"theirs\r\n"});
  FakeConnection refused("10.0.0.7", 1025, 6000);
  module->TCPServerConnect(refused);
  EXPECT_EQ(refused.resets, 1);
  holder.Close();
  RecordConnection(6000, "second");
  EXPECT_EQ(Printout(6000), "first\r\ntheirs\r\nsecond\r\n");
}

TEST_F(SessionTest, AFailedConnectEventReleasesTheSession) {
  FakeConnection peer("not-an-address", 1025, 6000);
  EXPECT_THROW(module->TCPServerConnect(peer), std::invalid_argument);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  // The session's files are free again: another writer can hold them. The
  // printout is kept for the port's next connection until the service lets
  // its kept files go.
  EXPECT_NO_THROW(platform::ExclusiveWriteFile::Open(PortFile(6000, ".log"), true));
  module->ServiceStop();
  EXPECT_NO_THROW(platform::ExclusiveWriteFile::Open(PortFile(6000, ".mon"), true));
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
  EXPECT_NO_THROW(platform::ExclusiveWriteFile::Open(PortFile(6000, ".log"), true));
  module->ServiceStop();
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
