#pragma once
// Runs the real capture service program in the foreground from a temporary
// program directory.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

namespace orvel::test {

class ServiceProcess {
 public:
  // Puts a hard link to (or a copy of) the built program into directory:
  // the program keeps its files and reads its configuration there.
  explicit ServiceProcess(std::string directory);
  // Kills a program still running.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts "OrvelServerService -CONSOLE" (or with the given switch, none when
  // empty) from another working directory, standard error going to a file;
  // openFiles limits its descriptors.
  void Start(std::optional<rlimit> openFiles = std::nullopt, const std::string& switchText = "-CONSOLE");
  // Whether the port is listened on before the time is up and the program
  // still runs.
  bool WaitUntilListening(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Asks the program to stop (SIGTERM unless told) and returns its exit
  // code.
  int Stop(int signal = SIGTERM);
  // Sends the signal to the program if it runs.
  void Signal(int signal);
  // Kills the program (SIGKILL), as a crash or an operator would.
  void Kill();
  // The exit code once the program has ended by itself, or -1 after timeout.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool Running();
  // What the program wrote on standard error.
  std::string Errors() const;

  // When set, the program may write files up to this size only, and a write
  // beyond it fails as on a full disk.
  std::optional<rlim_t> FileSizeLimit;

 private:
  std::string directory_;
  std::string program_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

}  // namespace orvel::test
