/*
 * Runs the TCP service against real loopback sockets and judges it by what its clients see and by
 * the files it leaves for each port. A test writes the ini, adjusts the settings, then calls
 * Module(), which builds the server on first use, and starts it. Peers connect and send while the
 * test polls the port's files with WaitUntil, since recording goes on beside the test's own
 * thread. Settings therefore have to be complete before the first Module() call, while the ini can
 * be rewritten between starts and even between connections.
 */
#include "service/OrvelServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "platform/Files.h"
#include "service/ZezUtils.h"
#include "tests/service/JobLines.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/ServiceFiles.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

// The module on real loopback sockets, in a temporary program directory.
class ListenerTest : public ::testing::Test {
 protected:
  void WriteIni(const std::string& body) { WriteServiceIni(dir, body); }

  // PortMax is inclusive, hence the - 1: first 6000 with count 3 gives 6000 to 6002. The text in
  // more replaces the default instead of adding to it, so a caller that passes its own and still
  // needs the event log must repeat CreateLog=1.
  void UseRange(std::uint16_t first, int count, const std::string& more = "CreateLog=1\n") {
    WriteIni("PortMin=" + std::to_string(first) + "\nPortMax=" + std::to_string(first + count - 1) + "\n" + more);
  }

  // Construction waits for the first call so that a test can still change settings. After
  // module.reset() the next call builds a fresh server from the same settings and directory.
  TOrvelTCPServer& Module() {
    if (!module) {
      settings.ProgramFileName = dir.File("OrvelServerService");
      module = std::make_unique<TOrvelTCPServer>(loop, settings);
    }
    return *module;
  }

  // Reads the file anew on each call, so a WaitUntil condition sees what was appended since its
  // last poll.
  std::string File(std::uint16_t port, const char* extension) const {
    return ReadIfExists(PortFile(dir, port, extension));
  }

  // Members are destroyed in reverse order: the module goes first, while the settings, the event
  // loop and the directory still exist.
  TempDir dir;
  platform::EventLoop loop;
  TServiceSettings settings;
  std::unique_ptr<TOrvelTCPServer> module;
};

// One peer floods the port with O while a second one connects to it. From the first N in the
// printout onwards no O may appear, however the two connections' threads interleave.
TEST_F(ListenerTest, TakeoverKeepsEveryByteOfTheOldConnectionOutOfTheNewOnesRecord) {
  const auto port = FindFreePortRange(1);
  UseRange(port, 1);
  Module().ServiceStart();
  LoopbackPeer old(port);
  std::atomic<bool> stop{false};
  // Send throws once the service has closed the old connection. The exception has to be caught
  // inside the thread, because one that leaves a thread function ends the whole process.
  std::jthread sender([&] {
    try {
      while (!stop) {
        old.Send("O");
        std::this_thread::sleep_for(100us);
      }
    } catch (const std::exception&) {
      // the service closed the old connection
    }
  });
  // Declared after sender and so destroyed before it: when a failed ASSERT returns early, stop is
  // already set by the time the jthread's destructor joins. Otherwise that join could wait on a
  // loop nobody has told to end.
  struct StopSender {
    std::atomic<bool>& stop;
    ~StopSender() { stop = true; }
  } stopSender{stop};
  // The old connection must be recording before the newer one arrives, or there would be no
  // takeover in progress to test.
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon").find('O') != std::string::npos; }));
  LoopbackPeer newer(port);
  ASSERT_TRUE(WaitUntil([&] { return Module().TCPServer().ConnectionCount() == 1; }));
  newer.Send("N");
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon").find('N') != std::string::npos; }));
  EXPECT_TRUE(old.ClosedByServerWithin(2s));
  stop = true;
  sender.join();
  // With the sender joined, a second N closes the record: an O that slipped in late would now lie
  // between the two.
  newer.Send("N");
  // The first and last N lie at different places only when both sends are recorded; the ending
  // shows that the second is the latest record.
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".mon").ends_with("N\r\n") && File(port, ".mon").find('N') != File(port, ".mon").rfind('N'); }));

  const std::string printout = File(port, ".mon");
  EXPECT_EQ(printout.find('O', printout.find('N')), std::string::npos) << printout;
  const std::string events = File(port, ".log");
  // A connection that was taken over gets no disconnect event. Ports are padded to five digits in
  // the log, so local port 1025 would be sought as ":01025 disconnected".
  EXPECT_EQ(events.find(":" + PadNumber(old.LocalPort(), 5, '0') + " disconnected"), std::string::npos) << events;
}

