// The real program, run in the foreground from a temporary directory with
// its own configuration file, talking to peers on loopback sockets.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "service/ZezUtils.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ServiceFiles.h"
#include "tests/support/TempDir.h"
#include "tests/system/ServiceProcess.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

std::string Port5(int port) { return PadNumber(port, 5, '0'); }

class ServiceSystemTest : public ::testing::Test {
 protected:
  void WriteIni(const std::string& body) { WriteServiceIni(dir, body); }

  // Starts the program on count fresh ports and waits until the last one
  // listens.
  std::uint16_t StartOnRange(int count, const std::string& more = "CreateLog=1\n") {
    const auto first = FindFreePortRange(count);
    WriteIni("PortMin=" + std::to_string(first) + "\nPortMax=" + std::to_string(first + count - 1) + "\n" + more);
    service.Start();
    EXPECT_TRUE(service.WaitUntilListening(static_cast<std::uint16_t>(first + count - 1))) << service.Errors();
    return first;
  }

  std::string File(int port, const char* extension) const { return ReadIfExists(dir.File(Port5(port) + extension)); }

  // The event log with its time stamps checked and removed and the
  // connection identifiers, which must be upper-case hexadecimal of at least
  // eight digits, shown as "[ID]".
  std::string Events(int port) const {
    const std::string text =
        std::regex_replace(File(port, ".log"), std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\]: )"), "");
    return std::regex_replace(text, std::regex(R"(\[[0-9A-F]{8,}\] )"), "[ID] ");
  }

  TempDir dir;
  ServiceProcess service{dir.Path().string()};
};

TEST_F(ServiceSystemTest, RecordsEveryChunkAsALineAndLogsTheConnection) {
  const auto port = StartOnRange(1);
  const std::string chunks[] = {"ab\n", "ab\r\n", "ab", "a\nb", "\n", std::string("n\0l\n", 4)};
  const std::string lines[] = {"ab\r\n", "ab\r\r\n", "ab\r\n", "a\r\nb\r\n", "\r\n\r\n", std::string("n\0l\r\n", 5)};
  std::string expected;
  std::uint16_t peerPort = 0;
  {
    LoopbackPeer peer(port);
    peerPort = peer.LocalPort();
    for (std::size_t i = 0; i < std::size(chunks); ++i) {
      peer.Send(chunks[i]);
      expected += lines[i];
      ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == expected; })) << "after chunk " << i << ": " << ::testing::PrintToString(File(port, ".mon"));
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".log").find("disconnected") != std::string::npos; }));
  const std::string peerText = "127.000.000.001:" + Port5(peerPort);
  EXPECT_EQ(Events(port), "[ID] " + peerText + " connected to port " + Port5(port) +
                              "\r\n"
                              "[ID] ab\r\n"
                              "[ID] ab\r\r\n"
                              "[ID] ab\r\n"
                              "[ID] a\r\nb\r\n"
                              "[ID] \r\n" +
                              std::string("[ID] n\0l\r\n", 10) + "[ID] " + peerText + " disconnected from port " +
                              Port5(port) + "\r\n");
  EXPECT_EQ(service.Stop(), 0);
}

TEST_F(ServiceSystemTest, CreateLogOffWritesNoEventLogAndIsReadAtEachConnection) {
  const auto port = StartOnRange(1, "CreateLog=0\n");
  {
    LoopbackPeer peer(port);
    peer.Send("quiet");
    ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == "quiet\r\n"; }));
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(std::filesystem::exists(dir.File(Port5(port) + ".log")));

  WriteIni("PortMin=" + std::to_string(port) + "\nPortMax=" + std::to_string(port) + "\nCreateLog=1\n");
  LoopbackPeer later(port);
  EXPECT_TRUE(WaitUntil([&] { return File(port, ".log").find(" connected to port ") != std::string::npos; }));
}

TEST_F(ServiceSystemTest, ANewConnectionTakesThePortOverAndAnotherPortHasItsOwnSession) {
  const auto port = StartOnRange(2);
  LoopbackPeer old(port);
  old.Send("old");
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == "old\r\n"; }));
  LoopbackPeer newer(port);
  newer.Send("new");
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == "old\r\nnew\r\n"; }));
  EXPECT_TRUE(old.ClosedByServerWithin(2s)) << "the old connection ends";

  LoopbackPeer other(static_cast<std::uint16_t>(port + 1));
  other.Send("other");
  ASSERT_TRUE(WaitUntil([&] { return File(port + 1, ".mon") == "other\r\n"; }));
  newer.Send("still new");
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon") == "old\r\nnew\r\nstill new\r\n"; }));

  const std::string events = Events(port);
  EXPECT_EQ(events.find(Port5(old.LocalPort()) + " disconnected"), std::string::npos) << events;
  EXPECT_NE(events.find(Port5(newer.LocalPort()) + " connected to port " + Port5(port)), std::string::npos) << events;
}

