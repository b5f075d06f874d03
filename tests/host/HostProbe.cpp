// A stand-in service program for the host's tests: the real command line and
// host around a module that only records its handler calls, one line each,
// in the file named by ORVEL_PROBE_EVENTS. ORVEL_PROBE_FAIL_START makes the
// start fail with its text.

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ProgramFile.h"
#include "platform/ServiceCommandLine.h"
#include "platform/ServiceHost.h"

namespace {

using namespace orvel::platform;

class ProbeModule : public TServiceModule {
 public:
  ProbeModule() { Record("create"); }
  ~ProbeModule() override { Record("destroy"); }
  ProbeModule(const ProbeModule&) = delete;
  ProbeModule& operator=(const ProbeModule&) = delete;

  void ServiceStart() override {
    Record("start");
    if (const char* error = std::getenv("ORVEL_PROBE_FAIL_START")) throw std::runtime_error(error);
  }
  void ServiceStop() override { Record("stop"); }
  void ServicePause() override { Record("pause"); }
  void ServiceContinue() override { Record("continue"); }

 private:
  static void Record(const std::string& event) {
    if (const char* path = std::getenv("ORVEL_PROBE_EVENTS")) std::ofstream(path, std::ios::app) << event << "\n";
  }
};

class ProbeLoop {
 public:
  void Run() {
    std::unique_lock guard(lock_);
    quit_.wait(guard, [this] { return quitting_; });
  }
  void Quit() {
    const std::lock_guard guard(lock_);
    quitting_ = true;
    quit_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable quit_;
  bool quitting_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const TServiceCommand command = ServiceCommandOf(args);
  if (command == TServiceCommand::Help) {
    std::cout << ServiceHelpText("HostProbe", "OrvelTCPServer");
    return 0;
  }
  if (command != TServiceCommand::Run) {
    return RunRegistrationCommand(command, args, {"OrvelTCPServer", "Orvel Server Service", ProgramFileName()},
                                  std::cout, std::cerr);
  }
  PrepareServiceProcess();
  ProbeLoop loop;
  ProbeModule module;
  return RunAsService(module, {[&] { loop.Run(); }, [&] { loop.Quit(); }},
                      {"OrvelTCPServer", "HostProbe", nullptr});
}