// A sender whose job cannot be recorded sees its connection reset, which a
// spooler takes as "keep the job"; once the printout is free it sees the
// orderly close of a job taken, and the job is in the printout.
TEST_F(ListenerTest, ASenderSeesAResetWhileThePrintoutIsHeldAndACloseOnceItIsRecorded) {
  const auto port = FindFreePortRange(1);
  UseRange(port, 1);
  std::vector<std::string> systemLog;
  // The service may report a line from another thread while the test reads the list, so both sides
  // take this lock.
  std::mutex lock;
  settings.SystemLog = [&](std::string_view line) {
    const std::lock_guard guard(lock);
    systemLog.emplace_back(line);
  };
  Module().ServiceStart();
  const std::string job(32, 'j');
  {
    // Holds the printout open for the length of this block; the closing brace frees it for the
    // second attempt.
    auto holder = platform::ExclusiveWriteFile::Open(PortFile(dir, port, ".mon"), true);
    LoopbackPeer peer(port);
    const auto seen = peer.SendAllAndAwaitEnd(job, 5s);
    // The reset is judged only where the peer can be relied on to notice it. Elsewhere the refusal
    // still has to show in the printout and the system log below.
    if (LoopbackPeer::SeesEveryReset()) {
      EXPECT_EQ(seen, LoopbackPeer::End::Reset);
    }
  }
  LoopbackPeer peer(port);
  EXPECT_EQ(peer.SendAllAndAwaitEnd(job, 5s), LoopbackPeer::End::Closed);
  // Only the second job is there: the refused attempt left no partial record.
  EXPECT_EQ(File(port, ".mon"), job + "\r\n");
  const std::lock_guard guard(lock);
  ASSERT_EQ(systemLog.size(), 1U);
  EXPECT_TRUE(systemLog[0].starts_with("Port " + PadNumber(port, 5, '0') + ": cannot open the printout "))
      << systemLog[0];
}

// The fifth of six ports is taken beforehand. The start must fail as a whole, and none of the four
// ports below the held one may be left listening.
TEST_F(ListenerTest, AHeldPortFailsTheStartAndLeavesNoPortOpen) {
  const auto first = FindFreePortRange(6);
  UseRange(first, 6);
  PortHolder holder(static_cast<std::uint16_t>(first + 4));
  try {
    Module().ServiceStart();
    FAIL() << "the start must fail";
  } catch (const platform::SocketError& e) {
    EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
  }
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(PortIsListening(static_cast<std::uint16_t>(first + i))) << i;
}

