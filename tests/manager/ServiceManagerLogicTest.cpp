// The start and stop waits of the manager's logic, over a scripted service
// manager and a clock that only moves when the waits sleep; run in every
// build, whatever the windows' toolkit.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "manager/ServiceManagerLogic.h"
#include "tests/manager/ScriptedServiceControl.h"

namespace orvel::test {
namespace {

using namespace platform;

// The logic needs a view to be constructed, but the waits are judged by their results and pauses
// alone, so every call is dropped.
class TNoView final : public IServiceManagerView {
 public:
  void ShowCaption(const std::string& /*caption*/) override {}
  void ShowServiceState(const TServiceStateLook& /*look*/) override {}
  void ShowLogViewer(const std::string& /*mask*/) override {}
};

class ServiceManagerLogic : public ::testing::Test {
 protected:
  TNoView view;
  TScriptedServiceControl services;
  TFakeWaitClock clock;
  // Declared last because it is given the three members above: it is built after them and
  // destroyed before them.
  TServiceManagerLogic logic{view, services, clock, ""};
};

// One scripted wait: what the service manager answers, and the result and pauses expected from it.
struct WaitCase {
  const char* name;
  bool start;
  bool accepted;
  // Used by stops only, since a start request hands back no status. Nothing means that the stop
  // returned none.
  std::optional<TServiceStatus> handedBack;
  // Returned one per query, with the last entry repeating; an empty entry is a query that fails.
  std::deque<std::optional<TServiceStatus>> queries;
  bool result;
  // Expected pauses in milliseconds, in order. They equal the wait hints of the statuses that kept
  // the wait going.
  std::vector<std::int64_t> sleeps;
};

// In the first case the service is pending with check-point 1 and hint 300, then check-point 2 and
// hint 200, then running: two pauses, 300 and 200, and success. A check-point that falls from 3 to
// 2 ends the wait after one pause of 100, but a fall to 0 is harmless when the goal is reached,
// because the state decides the result.
TEST_F(ServiceManagerLogic, StartAndStopWaitUntilTheGoalOrTheEndOfProgress) {
  // A stop treats "running" in two ways. Before a pending stop was seen it means not yet taken up,
  // so the wait goes on (400, 400, then 500); after one it means the stop came to nothing, and the
  // wait ends. A refused stop is judged by the handed-back status alone: handed back as running,
  // it fails although a query would say stopped.
  const WaitCase cases[] = {
      {"start reaches running", true, true, std::nullopt,
       {Status(kServiceStartPending, 1, 300), Status(kServiceStartPending, 2, 200), Status(kServiceRunning)},
       true, {300, 200}},
      {"equal check-point keeps waiting", true, true, std::nullopt,
       {Status(kServiceStartPending, 2, 100), Status(kServiceStartPending, 2, 100), Status(kServiceRunning, 0)},
       true, {100, 100}},
      {"falling check-point ends the wait", true, true, std::nullopt,
       {Status(kServiceStartPending, 3, 100), Status(kServiceStartPending, 2, 100), Status(kServiceRunning)},
       false, {100}},
      {"falling check-point at the goal", false, true, std::nullopt,
       {Status(kServiceStopPending, 3, 100), Status(kServiceStopped, 0)}, true, {100}},
      {"wait hint 0 queries again without pausing", true, true, std::nullopt,
       {Status(kServiceStartPending, 1, 0), Status(kServiceStartPending, 2, 0), Status(kServiceRunning)},
       true, {0, 0}},
      {"refused start", true, false, std::nullopt, {Status(kServiceRunning)}, false, {}},
      {"refused stop hands back stopped", false, false, Status(kServiceStopped), {Status(kServiceStopped)}, true, {}},
      {"refused stop hands back running", false, false, Status(kServiceRunning), {Status(kServiceStopped)}, false,
       {}},
      {"refused stop hands back nothing", false, false, std::nullopt, {Status(kServiceStopped)}, false, {}},
      {"stop reaches stopped", false, true, Status(kServiceStopPending),
       {Status(kServiceStopPending, 1, 500), Status(kServiceStopped)}, true, {500}},
      {"a stop not yet taken up waits while the service still runs", false, true, Status(kServiceRunning),
       {Status(kServiceRunning, 0, 400), Status(kServiceRunning, 0, 400), Status(kServiceStopPending, 1, 500),
        Status(kServiceStopped)},
       true, {400, 400, 500}},
      {"a stop taken up whose service runs on ends the wait", false, true, Status(kServiceRunning),
       {Status(kServiceStopPending, 1, 500), Status(kServiceRunning, 1, 400), Status(kServiceStopped)}, false,
       {500}},
      {"failing query ends the wait with the last status", true, true, std::nullopt,
       {Status(kServiceStartPending, 1, 100), std::nullopt, Status(kServiceRunning)}, false, {100}},
      {"failing first query after a stop keeps the handed-back status", false, true, Status(kServiceStopped),
       {std::nullopt}, true, {}},
      {"a start that fails settles as stopped", true, true, std::nullopt,
       {Status(kServiceStartPending, 0, 100), Status(kServiceStopped), Status(kServiceStopped)}, false, {100}},
      {"a paused service is not pending", false, true, std::nullopt, {Status(kServicePaused)}, false, {}},
  };
  // All cases share one logic object and one script, so everything a case depends on is set again
  // before its call.
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    clock.Sleeps.clear();
    services.StartAccepted = services.StopAccepted = c.accepted;
    services.StopHandsBack = c.handedBack;
    services.Queries = c.queries;
    const bool result = c.start ? logic.StartServiceAndWait("", "OrvelTCPServer")
                                : logic.StopServiceAndWait("", "OrvelTCPServer");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clock.Sleeps, c.sleeps);
    // These counters run on over the cases, so equality after each one shows that its service
    // handle was closed, also when the request was refused or a query failed.
    EXPECT_EQ(services.Opened, services.Closed);
  }
}

