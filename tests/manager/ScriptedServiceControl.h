#pragma once
// A service manager that plays a script: the statuses its queries return in
// turn (the last one repeats), whether start and stop requests are accepted,
// and the status a stop hands back. Counts what the window asks of it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "manager/WaitClock.h"
#include "platform/ServiceControl.h"

namespace orvel::test {

using platform::TServiceStatus;

inline TServiceStatus Status(platform::TServiceState state, std::uint32_t checkPoint = 0, std::uint32_t waitHint = 0) {
  return {state, checkPoint, waitHint};
}

class TScriptedServiceControl final : public platform::ServiceControl {
 public:
  bool Installed = true;
  // Nothing stands for a failing query.
  std::deque<std::optional<TServiceStatus>> Queries{Status(platform::kServiceStopped)};
  bool StartAccepted = true;
  bool StopAccepted = true;
  std::optional<TServiceStatus> StopHandsBack;
  std::string FailureText;

  int Opened = 0;
  int Closed = 0;
  int QueryCount = 0;
  int StartRequests = 0;
  int StopRequests = 0;

  // Every query from now on returns status.
  void SetState(std::optional<TServiceStatus> status) { Queries = {status}; }

  std::unique_ptr<platform::ServiceHandle> OpenService(const std::string& machineName, const std::string& serviceName,
                                                       platform::ServiceAccess /*access*/) override {
    if (!Installed || !machineName.empty() || serviceName != "OrvelTCPServer") return nullptr;
    ++Opened;
    return std::make_unique<Handle>(*this);
  }

 private:
  class Handle final : public platform::ServiceHandle {
   public:
    explicit Handle(TScriptedServiceControl& control) : control_(control) {}
    ~Handle() override { ++control_.Closed; }
    std::optional<TServiceStatus> QueryStatus() override {
      ++control_.QueryCount;
      const std::optional<TServiceStatus> status = control_.Queries.front();
      if (control_.Queries.size() > 1) control_.Queries.pop_front();
      return status;
    }
    bool Start() override {
      ++control_.StartRequests;
      return control_.StartAccepted;
    }
    bool Stop(std::optional<TServiceStatus>& latest) override {
      ++control_.StopRequests;
      latest = control_.StopHandsBack;
      return control_.StopAccepted;
    }
    std::string FailureText() override { return control_.FailureText; }

   private:
    TScriptedServiceControl& control_;
  };
};

// A clock that moves when a test advances it, and by a millisecond whenever
// it is read, as a query to the service manager takes a little time too.
class TFakeWaitClock final : public TWaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_ += std::chrono::milliseconds(1); }
  void Advance(std::chrono::milliseconds duration) { now_ += duration; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

}  // namespace orvel::test
