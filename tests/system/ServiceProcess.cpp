#include "tests/system/ServiceProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/LoopbackClient.h"

namespace orvel::test {

ServiceProcess::ServiceProcess(std::string directory)
    : directory_(std::move(directory)), program_(directory_ + "/OrvelServerService") {
  std::error_code error;
  std::filesystem::create_hard_link(ORVEL_SERVICE_EXE, program_, error);
  if (error) std::filesystem::copy_file(ORVEL_SERVICE_EXE, program_);
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0 && Running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ServiceProcess::Start(std::optional<rlimit> openFiles, const std::string& switchText) {
  const std::string errors = directory_ + "/stderr.txt";
  exitCode_ = -1;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(errorFile, 2);
    ::dup2(nothing, 1);
    ::dup2(nothing, 0);
    if (openFiles) ::setrlimit(RLIMIT_NOFILE, &*openFiles);
    if (FileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);  // kept across exec
      const rlimit limit{*FileSizeLimit, *FileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (::chdir("/") != 0) ::_exit(126);
    if (switchText.empty()) {
      ::execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl(program_.c_str(), program_.c_str(), switchText.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
}

bool ServiceProcess::Running() {
  if (pid_ <= 0 || exitCode_ >= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

bool ServiceProcess::WaitUntilListening(std::uint16_t port, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return !Running() || PortIsListening(port); }, timeout) && Running();
}

int ServiceProcess::Stop(int signal) {
  Signal(signal);
  return WaitForExit();
}

void ServiceProcess::Signal(int signal) {
  if (Running()) ::kill(pid_, signal);
}

void ServiceProcess::Kill() {
  if (Running()) ::kill(pid_, SIGKILL);
  WaitForExit();
}

int ServiceProcess::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil([&] { return !Running(); }, timeout);
  return exitCode_;
}

std::string ServiceProcess::Errors() const { return ReadIfExists(directory_ + "/stderr.txt"); }

}  // namespace orvel::test