TEST_F(ListenerTest, PortsOutsideTheValidRangeFailTheStart) {
  // The last case has a valid range and fails through its Port value alone. One module serves all
  // cases, so each failed start must leave it fit for another attempt that reads the new ini.
  const char* cases[] = {
      "PortMin=0\nPortMax=10\n",            // range from 0
      "PortMin=65535\nPortMax=65536\n",     // range past the last port
      "PortMin=71536\nPortMax=1\n",         // single port 71536 would wrap to 6000
      "PortMin=7000\nPortMax=7000\nPort=-1\n",
  };
  for (const char* ini : cases) {
    WriteIni(ini);
    try {
      Module().ServiceStart();
      ADD_FAILURE() << "started with " << ini;
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find("ports range from 1 to 65535"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Module().TCPServer().Active());
  }
}

// Values with a typo are named in the system log and their defaults kept; a
// typo that would open more than 10,000 ports fails the start instead.
TEST_F(ListenerTest, ValuesThatAreNotNumbersAreNamedAtStartAndAHugeRangeFromOneFailsIt) {
  const auto port = FindFreePortRange(2);
  const std::string p = std::to_string(port);
  std::vector<std::string> systemLog;
  settings.SystemLog = [&](std::string_view line) { systemLog.emplace_back(line); };
  // In the first case PortMin falls back to 6000 while PortMax stays 16135, which makes 16135 -
  // 6000 + 1 = 10136 ports, above the limit of 10,000. The typo is still expected in the system
  // log although the start fails. In the third, the default for Port is PortMin, not a fixed
  // number.
  const struct {
    std::string ini;
    std::vector<std::string> lines;
    const char* failure;  // the start's failure, none when it starts
  } cases[] = {
      {"PortMin=16130 ; printers in the hall\nPortMax=16135\n",
       {"PortMin value \"16130 ; printers in the hall\" is not a number; using 6000"},
       "PortMin value \"16130 ; printers in the hall\" is not a number; using 6000 would listen on 10136 ports, "
       "6000 to 16135; write the value as a number"},
      {"PortMin=" + p + "\nPortMax=" + p + "x\n",
       {"PortMax value \"" + p + "x\" is not a number; using 6500"}, nullptr},
      {"PortMin=" + p + "\nPortMax=" + p + "\nPort=O" + p + "\n",
       {"Port value \"O" + p + "\" is not a number; using " + p}, nullptr},
      {"PortMin=" + p + "\nPortMax=" + p + "\nCreateLog=yes\nJobIndex=on\n",
       {"CreateLog value \"yes\" is not a number; using 0", "JobIndex value \"on\" is not a number; using 1"},
       nullptr},
      {"PortMin=0x" + [&] {
         // Builds PortMin in hexadecimal to show that 0x and $ prefixes count as numbers and cause
         // no log line. A 16-bit port needs at most four digits, so the buffer has room for them
         // and the terminator.
         char hex[8];
         std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(port));
         return std::string(hex);
       }() + "\nPortMax=$0\nPort=\n",
       {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    systemLog.clear();
    // Each case needs a new server, because the previous one may have been started and stopped
    // already.
    module.reset();
    if (c.failure != nullptr) {
      try {
        Module().ServiceStart();
        ADD_FAILURE() << "started";
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), c.failure);
      }
      EXPECT_FALSE(Module().TCPServer().Active());
    } else {
      Module().ServiceStart();
      EXPECT_TRUE(PortIsListening(port));
      Module().ServiceStop();
    }
    // Compares the whole list, so a missing line, an extra one or a different order fails the
    // case.
    EXPECT_EQ(systemLog, c.lines);
  }
}

// The text comes from the server's fields alone, without a start: DefaultPort counts while there
// are no Bindings, and the first and last binding name the range afterwards.
TEST(ListeningTextTest, NamesTheRangeOrThePortAndTheAddress) {
  platform::TcpServer server({}, 1);
  server.DefaultPort = 9100;
  EXPECT_EQ(ListeningText(server), "port 9100 of every local IPv4 address");
  server.Bindings = {6000, 6001, 6002};
  // The first part of the address is in the highest byte: C0 is 192, A8 is 168, 01 is 1 and 14 is
  // 20.
  server.ListenAddress = 0xC0A80114;
  EXPECT_EQ(ListeningText(server), "ports 6000 to 6002 of 192.168.1.20");
}

TEST_F(ListenerTest, StopClosesOpenConnectionsWithTheirEventsAndFreesThePorts) {
  const auto first = FindFreePortRange(3);
  UseRange(first, 3);
  Module().ServiceStart();
  std::vector<std::unique_ptr<LoopbackPeer>> peers;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(std::make_unique<LoopbackPeer>(static_cast<std::uint16_t>(first + i)));
    peers.back()->Send("data");
  }
  // Every connection must be recorded before the stop, not only the last.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(WaitUntil([&] { return File(static_cast<std::uint16_t>(first + i), ".mon") == "data\r\n"; }));
  }
  Module().ServiceStop();
  EXPECT_TRUE(Module().Stopping());
  // Nothing is polled for here: the disconnect events must be written and the ports free by the
  // time ServiceStop returns.
  for (int i = 0; i < 3; ++i) {
    const auto port = static_cast<std::uint16_t>(first + i);
    EXPECT_TRUE(File(port, ".log").ends_with("] Disconnected\r\n")) << File(port, ".log");
    EXPECT_FALSE(PortIsListening(port));
    EXPECT_TRUE(peers[static_cast<std::size_t>(i)]->ClosedByServerWithin(1s));
  }
  EXPECT_EQ(Module().Sessions()->Count(), 0U);

  TServiceSettings again;
  again.ProgramFileName = dir.File("OrvelServerService");
  // A second server on the same ports, created while the stopped one still exists, can start only
  // if the stop itself released them.
  TOrvelTCPServer restarted(loop, again);
  EXPECT_NO_THROW(restarted.ServiceStart());
}

