// The Linux host in a real process: the probe program runs with a notify
// socket of the test's own in place of systemd's, and gets its control
// requests as signals.

#include "platform/ServiceHost.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace orvel::platform {
namespace {

using test::TempDir;

// A datagram socket bound in a temporary directory, read like systemd reads
// its notify socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path), fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "bind " << path;
  }
  ~NotifySocket() { close(fd_); }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& Path() const { return path_; }

  // The next message, or "" when none came within 20 seconds.
  std::string Next() {
    pollfd fd{fd_, POLLIN, 0};
    if (poll(&fd, 1, 20000) != 1) return "";
    char buffer[4096];
    const ssize_t length = recv(fd_, buffer, sizeof buffer, 0);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "";
  }

 private:
  std::string path_;
  int fd_;
};

// The probe as a child process with extra environment entries and its
// standard error in a file.
class Probe {
 public:
  Probe(const std::vector<std::string>& extraEnvironment, const std::string& errorFile) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "NOTIFY_SOCKET=", 14) != 0 && std::strncmp(*entry, "MANAGERPID=", 11) != 0) {
        environment.emplace_back(*entry);
      }
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ORVEL_HOST_PROBE;
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Probe() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int signal) const { kill(pid_, signal); }
  // The exit code, or -1 for a death by signal.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

std::string Status(const std::string& text, const std::string& extra = "") {
  return "STATUS=" + text + "; waithint=5000\n" + extra;
}
const std::string kExtend = "EXTEND_TIMEOUT_USEC=5000000\n";

class ServiceHostTest : public ::testing::Test {
 protected:
  std::vector<std::string> Environment() const {
    return {"NOTIFY_SOCKET=" + notify_.Path(), "ORVEL_PROBE_EVENTS=" + dir_.File("events")};
  }
  std::string Events() const { return test::ReadAll(dir_.File("events")); }

  TempDir dir_;
  NotifySocket notify_{dir_.File("notify")};
};

TEST_F(ServiceHostTest, SignalsBecomePauseInterrogateContinueAndStop) {
  Probe probe(Environment(), dir_.File("stderr"));
  ASSERT_TRUE(probe.Started());
  EXPECT_EQ(notify_.Next(), Status("START PENDING; checkpoint=1", kExtend));
  EXPECT_EQ(notify_.Next(), Status("START PENDING; checkpoint=2", kExtend));
  EXPECT_EQ(notify_.Next(), Status("RUNNING; checkpoint=0", "READY=1\n"));
  probe.Signal(SIGUSR1);
  EXPECT_EQ(notify_.Next(), Status("PAUSE PENDING; checkpoint=0", kExtend));
  EXPECT_EQ(notify_.Next(), Status("PAUSED; checkpoint=0"));
  probe.Signal(SIGHUP);
  EXPECT_EQ(notify_.Next(), Status("PAUSED; checkpoint=0"));
  probe.Signal(SIGUSR2);
  EXPECT_EQ(notify_.Next(), Status("CONTINUE PENDING; checkpoint=0", kExtend));
  EXPECT_EQ(notify_.Next(), Status("RUNNING; checkpoint=0", "READY=1\n"));
  probe.Signal(SIGTERM);
  EXPECT_EQ(notify_.Next(), Status("STOP PENDING; checkpoint=0", "STOPPING=1\n" + kExtend));
  EXPECT_EQ(notify_.Next(), Status("STOPPED; checkpoint=0"));
  EXPECT_EQ(probe.Wait(), 0);
  EXPECT_EQ(Events(), "create\nstart\npause\ncontinue\nstop\ndestroy\n");
}

TEST_F(ServiceHostTest, FailedStartEndsStoppedWithAFailureExitCode) {
  auto environment = Environment();
  environment.push_back("ORVEL_PROBE_FAIL_START=Could not bind socket. Address and port are already in use.");
  Probe probe(environment, dir_.File("stderr"));
  ASSERT_TRUE(probe.Started());
  EXPECT_EQ(notify_.Next(), Status("START PENDING; checkpoint=1", kExtend));
  EXPECT_EQ(notify_.Next(), Status("START PENDING; checkpoint=2", kExtend));
  EXPECT_EQ(notify_.Next(), Status("STOPPED; checkpoint=0"));
  EXPECT_EQ(probe.Wait(), 1);
  EXPECT_EQ(Events(), "create\nstart\ndestroy\n");
}

TEST_F(ServiceHostTest, WithoutAServiceManagerTheProgramExplainsAndFails) {
  Probe probe({"ORVEL_PROBE_EVENTS=" + dir_.File("events")}, dir_.File("stderr"));
  ASSERT_TRUE(probe.Started());
  EXPECT_EQ(probe.Wait(), 1);
  const std::string error = test::ReadAll(dir_.File("stderr"));
  EXPECT_NE(error.find("Could not connect to the service manager: Transport endpoint is not connected"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("-CONSOLE"), std::string::npos) << error;
  EXPECT_EQ(Events(), "create\ndestroy\n");
}

}  // namespace
}  // namespace orvel::platform
