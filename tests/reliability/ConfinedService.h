#pragma once
// Runs the real capture service program in the foreground with its program
// directory confined: on a small tmpfs of its own in a private mount
// namespace, or as an unprivileged user. Both need root; Start reports why
// it could not confine the program.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orvel::test {

struct Confinement {
  // The program directory becomes a tmpfs of this many bytes, seen only by
  // the program.
  std::optional<std::size_t> TmpfsBytes;
  // The program runs as this user (and its group).
  std::optional<std::string> User;
};

class ConfinedService {
 public:
  // directory: the program directory, holding the configuration file
  // already (it is copied onto the tmpfs).
  ConfinedService(std::string directory, Confinement confinement);
  // Kills a program still running.
  ~ConfinedService();
  ConfinedService(const ConfinedService&) = delete;
  ConfinedService& operator=(const ConfinedService&) = delete;

  // Starts "OrvelServerService -CONSOLE"; empty when it runs, otherwise why
  // the confinement could not be set up.
  std::string Start();
  // The program directory as this process reaches it while the program
  // runs (a tmpfs vanishes with the program).
  std::string File(const std::string& name) const;
  bool Running();
  // Asks the program to stop (SIGTERM) and returns its exit code, -1 when it
  // does not end within the time.
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::string Errors() const;

 private:
  std::string directory_;
  Confinement confinement_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

}  // namespace orvel::test
