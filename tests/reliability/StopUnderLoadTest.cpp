// A stop request, and a shutdown of the service manager, while 200
// connections stream into the real program: it ends within its wait for the
// connections, writes every connection's disconnection, leaves no record cut
// short and exits 0.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "service/ZezUtils.h"
#include "tests/reliability/RawPeer.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ServiceFiles.h"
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

int ListeningUnixSocket(const std::string& path, int type) {
  const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, 4) != 0)) {
    ::close(fd);
    throw std::runtime_error("cannot listen on " + path);
  }
  return fd;
}

// A user manager's private socket as the service sees it while the manager
// ends: every query of the manager's state answers "stopping".
class StoppingUserManager {
 public:
  explicit StoppingUserManager(const std::string& runtimeDir) {
    std::filesystem::create_directories(runtimeDir + "/systemd");
    listener_ = ListeningUnixSocket(runtimeDir + "/systemd/private", SOCK_STREAM);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StoppingUserManager() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(listener_);
    ::close(wake_);
  }
  StoppingUserManager(const StoppingUserManager&) = delete;
  StoppingUserManager& operator=(const StoppingUserManager&) = delete;

  int Queries() const { return queries_; }

 private:
  static int SystemState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                         sd_bus_error*) {
    ++static_cast<StoppingUserManager*>(self)->queries_;
    return sd_bus_message_append(reply, "s", "stopping");
  }

  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) Answer(connection);
    }
  }

  // One client until it goes.
  void Answer(int connection) {
    static const sd_bus_vtable kManager[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("SystemState", "s", &StoppingUserManager::SystemState, 0, 0),
        SD_BUS_VTABLE_END};
    sd_bus* bus = nullptr;
    sd_id128_t id{};
    if (sd_bus_new(&bus) < 0) return;
    sd_id128_randomize(&id);
    if (sd_bus_set_fd(bus, connection, connection) < 0 || sd_bus_set_server(bus, 1, id) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                 kManager, this) < 0 ||
        sd_bus_start(bus) < 0) {
      sd_bus_flush_close_unref(bus);
      return;
    }
    for (int idle = 0; idle < 50;) {
      const int processed = sd_bus_process(bus, nullptr);
      if (processed < 0) break;
      if (processed == 0 && sd_bus_wait(bus, 100000) == 0) ++idle;
    }
    sd_bus_flush_close_unref(bus);
  }

  int listener_ = -1;
  int wake_ = ::eventfd(0, EFD_CLOEXEC);
  std::atomic<int> queries_{0};
  std::thread thread_;
};

class LoadTest : public ::testing::Test {
 protected:
  ~LoadTest() override {
    stop_ = true;
    if (sender_.joinable()) sender_.join();
  }

  void WriteIni() {
    first_ = FindFreePortRange(kConnections);
    WriteServiceIni(dir_, first_, kConnections, "CreateLog=1\n");
  }

  std::string File(int i, const char* extension) const {
    return ReadIfExists(PortFile(dir_, first_ + i, extension));
  }

  // Opens a connection on every port and streams records into all of them
  // until every printout file has some.
  void StartStreaming() {
    ASSERT_TRUE(service_.WaitUntilListening(static_cast<std::uint16_t>(first_ + kConnections - 1)))
        << service_.Errors();
    for (int i = 0; i < kConnections; ++i) {
      peers_.push_back(std::make_unique<RawPeer>(static_cast<std::uint16_t>(first_ + i)));
    }
    sent_.resize(kConnections);
    sender_ = std::thread([this] {
      for (long round = 0; !stop_; ++round) {
        for (std::size_t i = 0; i < peers_.size(); ++i) {
          std::string record = "c";
          record.append(std::to_string(i)).append("r").append(std::to_string(round)).append(";");
          sent_[i] += record.substr(0, peers_[i]->SendSome(record));
        }
        std::this_thread::sleep_for(1ms);
      }
    });
    EXPECT_TRUE(WaitUntil([&] {
      for (int i = 0; i < kConnections; ++i) {
        if (File(i, ".mon").empty()) return false;
      }
      return true;
    }, 20s)) << "every connection streams";
  }

  // Sends SIGTERM, then checks every port's files once the program ended.
  void TerminateAndCheck(const char* what) {
    const auto stopping = std::chrono::steady_clock::now();
    const int exitCode = service_.Stop();
    const auto ended = std::chrono::steady_clock::now();
    stop_ = true;
    sender_.join();
    std::printf("%s with %d streaming connections took %lld ms\n", what, kConnections,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - stopping).count()));
    EXPECT_EQ(exitCode, 0) << service_.Errors();

    for (int i = 0; i < kConnections; ++i) {
      const std::string printout = File(i, ".mon");
      EXPECT_TRUE(printout.ends_with("\r\n")) << "port " << first_ + i << " ends mid-record";
      // What the service took from the connection can only be a beginning
      // of what its socket took.
      EXPECT_TRUE(sent_[static_cast<std::size_t>(i)].starts_with(WithoutLineEnds(printout))) << "port " << first_ + i;
      const std::string events = File(i, ".log");
      EXPECT_EQ(Count(events, " connected to port "), 1U) << events;
      EXPECT_EQ(Count(events, "] Disconnected\r\n") + Count(events, " disconnected from port "), 1U) << events;
      const auto lastLine = events.substr(events.rfind("\r\n", events.size() - 3) + 2);
      EXPECT_TRUE(lastLine.ends_with("] Disconnected\r\n") || lastLine.find(" disconnected from port ") != std::string::npos)
          << "the disconnection is the last event of port " << first_ + i << ": " << lastLine;
    }
  }

  TempDir dir_;
  ServiceProcess service_{dir_.Path().string()};
  int first_ = 0;
  std::vector<std::unique_ptr<RawPeer>> peers_;
  std::vector<std::string> sent_;
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

TEST_F(LoadTest, AStopWhileTwoHundredConnectionsStreamEndsEveryConnectionCleanly) {
  WriteIni();
  service_.Start();
  StartStreaming();
  TerminateAndCheck("stop");
  EXPECT_EQ(service_.Errors(), "") << "no \"Terminate Thread Timeout\"";
}

// Run as the service of a user manager that is ending: the termination is a
// shutdown request, the stop handler is not called, and the connections are
// closed as the program ends.
TEST_F(LoadTest, AShutdownWhileTwoHundredConnectionsStreamEndsEveryConnectionCleanly) {
  WriteIni();
  const int notify = ListeningUnixSocket(dir_.File("notify"), SOCK_DGRAM);
  // What a user manager hands the programs it starts.
  ::setenv("NOTIFY_SOCKET", dir_.File("notify").c_str(), 1);
  ::setenv("MANAGERPID", std::to_string(::getpid()).c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
  StoppingUserManager manager(dir_.Path().string());
  service_.Start(std::nullopt, "");
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("MANAGERPID");
  ::unsetenv("XDG_RUNTIME_DIR");
  StartStreaming();
  TerminateAndCheck("shutdown");
  EXPECT_GE(manager.Queries(), 1) << "the termination was taken as a shutdown";
  ::close(notify);
}

}  // namespace
}  // namespace orvel::test
