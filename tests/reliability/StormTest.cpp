// Thousands of connections opened and closed at random on a few ports
// through the service module on real loopback sockets, with takeovers, idle
// reactions (short periods through an injected clock) and a stop racing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "service/OrvelServer.h"
#include "service/ZezUtils.h"
#include "tests/reliability/RawPeer.h"
#include "tests/support/LoopbackClient.h"
#include "tests/service/ServiceFakes.h"
#include "tests/support/ServiceFiles.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPorts = 8;
constexpr int kClients = 4;
// Every send is one tag of its connection: eight hexadecimal digits and ";".
constexpr std::size_t kTagSize = 9;

std::string Tag(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X;", id);
  return text;
}

// What the process's descriptors refer to: sockets, files, the event
// loops' own descriptors.
std::multiset<std::string> OpenDescriptors() {
  std::multiset<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) targets.insert(target.string());
  }
  return targets;
}

std::size_t Sockets(const std::multiset<std::string>& descriptors) {
  return static_cast<std::size_t>(
      std::count_if(descriptors.begin(), descriptors.end(), [](const std::string& t) { return t.starts_with("socket:"); }));
}

std::string Show(const std::multiset<std::string>& descriptors) {
  std::string text;
  for (const auto& target : descriptors) text += target + " ";
  return text;
}

// A peer that opens connections on random ports until told to stop: each
// sends a few tags and then closes, resets, half-closes, or stays open to be
// taken over and sends once more later.
class StormClient {
 public:
  StormClient(std::uint16_t firstPort, std::atomic<std::uint32_t>& nextId, unsigned seed)
      : firstPort_(firstPort), nextId_(nextId), random_(seed) {}

  void Run(const std::atomic<bool>& stop) {
    while (!stop) {
      const auto port = static_cast<std::uint16_t>(firstPort_ + Pick(kPorts));
      std::unique_ptr<RawPeer> peer;
      try {
        peer = std::make_unique<RawPeer>(port);
      } catch (const std::runtime_error&) {
        std::this_thread::sleep_for(1ms);  // refused once the listener is stopped
        continue;
      }
      ++Connections;
      const std::string tag = Tag(nextId_++);
      for (int sends = Pick(4); sends > 0; --sends) {
        peer->Send(tag);
        if (Pick(2) == 0) std::this_thread::sleep_for(std::chrono::microseconds(Pick(2000)));
      }
      End(std::move(peer), tag);
      if (!parked_.empty() && (parked_.size() > 6 || Pick(4) == 0)) {
        const auto index = static_cast<std::size_t>(Pick(static_cast<int>(parked_.size())));
        auto& [old, oldTag] = parked_[index];
        old->Send(oldTag);  // late bytes of a connection that may have lost its session
        old->Close();
        parked_.erase(parked_.begin() + static_cast<std::ptrdiff_t>(index));
      }
    }
    parked_.clear();
  }

  std::atomic<int> Connections{0};

 private:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

  void End(std::unique_ptr<RawPeer> peer, const std::string& tag) {
    switch (Pick(5)) {
      case 0:
        peer->Close();
        break;
      case 1:
        peer->Reset();
        break;
      case 2:
        peer->ShutdownSending();
        break;
      default:
        parked_.emplace_back(std::move(peer), tag);
        break;
    }
  }

  const std::uint16_t firstPort_;
  std::atomic<std::uint32_t>& nextId_;
  std::mt19937 random_;
  std::deque<std::pair<std::unique_ptr<RawPeer>, std::string>> parked_;
};

class StormTest : public ::testing::Test {
 protected:
  StormTest() {
    firstPort = FindFreePortRange(kPorts);
    WriteServiceIni(dir, firstPort, kPorts, "CreateLog=1\n");
    TServiceSettings settings;
    settings.ProgramFileName = dir.File("OrvelServerService");
    settings.Clock = &clock;
    settings.TickInterval = 1ms;
    settings.IdleTimeout = 100;
    module = std::make_unique<TOrvelTCPServer>(loop, settings);
  }