TEST_F(ServiceSystemTest, MoreConnectionsThanPooledSessionsAreAllRecorded) {
  constexpr int kConnections = 155;
  const auto first = StartOnRange(kConnections, "CreateLog=0\n");
  std::vector<std::unique_ptr<LoopbackPeer>> peers;
  for (int i = 0; i < kConnections; ++i) {
    peers.push_back(std::make_unique<LoopbackPeer>(static_cast<std::uint16_t>(first + i)));
    peers.back()->Send("peer " + std::to_string(i));
  }
  for (int i = 0; i < kConnections; ++i) {
    ASSERT_TRUE(WaitUntil([&] { return File(first + i, ".mon") == "peer " + std::to_string(i) + "\r\n"; })) << i;
  }
  EXPECT_EQ(service.Stop(), 0);
}

TEST_F(ServiceSystemTest, StopWithOpenConnectionsLogsThemAndAStartRightAfterBindsAgain) {
  const auto first = StartOnRange(3);
  std::vector<std::unique_ptr<LoopbackPeer>> peers;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(std::make_unique<LoopbackPeer>(static_cast<std::uint16_t>(first + i)));
    peers.back()->Send("open");
  }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitUntil([&] { return File(first + i, ".mon") == "open\r\n"; }));
  EXPECT_EQ(service.Stop(), 0) << service.Errors();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Events(first + i).ends_with("[ID] Disconnected\r\n")) << Events(first + i);
  }

  service.Start();
  EXPECT_TRUE(service.WaitUntilListening(static_cast<std::uint16_t>(first + 2))) << service.Errors();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(PortIsListening(static_cast<std::uint16_t>(first + i)));
  EXPECT_EQ(service.Stop(), 0);
}

// A request that comes within moments of the last port listening, before
// the main loop waits for it, must still begin the stop; so must a second
// one during the stop, and a hang-up of the terminal.
TEST_F(ServiceSystemTest, ATerminationRequestRightAfterTheStartStopsTheProgramCleanly) {
  const auto first = StartOnRange(3);
  ASSERT_EQ(service.Stop(), 0) << service.Errors();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (int cycle = 0; cycle < 10; ++cycle) {
      service.Start();
      // Looked at without sleeping, so that the signal follows the last
      // listen as closely as can be; the processor is given up between looks
      // so that a busy machine still runs the program. No deadline: a
      // signal sent before the program listens tests nothing, and a program
      // that never listens is caught by the test's own time-out.
      while (service.Running() && !PortIsListening(static_cast<std::uint16_t>(first + 2)))
        std::this_thread::yield();
      ASSERT_TRUE(service.Running()) << "signal " << signal << ", cycle " << cycle << "\n" << service.Errors();
      ASSERT_EQ(service.Stop(signal), 0) << "signal " << signal << ", cycle " << cycle << "\n" << service.Errors();
    }
  }
  service.Start();
  ASSERT_TRUE(service.WaitUntilListening(static_cast<std::uint16_t>(first + 2))) << service.Errors();
  LoopbackPeer recorded(first);
  recorded.Send("open");
  ASSERT_TRUE(WaitUntil([&] { return File(first, ".mon").ends_with("open\r\n"); }));
  service.Signal(SIGINT);
  EXPECT_EQ(service.Stop(SIGINT), 0) << service.Errors();
  EXPECT_TRUE(Events(first).ends_with("[ID] Disconnected\r\n")) << Events(first);
}

TEST_F(ServiceSystemTest, TheConsoleSwitchTakesEitherIntroducerAndCase) {
  const auto port = FindFreePortRange(1);
  WriteIni("PortMin=" + std::to_string(port) + "\nPortMax=" + std::to_string(port) + "\n");
  service.Start(std::nullopt, "/console");
  EXPECT_TRUE(service.WaitUntilListening(port)) << service.Errors();
  EXPECT_EQ(service.Stop(), 0);

  service.Start(std::nullopt, "");
  EXPECT_EQ(service.WaitForExit(), 1);
  EXPECT_FALSE(PortIsListening(port));
}

TEST_F(ServiceSystemTest, APortAlreadyHeldFailsTheStartAndLeavesNoPortOpen) {
  const auto first = FindFreePortRange(5);
  WriteIni("PortMin=" + std::to_string(first) + "\nPortMax=" + std::to_string(first + 4) + "\n");
  PortHolder holder(static_cast<std::uint16_t>(first + 2));
  service.Start();
  EXPECT_EQ(service.WaitForExit(), 1);
  EXPECT_EQ(service.Errors(),
            "OrvelTCPServer: Service failed on start: Could not bind socket. Address and port are already in use.\n");
  EXPECT_FALSE(PortIsListening(first));
  EXPECT_FALSE(PortIsListening(static_cast<std::uint16_t>(first + 1)));
}