TEST_F(ServiceManagerLogic, AWaitWithoutEndGivesUpAfterThirtySeconds) {
  std::deque<std::optional<TServiceStatus>> rising;
  // The check-point rises every time, so lack of progress never ends this wait. The 199 statuses
  // are far more than the limit allows to be used.
  for (std::uint32_t checkPoint = 1; checkPoint < 200; ++checkPoint)
    rising.push_back(Status(kServiceStartPending, checkPoint, 1000));
  services.Queries = rising;
  EXPECT_FALSE(logic.StartServiceAndWait("", "OrvelTCPServer"));
  // 30 pauses of 1000 ms make up the thirty seconds.
  EXPECT_EQ(clock.Sleeps.size(), 30u);

  clock.Sleeps.clear();
  // With no pauses to add up, time passes only through the millisecond the fake clock moves at
  // each reading; without that, this wait would never reach its limit.
  services.Queries = {Status(kServiceStopPending, 0, 0)};  // check-point stuck, no wait hint
  EXPECT_FALSE(logic.StopServiceAndWait("", "OrvelTCPServer"));
  // The exact number depends on how often the clock is read, so only a lower bound is checked.
  EXPECT_GT(clock.Sleeps.size(), 30u);  // queried again and again without pausing, then given up
}

TEST_F(ServiceManagerLogic, StartAndStopOfAServiceThatCannotBeOpenedEndAtOnce) {
  // OpenService now returns no handle, so neither request can be made and there is nothing to wait
  // for.
  services.Installed = false;
  EXPECT_FALSE(logic.StartServiceAndWait("", "OrvelTCPServer"));
  EXPECT_FALSE(logic.StopServiceAndWait("", "OrvelTCPServer"));
  EXPECT_EQ(services.StartRequests + services.StopRequests, 0);
  EXPECT_TRUE(clock.Sleeps.empty());
}

}  // namespace
}  // namespace orvel::test