TEST_F(ListenerTest, ASilentPeerIsClosedAfterTheReadTimeOutWithItsDisconnectEvent) {
  const auto port = FindFreePortRange(1);
  UseRange(port, 1);
  // Must precede the first Module() call. The peer sends nothing, and the 5 s wait below leaves
  // ample room over these 300 ms.
  settings.ReadTimeout = 300ms;
  Module().ServiceStart();
  LoopbackPeer peer(port);
  EXPECT_TRUE(peer.ClosedByServerWithin(5s));
  // Read without polling, so the event has to be in the log before the peer can see its connection
  // closed.
  const std::string events = File(port, ".log");
  std::string disconnected = ":";
  disconnected += PadNumber(peer.LocalPort(), 5, '0') + " disconnected from port " + PadNumber(port, 5, '0');
  EXPECT_NE(events.find(disconnected), std::string::npos) << events;
}

TEST_F(ListenerTest, APeerThatClosesIsDisconnectedExactlyOnce) {
  const auto port = FindFreePortRange(1);
  UseRange(port, 1);
  Module().ServiceStart();
  {
    LoopbackPeer peer(port);
    peer.Send("bye");
  }
  ASSERT_TRUE(WaitUntil([&] { return File(port, ".log").find("disconnected") != std::string::npos; }));
  // The event alone is not enough to wait for: a second one could still follow until the session
  // is released.
  ASSERT_TRUE(WaitUntil([&] { return Module().Sessions()->Count() == 0; }));
  const std::string events = File(port, ".log");
  // Equal first and last positions mean a single occurrence; the wait above has ruled out that
  // both are npos.
  EXPECT_EQ(events.find("disconnected"), events.rfind("disconnected"));
}

constexpr std::uint32_t kLoopback2 = 0x7F000002;  // 127.0.0.2

// One service, its list changed between the cases: a client bound to
// 127.0.0.2 is recorded or closed unrecorded as the list says.
TEST_F(ListenerTest, AllowFromDecidesForEveryConnectionWithoutARestart) {
  const auto port = FindFreePortRange(1);
  UseRange(port, 1);
  settings.SystemLog = [](std::string_view) {};
  Module().ServiceStart();
  const struct {
    const char* allowFrom;
    bool recorded;
  } cases[] = {
      {"127.0.0.2/32", true},          {"127.0.0.3", false}, {"127.0.0.0/8", true},
      {"127.0.0.3/32, 10.0.0.0/8", false}, {"10.0.0.0/8 127.0.0.2", true}, {"", true},
  };
  // Grows with each recorded case, because they all append to the same port's printout.
  std::string printout;
  for (const auto& c : cases) {
    UseRange(port, 1, "CreateLog=1\nAllowFrom=" + std::string(c.allowFrom) + "\n");
    const std::string events = File(port, ".log");
    LoopbackPeer peer(port, kLoopback, kLoopback2);
    if (c.recorded) {
      const std::string sent = std::string("allowed by ") + c.allowFrom;
      peer.Send(sent);
      printout += sent + "\r\n";
      EXPECT_TRUE(WaitUntil([&] { return File(port, ".mon") == printout; })) << c.allowFrom;
      peer.Close();
      // The session must be free before the next case connects, or that connection would take this
      // one over.
      EXPECT_TRUE(WaitUntil([&] { return Module().Sessions()->Count() == 0; }));
    } else {
      EXPECT_TRUE(peer.ClosedByServerWithin(2s)) << c.allowFrom;
      // Address parts are padded to three digits and the port to five, the form the event log
      // uses.
      const std::string refused = "127.000.000.002:" + PadNumber(peer.LocalPort(), 5, '0') + " refused on port " +
                                  PadNumber(port, 5, '0') + ": not in AllowFrom\r\n";
      EXPECT_TRUE(File(port, ".log").ends_with(refused)) << File(port, ".log");
      EXPECT_EQ(File(port, ".mon"), printout) << c.allowFrom;
    }
  }
  // Four of the six cases are recorded, and each of those is one connection with one job.
  EXPECT_EQ(JobLines(File(port, ".jobs")).size(), 4U) << "refused connections have no job line";
}