  // Storms the ports from several threads until stop is set; the clock
  // moves on meanwhile, so that idle periods expire among the connections.
  void StartStorm() {
    stop = false;
    const unsigned seed = std::random_device()();
    std::printf("storm seed %u\n", seed);
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<StormClient>(firstPort, nextId, seed + static_cast<unsigned>(i)));
    for (auto& client : clients) threads.emplace_back([&client, this] { client->Run(stop); });
    threads.emplace_back([this] {
      std::mt19937 random(7);
      while (!stop) {
        clock.Advance(std::uniform_int_distribution<int>(0, 150)(random));
        std::this_thread::sleep_for(1ms);
      }
    });
  }

  int ConnectionsSoFar() const {
    int connections = 0;
    for (const auto& client : clients) connections += client->Connections.load();
    return connections;
  }

  int EndStorm() {
    stop = true;
    threads.clear();
    const int connections = ConnectionsSoFar();
    clients.clear();
    return connections;
  }

  // The pool's sessions that are in use or hold a writer or a running timer.
  std::string BusySessions() {
    std::string busy;
    for (const std::size_t i : module->Sessions()->Pool().BusyItems()) busy += std::to_string(i) + " ";
    return busy;
  }

  std::size_t Occurrences(std::uint16_t port, const char* extension, const std::string& text) const {
    const std::string file = ReadIfExists(PortFile(dir, port, extension));
    std::size_t count = 0;
    for (auto at = file.find(text); at != std::string::npos; at = file.find(text, at + text.size())) ++count;
    return count;
  }

  void ExpectEachConnectionInOneRun(std::uint16_t port) {
    const std::string printout = ReadIfExists(PortFile(dir, port, ".mon"));
    std::set<std::string> ended;
    std::string current;
    std::size_t start = 0;
    while (start < printout.size()) {
      const auto end = printout.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << "a chunk without its line end at " << start;
      const std::string line = printout.substr(start, end - start);
      start = end + 2;
      ASSERT_TRUE(!line.empty() && line.size() % kTagSize == 0) << "not whole tags: " << line;
      const std::string tag = line.substr(0, kTagSize);
      for (std::size_t i = 0; i < line.size(); i += kTagSize) ASSERT_EQ(line.substr(i, kTagSize), tag) << line;
      if (tag == current) continue;
      ASSERT_EQ(ended.count(tag), 0U) << "connection " << tag << " wrote after another one took port " << port
                                      << " over";
      if (!current.empty()) ended.insert(current);
      current = tag;
    }
  }

  TempDir dir;
  FakeClock clock;
  std::mutex failuresLock;
  std::vector<std::string> loopFailures;
  platform::EventLoop loop{[this](const std::string& message) {
    const std::lock_guard lock(failuresLock);
    loopFailures.push_back(message);
  }};
  std::uint16_t firstPort = 0;
  std::unique_ptr<TOrvelTCPServer> module;
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> nextId{1};
  std::vector<std::unique_ptr<StormClient>> clients;
  std::vector<std::jthread> threads;
};

TEST_F(StormTest, NothingLeaksAndNoTakenOverConnectionWritesAfterItsSuccessor) {
  std::jthread loopThread([this] { loop.Run(); });
  module->ServiceStart();
  // The listening sockets and the listener's own descriptors.
  const auto listening = OpenDescriptors();

  // Thousands of connections; a slow (sanitizer) build gets more time for
  // them, within bounds.
  StartStorm();
  WaitUntil([this] { return ConnectionsSoFar() >= 2000; }, 20s);
  int connections = EndStorm();
  // A connection the kernel has accepted may still be on its way to the
  // listener, to be served and closed soon after: what is left once that
  // has settled is what leaked.
  WaitUntil([&] {
    return module->TCPServer().ConnectionCount() == 0 && module->Sessions()->Count() == 0 &&
           OpenDescriptors() == listening && BusySessions().empty();
  }, 10s);
  EXPECT_EQ(module->TCPServer().ConnectionCount(), 0U);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_EQ(BusySessions(), "");
  EXPECT_EQ(Show(OpenDescriptors()), Show(listening)) << "only the listening sockets stay open";

  // The stop races a second storm.
  StartStorm();
  std::this_thread::sleep_for(300ms);
  module->ServiceStop();
  std::this_thread::sleep_for(100ms);
  connections += EndStorm();
  EXPECT_EQ(module->TCPServer().ConnectionCount(), 0U);
  EXPECT_EQ(module->Sessions()->Count(), 0U);
  EXPECT_EQ(BusySessions(), "");
  WaitUntil([&] { return OpenDescriptors().size() == listening.size() - kPorts; });
  const auto stopped = OpenDescriptors();
  EXPECT_EQ(stopped.size(), listening.size() - kPorts) << Show(stopped);
  EXPECT_EQ(Sockets(stopped), Sockets(listening) - kPorts) << Show(stopped);

  loop.Quit();
  loopThread.join();
  module.reset();
  std::size_t connects = 0;
  std::size_t timeouts = 0;
  for (int i = 0; i < kPorts; ++i) {
    const auto port = static_cast<std::uint16_t>(firstPort + i);
    ExpectEachConnectionInOneRun(port);
    connects += Occurrences(port, ".log", " connected to port ");
    timeouts += Occurrences(port, ".log", "] Connection timeout occured");
  }
  std::printf("%d connections on %d ports: %zu sessions, %zu idle reactions\n", connections, kPorts, connects,
              timeouts);
  const std::lock_guard lock(failuresLock);
  EXPECT_TRUE(loopFailures.empty()) << loopFailures.front();
}

}  // namespace
}  // namespace orvel::test
