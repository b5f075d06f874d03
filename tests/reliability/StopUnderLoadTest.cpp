// A stop request while 200 connections stream into the real program: it
// ends within its wait for the connections, writes every connection's
// disconnection, leaves no record cut short and exits 0.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "service/ZezUtils.h"
#include "tests/reliability/RawPeer.h"
#include "tests/service/LoopbackClient.h"
#include "tests/support/TempDir.h"
#include "tests/system/ServiceProcess.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

constexpr int kConnections = 200;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

std::string WithoutLineEnds(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

TEST(StopUnderLoadTest, AStopWhileTwoHundredConnectionsStreamEndsEveryConnectionCleanly) {
  TempDir dir;
  ServiceProcess service(dir.Path().string());
  const auto first = FindFreePortRange(kConnections);
  WriteAll(dir.File("OrvelServerService.ini"), "[Communication]\nPortMin=" + std::to_string(first) + "\nPortMax=" +
                                                   std::to_string(first + kConnections - 1) + "\nCreateLog=1\n");
  service.Start();
  ASSERT_TRUE(service.WaitUntilListening(static_cast<std::uint16_t>(first + kConnections - 1))) << service.Errors();
  const auto file = [&](int i, const char* extension) {
    return ReadIfExists(dir.File(PadNumber(first + i, 5, '0') + extension));
  };

  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < kConnections; ++i) peers.push_back(std::make_unique<RawPeer>(static_cast<std::uint16_t>(first + i)));
  // What each connection's socket took; the service can only have recorded
  // a beginning of it.
  std::vector<std::string> sent(kConnections);
  std::atomic<bool> stop{false};
  std::jthread sender([&] {
    for (long round = 0; !stop; ++round) {
      for (std::size_t i = 0; i < peers.size(); ++i) {
        const std::string record = "c" + std::to_string(i) + "r" + std::to_string(round) + ";";
        sent[i] += record.substr(0, peers[i]->SendSome(record));
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_TRUE(WaitUntil([&] {
    for (int i = 0; i < kConnections; ++i) {
      if (file(i, ".mon").empty()) return false;
    }
    return true;
  }, 20s)) << "every connection streams";

  const auto stopping = std::chrono::steady_clock::now();
  const int exitCode = service.Stop();
  const auto stopped = std::chrono::steady_clock::now();
  stop = true;
  sender.join();
  std::printf("stop with %d streaming connections took %lld ms\n", kConnections,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stopped - stopping).count()));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(service.Errors(), "") << "no \"Terminate Thread Timeout\"";

  for (int i = 0; i < kConnections; ++i) {
    const std::string printout = file(i, ".mon");
    EXPECT_TRUE(printout.ends_with("\r\n")) << "port " << first + i << " ends mid-record";
    EXPECT_TRUE(sent[static_cast<std::size_t>(i)].starts_with(WithoutLineEnds(printout))) << "port " << first + i;
    const std::string events = file(i, ".log");
    EXPECT_EQ(Count(events, " connected to port "), 1U) << events;
    EXPECT_EQ(Count(events, "] Disconnected\r\n") + Count(events, " disconnected from port "), 1U) << events;
    const auto lastLine = events.substr(events.rfind("\r\n", events.size() - 3) + 2);
    EXPECT_TRUE(lastLine.ends_with("] Disconnected\r\n") || lastLine.find(" disconnected from port ") != std::string::npos)
        << "the disconnection is the last event of port " << first + i << ": " << lastLine;
  }
}

}  // namespace
}  // namespace orvel::test