TEST_F(ListenerTest, ListenAddressListensThereAlone) {
  const auto port = FindFreePortRange(1);
  UseRange(port, 1, "ListenAddress=127.0.0.2\n");
  Module().ServiceStart();
  {
    LoopbackPeer peer(port, kLoopback2);
    peer.Send("there");
  }
  EXPECT_TRUE(WaitUntil([&] { return File(port, ".mon") == "there\r\n"; }));
  EXPECT_THROW(LoopbackPeer(port, kLoopback), std::runtime_error);
}

// None of these may leave a port open, to everyone or at all.
TEST_F(ListenerTest, ABadListOrListenAddressFailsTheStartNamingIt) {
  const auto port = FindFreePortRange(1);
  // Each message is the beginning of the expected text. In the first case a valid entry precedes
  // the bad one and must not rescue the list: 300 exceeds the 255 an address part can hold.
  const struct {
    const char* ini;
    const char* message;
  } cases[] = {
      {"AllowFrom=10.0.0.7, 10.0.0.300\n", "Invalid AllowFrom entry \"10.0.0.300\""},
      {"AllowFrom=,\n", "AllowFrom lists no address"},
      {"ListenAddress=127.0.0.256\n", "Invalid ListenAddress \"127.0.0.256\": not an IPv4 address"},
      {"ListenAddress=localhost\n", "Invalid ListenAddress \"localhost\": not an IPv4 address"},
      // An address the machine does not have: the system's text.
      {"ListenAddress=192.0.2.1\n", "Socket Error # "},
  };
  for (const auto& c : cases) {
    UseRange(port, 1, c.ini);
    try {
      Module().ServiceStart();
      ADD_FAILURE() << "started with " << c.ini;
    } catch (const std::exception& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with(c.message)) << message;
      if (message.starts_with("Socket Error # ")) {
        EXPECT_GT(message.size(), message.find("\r\n") + 2) << "the system's description follows";
      }
    }
    EXPECT_FALSE(Module().TCPServer().Active()) << c.ini;
    EXPECT_THROW(LoopbackPeer(port, kLoopback), std::runtime_error) << c.ini;
  }
}

// A fixed pool of listener threads serves every port: listening on 501
// ports starts no thread at all. The start-up time is printed, not judged.
TEST_F(ListenerTest, FiveHundredOnePortsCostNoThreadPerPort) {
  const auto first = FindFreePortRange(501);
  UseRange(first, 501);
  // Builds the server before the first count, so that threads started by its construction are in
  // before and only those added by ServiceStart could make a difference.
  Module();
  const auto before = ThreadsOfThisProcess();
  const auto started = std::chrono::steady_clock::now();
  Module().ServiceStart();
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const auto threads = ThreadsOfThisProcess();
  std::printf("start-up on 501 ports: %lld us; threads of the process %zu (pool of %u)\n",
              static_cast<long long>(elapsed.count()), threads, Module().TCPServer().ThreadCount());
  EXPECT_EQ(threads, before);
  EXPECT_TRUE(PortIsListening(first));
  // The range includes its first port, so the last of the 501 is first + 500.
  EXPECT_TRUE(PortIsListening(static_cast<std::uint16_t>(first + 500)));
}

}  // namespace
}  // namespace orvel::test