TEST_F(ServiceSystemTest, PortModes) {
  const int b = FindFreePortRange(8);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", b + 5);
  const auto n = [](int port) { return std::to_string(port); };
  const struct {
    std::string ini;
    std::vector<int> listening;
    std::vector<int> idle;
  } cases[] = {
      {"PortMin=" + n(b) + "\nPortMax=" + n(b + 3), {b, b + 1, b + 2, b + 3}, {b + 4}},
      {"PortMin=" + n(b + 1) + "\nPortMax=" + n(b + 1), {b + 1}, {b, b + 2}},
      {"PortMin=" + n(b + 6) + "\nPortMax=" + n(b) + "\nPort=" + n(b + 4), {b + 4}, {b, b + 6}},
      {"PortMin=" + n(b) + "\nPortMax=" + n(b + 2) + "\nPort=" + n(b + 6), {b, b + 1, b + 2}, {b + 6}},
      // "65OO" is no integer: PortMax is 6500, below PortMin, so one port.
      {"PortMin=" + std::string(hex) + "\nPortMax=65OO", {b + 5}, {b + 4, b + 6}},
  };
  for (const auto& c : cases) {
    WriteIni(c.ini + "\n");
    service.Start();
    ASSERT_TRUE(service.WaitUntilListening(static_cast<std::uint16_t>(c.listening.back()))) << c.ini << service.Errors();
    for (const int port : c.listening) EXPECT_TRUE(PortIsListening(static_cast<std::uint16_t>(port))) << c.ini;
    for (const int port : c.idle) EXPECT_FALSE(PortIsListening(static_cast<std::uint16_t>(port))) << c.ini;
    EXPECT_EQ(service.Stop(), 0);
  }
}

TEST_F(ServiceSystemTest, APortOutsideTheValidRangeFailsTheStart) {
  // A free port plus 65536, so that a value cut to 16 bits would land on a port known to be free.
  const auto free = FindFreePortRange(1);
  const auto tooLarge = std::to_string(65536 + free);
  WriteIni("PortMin=" + tooLarge + "\nPortMax=1\n");
  service.Start();
  EXPECT_EQ(service.WaitForExit(), 1);
  EXPECT_EQ(service.Errors(),
            "OrvelTCPServer: Service failed on start: Invalid port " + tooLarge + ": ports range from 1 to 65535\n");
  EXPECT_FALSE(PortIsListening(free));
}

TEST_F(ServiceSystemTest, TheOpenFileLimitIsRaisedForTheRangeOrTheStartFails) {
  const auto first = FindFreePortRange(300);
  WriteIni("PortMin=" + std::to_string(first) + "\nPortMax=" + std::to_string(first + 299) + "\n");
  service.Start(rlimit{128, 128});
  EXPECT_EQ(service.WaitForExit(), 1);
  EXPECT_EQ(service.Errors(),
            "OrvelTCPServer: Service failed on start: Cannot listen on 300 ports: the limit of open files is 128\n");

  service.Start(rlimit{128, 4096});
  EXPECT_TRUE(service.WaitUntilListening(static_cast<std::uint16_t>(first + 299))) << service.Errors();
  EXPECT_EQ(service.Stop(), 0);
}

TEST_F(ServiceSystemTest, WithoutAConfigurationFileEveryPortFrom6000To6500Listens) {
  for (std::uint16_t port = 6000; port <= 6500; ++port) {
    if (PortIsListening(port)) GTEST_SKIP() << "port " << port << " is in use on this machine";
  }
  service.Start();
  if (!service.WaitUntilListening(6500) && service.Errors().find("already in use") != std::string::npos) {
    GTEST_SKIP() << "another program took one of the ports 6000 to 6500 meanwhile";
  }
  for (std::uint16_t port = 6000; port <= 6500; ++port) ASSERT_TRUE(PortIsListening(port)) << port;
  EXPECT_EQ(service.Stop(), 0);
}

// Waits the real minute: the other tests run beside it.
TEST_F(ServiceSystemTest, ASilentPeerIsClosedAfterSixtySecondsWithItsDisconnectEvent) {
  const auto port = StartOnRange(1);
  LoopbackPeer peer(port);
  const auto connected = std::chrono::steady_clock::now();
  ASSERT_TRUE(peer.ClosedByServerWithin(90s));
  const auto waited = std::chrono::steady_clock::now() - connected;
  EXPECT_GE(waited, 59s);
  EXPECT_LE(waited, 65s);
  EXPECT_TRUE(WaitUntil([&] {
    return Events(port).ends_with("127.000.000.001:" + Port5(peer.LocalPort()) + " disconnected from port " +
                                  Port5(port) + "\r\n");
  })) << Events(port);
  const std::string ending = "\t127.0.0.1:" + std::to_string(peer.LocalPort()) + "\ttimeout\t";
  EXPECT_TRUE(WaitUntil([&] { return File(port, ".jobs").find(ending) != std::string::npos; })) << File(port, ".jobs");
}

}  // namespace
}  // namespace orvel::test
