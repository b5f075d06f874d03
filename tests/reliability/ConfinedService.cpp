#include "tests/reliability/ConfinedService.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/LoopbackClient.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

constexpr const char* kProgramName = "/OrvelServerService";
constexpr const char* kIniName = "/OrvelServerService.ini";

// In the child between fork and exec: reports what failed through the pipe
// and ends.
[[noreturn]] void GiveUp(int report, const char* what) {
  const std::string text = std::string(what) + ": " + std::strerror(errno);
  [[maybe_unused]] const auto written = ::write(report, text.data(), text.size());
  ::_exit(77);
}

void MountPrivateTmpfs(int report, const std::string& directory, std::size_t bytes, const std::string& ini) {
  if (::unshare(CLONE_NEWNS) != 0) GiveUp(report, "unshare(CLONE_NEWNS)");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) GiveUp(report, "making mounts private");
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) GiveUp(report, "mounting a tmpfs");
  // The program is bound into the tmpfs rather than copied, so that the
  // tmpfs holds nothing but the program's own files.
  const std::string program = directory + kProgramName;
  const int placeholder = ::open(program.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
  if (placeholder < 0) GiveUp(report, "creating the program's place");
  ::close(placeholder);
  if (::mount(ORVEL_SERVICE_EXE, program.c_str(), nullptr, MS_BIND, nullptr) != 0) GiveUp(report, "binding the program");
  const int iniFile = ::open((directory + kIniName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (iniFile < 0 || ::write(iniFile, ini.data(), ini.size()) != static_cast<ssize_t>(ini.size())) {
    GiveUp(report, "writing the configuration file");
  }
  ::close(iniFile);
}

void BecomeUser(int report, uid_t uid, gid_t gid) {
  if (::setgroups(0, nullptr) != 0) GiveUp(report, "setgroups");
  if (::setgid(gid) != 0) GiveUp(report, "setgid");
  if (::setuid(uid) != 0) GiveUp(report, "setuid");
}

}  // namespace

ConfinedService::ConfinedService(std::string directory, Confinement confinement)
    : directory_(std::filesystem::canonical(directory).string()), confinement_(std::move(confinement)) {
  if (confinement_.TmpfsBytes) return;
  std::error_code error;
  std::filesystem::create_hard_link(ORVEL_SERVICE_EXE, directory_ + kProgramName, error);
  if (error) std::filesystem::copy_file(ORVEL_SERVICE_EXE, directory_ + kProgramName);
}

ConfinedService::~ConfinedService() {
  if (pid_ > 0 && Running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string ConfinedService::Start() {
  if (::geteuid() != 0) return "confining the program needs root";
  uid_t uid = 0;
  gid_t gid = 0;
  if (confinement_.User) {
    const passwd* user = ::getpwnam(confinement_.User->c_str());
    if (user == nullptr) return "no user " + *confinement_.User;
    uid = user->pw_uid;
    gid = user->pw_gid;
  }
  const std::string ini = ReadIfExists(directory_ + kIniName);
  const std::string errors = directory_ + "/stderr.txt";
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  exitCode_ = -1;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(report[0]);
    // Opened before the confinement: the tmpfs stays free of it, and an
    // unprivileged program can still write it.
    const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(errorFile, 2);
    ::dup2(nothing, 1);
    ::dup2(nothing, 0);
    if (confinement_.TmpfsBytes) MountPrivateTmpfs(report[1], directory_, *confinement_.TmpfsBytes, ini);
    if (confinement_.User) BecomeUser(report[1], uid, gid);
    if (::chdir("/") != 0) GiveUp(report[1], "chdir");
    const std::string program = directory_ + kProgramName;
    ::execl(program.c_str(), program.c_str(), "-CONSOLE", static_cast<char*>(nullptr));
    GiveUp(report[1], "exec");
  }
  ::close(report[1]);
  std::string reason;
  char buffer[256];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    reason.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  if (!reason.empty()) {
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return reason;
}

std::string ConfinedService::File(const std::string& name) const {
  if (confinement_.TmpfsBytes && pid_ > 0) return "/proc/" + std::to_string(pid_) + "/root" + directory_ + "/" + name;
  return directory_ + "/" + name;
}

bool ConfinedService::Running() {
  if (pid_ <= 0 || exitCode_ >= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int ConfinedService::Stop(std::chrono::milliseconds timeout) {
  if (Running()) ::kill(pid_, SIGTERM);
  WaitUntil([&] { return !Running(); }, timeout);
  return exitCode_;
}

std::string ConfinedService::Errors() const { return ReadIfExists(directory_ + "/stderr.txt"); }

}  // namespace orvel::test
