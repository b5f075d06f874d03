// The manager window's decisions, against a recording view, over a scripted
// service manager and a clock that only moves when a wait step is run: what
// the window shows for each state, its caption, and the start and stop
// waits; run in every build, whatever the windows' toolkit.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "manager/ServiceManagerLogic.h"
#include "tests/manager/ScriptedServiceControl.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace platform;

// Checks the window logic by what reaches its view, keeping the last caption, look and status text
// but the whole sequence of wait delays and viewer masks. The fixture joins one logic object to
// this view, a scripted service control, a fake clock and a temporary directory holding the ini
// file. A test scripts the service's answers, makes a click or poll call, and then lets FinishWait
// play the recorded delays against the clock until the logic stops waiting. FinishWait counts
// delays from the first, so a test that runs several waits with steps clears Steps between them.
class TRecordingView final : public IServiceManagerView {
 public:
  void ShowCaption(const std::string& caption) override { Caption = caption; }
  void ShowServiceState(const TServiceStateLook& look) override { Look = look; }
  void ShowStatusText(const std::string& text) override { StatusText = text; }
  // Recording the delay runs nothing: the wait moves on only when a test calls WaitStep or polls,
  // so no real time passes.
  void ScheduleWaitStep(std::chrono::milliseconds delay) override { Steps.push_back(delay.count()); }
  void ShowLogViewer(const std::string& mask) override { ViewerMasks.push_back(mask); }

  std::string Caption;
  std::optional<TServiceStateLook> Look;
  std::string StatusText;
  std::vector<std::int64_t> Steps;  // the delay of each wait step asked for
  std::vector<std::string> ViewerMasks;
};

class ServiceManagerLogic : public ::testing::Test {
 protected:
  void WriteIni(const std::string& text) { WriteAll(dir.File("OrvelServerService.ini"), text); }
  // Runs the wait's steps as the window's event loop would, each after its
  // delay.
  void FinishWait() {
    // The list grows while the loop runs, because a step may schedule the next one. With hints of
    // 300 and then 200, the first pass advances 300 ms, the second 200 ms, and Waiting() is then
    // false.
    for (std::size_t step = 0; logic.Waiting(); ++step) {
      // The check must come before the indexing below, which would otherwise read past the end. A
      // failed ASSERT leaves only this helper, not the test that called it.
      ASSERT_LT(step, view.Steps.size()) << "a wait goes on without a step scheduled";
      // The time passes before the step runs, as it would in the event loop, so the step sees a
      // clock that includes its own delay.
      clock.Advance(std::chrono::milliseconds(view.Steps[step]));
      logic.WaitStep();
    }
  }

  TempDir dir;
  TRecordingView view;
  TScriptedServiceControl services;
  TFakeWaitClock clock;
  // Declared last because it is built from the members above: they are constructed before it and
  // destroyed after it.
  TServiceManagerLogic logic{view, services, clock, dir.Path().string() + "/"};
};

TEST_F(ServiceManagerLogic, EachStateShowsItsTextColourAndButtonsOnEveryTick) {
  const struct {
    std::optional<TServiceStatus> status;
    TServiceStateLook look;
  } rows[] = {
      {Status(kServiceStopped), {"STOPPED", {255, 0, 0}, true, false}},
      {Status(kServiceStartPending), {"START PENDING", {128, 128, 128}, false, false}},
      {Status(kServiceStopPending), {"STOP PENDING", {128, 128, 128}, false, false}},
      {Status(kServiceRunning), {"RUNNING", {0, 128, 0}, false, true}},
      {Status(kServiceContinuePending), {"CONTINUE PENDING", {128, 128, 128}, false, false}},
      {Status(kServicePausePending), {"PAUSE PENDING", {128, 128, 128}, false, false}},
      {Status(kServicePaused), {"PAUSED", {255, 255, 0}, false, false}},
      {std::nullopt, {"SERVICE NOT FOUND", {0, 0, 0}, false, false}},  // the query fails
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.look.Text);
    services.SetState(row.status);
    // Emptied so that a tick that shows nothing fails the row instead of passing on the look left
    // by the row before.
    view.Look.reset();
    logic.OnGetServiceState();
    EXPECT_EQ(view.Look, row.look);
  }
  // Not installed, then installed: the next tick tries again.
  services.Installed = false;
  logic.OnGetServiceState();
  EXPECT_EQ(view.Look->Text, "SERVICE NOT FOUND");
  services.Installed = true;
  services.SetState(Status(kServiceRunning));
  logic.OnGetServiceState();
  EXPECT_EQ(view.Look->Text, "RUNNING");
  // The counts cover all the ticks above, so one handle left open by a single row shows here.
  EXPECT_EQ(services.Opened, services.Closed) << "a handle outlived its operation";
}

TEST_F(ServiceManagerLogic, TheCaptionShowsThePortRangeAsRead) {
  // Each port falls back by itself: PortMin=abc with PortMax=6100 shows 6000 and 6100, and a lone
  // PortMin=7000 keeps 6500 as the upper end. A reversed range, 6400 and 6300, is shown in the
  // order read, neither swapped nor rejected.
  const struct {
    const char* ini;
    const char* caption;
  } cases[] = {
      {nullptr, "Orvel Server Service. Ports 6000 \u00F7 6500"},
      {"[Communication]\nPortMin=7000\n", "Orvel Server Service. Ports 7000 \u00F7 6500"},
      {"[Communication]\r\nPortMin=abc\r\nPortMax=6100\r\n", "Orvel Server Service. Ports 6000 \u00F7 6100"},
      {"[Communication]\nPortMin=6400\nPortMax=6300\n", "Orvel Server Service. Ports 6400 \u00F7 6300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Keeps the case without a file independent of its place in the table. Removing a file that
    // does not exist is not an error here.
    std::filesystem::remove(dir.File("OrvelServerService.ini"));
    if (c.ini != nullptr) WriteIni(c.ini);
    logic.FormCreate();
    EXPECT_EQ(view.Caption, c.caption);
  }
}

TEST_F(ServiceManagerLogic, OnlyASuccessfulStartReadsTheCaptionAgainAndTheViewerOpensOnItsMask) {
  logic.FormCreate();
  WriteIni("[Communication]\nPortMin=7000\nPortMax=7100\n");
  // This caption was made before the ini file was written, so it still shows the default ports.
  // Any reading of the file from here on would change it, which is how the test detects one.
  const std::string before = view.Caption;

  services.StopHandsBack = Status(kServiceStopPending);
  services.Queries = {Status(kServiceStopped)};
  logic.StopClick();
  EXPECT_EQ(services.StopRequests, 1);
  EXPECT_EQ(view.Caption, before);

  services.StartAccepted = false;
  logic.StartClick();
  EXPECT_EQ(view.Caption, before);
  // The single query is the one the stop above made, so the refused start has added none.
  EXPECT_EQ(services.QueryCount, 1) << "a refused start must not query or wait";

  services.StartAccepted = true;
  // The first answer keeps the start pending and schedules a 100 ms step; the second is seen only
  // in that step. This leaves a moment in between to check that the caption has not changed yet.
  services.Queries = {Status(kServiceStartPending, 1, 100), Status(kServiceRunning)};
  logic.StartClick();
  EXPECT_EQ(view.Caption, before) << "read only when the service runs";
  FinishWait();
  EXPECT_EQ(view.Caption, "Orvel Server Service. Ports 7000 \u00F7 7100");

  logic.LogsClick();
  logic.PrintoutsClick();
  EXPECT_EQ(view.ViewerMasks, (std::vector<std::string>{"*.log", "*.mon"}));
}

// One request with its scripted answers, the expected outcome and the delays the logic must ask
// for, in order.
struct WaitCase {
  const char* name;
  bool start;
  bool accepted;
  // The status a stop request itself returns, before any query; the start cases leave it empty.
  std::optional<TServiceStatus> handedBack;
  // The first answer is taken right after an accepted request, and each later one after a wait
  // step. A refused request takes none, whatever is listed.
  std::deque<std::optional<TServiceStatus>> queries;
  bool result;
  std::vector<std::int64_t> steps;
};

TEST_F(ServiceManagerLogic, StartAndStopWaitUntilTheGoalOrTheEndOfProgress) {
  // The goal is tested before progress: a stop going from check-point 3 to STOPPED with 0
  // succeeds, while a start falling from 3 to 2 fails although RUNNING is next in the script. An
  // equal check-point goes on waiting. A service still running after a stop is waited for only
  // until the stop has been seen pending; running after that ends the wait. A refused stop is
  // judged by the status handed back alone, so STOPPED counts as success and an empty one as
  // failure.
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
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    view.Steps.clear();
    // Leftover text makes the check below meaningful: it is empty after a success only if the
    // request cleared it.
    view.StatusText = "earlier";
    services.StartAccepted = services.StopAccepted = c.accepted;
    services.StopHandsBack = c.handedBack;
    services.Queries = c.queries;
    if (c.start) {
      logic.StartServiceAndWait("", "OrvelTCPServer");
    } else {
      logic.StopServiceAndWait("", "OrvelTCPServer");
    }
    FinishWait();
    // Success has no return value to look at, so an empty status text stands for it and any
    // message for failure.
    EXPECT_EQ(view.StatusText.empty(), c.result) << view.StatusText;
    EXPECT_EQ(view.Steps, c.steps);
    EXPECT_EQ(services.Opened, services.Closed);
  }
}

TEST_F(ServiceManagerLogic, AWaitWithoutEndGivesUpAfterThirtySeconds) {
  // The check-point rises from 1 to 199, so lack of progress can never end this wait and only the
  // time limit can. At 1000 ms a step the limit is reached after 30 steps, long before the answers
  // run out.
  std::deque<std::optional<TServiceStatus>> rising;
  for (std::uint32_t checkPoint = 1; checkPoint < 200; ++checkPoint)
    rising.push_back(Status(kServiceStartPending, checkPoint, 1000));
  services.Queries = rising;
  logic.StartServiceAndWait("", "OrvelTCPServer");
  FinishWait();
  EXPECT_EQ(view.Steps.size(), 30u);
  EXPECT_EQ(view.StatusText, "Start not finished after 30 s: the service is START PENDING");

  // The clock already stands 30 s on from the first wait. The second must measure its limit from
  // its own request, or it would give up at once and miss the step count expected below.
  view.Steps.clear();
  services.Queries = {Status(kServiceStopPending, 0, 0)};  // check-point stuck, no wait hint
  logic.StopServiceAndWait("", "OrvelTCPServer");
  FinishWait();
  EXPECT_GT(view.Steps.size(), 30u);  // queried again and again without pausing, then given up
  EXPECT_EQ(view.StatusText, "Stop not finished after 30 s: the service is STOP PENDING");
}

TEST_F(ServiceManagerLogic, AFailedStartOrStopSaysWhyInTheStatusBar) {
  // Each row fails at a different stage: opening the service, the request, the wait after it, or
  // the first query. The exit code and the system's reason join the message only where there are
  // any, as with 98 in the third row.
  const struct {
    const char* name;
    bool installed;
    bool accepted;
    std::deque<std::optional<TServiceStatus>> queries;
    const char* failureText;
    const char* shown;
  } cases[] = {
      {"not installed", false, true, {Status(kServiceStopped)}, "",
       "Start failed: the service OrvelTCPServer cannot be opened (not installed, or no right to control it)"},
      {"refused", true, false, {Status(kServiceRunning)}, "", "Start refused by the service manager"},
      {"stopped again with the system's reason", true, true,
       {Status(kServiceStartPending, 1, 100), TServiceStatus{kServiceStopped, 0, 0, 98}},
       "Service failed on start: Cannot listen on port 6003: Address already in use",
       "Start failed: the service is STOPPED, exit code 98: Service failed on start: Cannot listen on port 6003: "
       "Address already in use"},
      {"stopped without a reason", true, true, {Status(kServiceStartPending, 1, 100), Status(kServiceStopped)}, "",
       "Start failed: the service is STOPPED"},
      {"state unreadable", true, true, {std::nullopt}, "", "Start failed: the service's state cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.Installed = c.installed;
    services.StartAccepted = c.accepted;
    services.Queries = c.queries;
    services.FailureText = c.failureText;
    view.Steps.clear();
    logic.StartClick();
    FinishWait();
    EXPECT_EQ(view.StatusText, c.shown);
  }
  // The next request clears what the last one said.
  services.Installed = true;
  services.StartAccepted = true;
  services.Queries = {Status(kServiceRunning)};
  logic.StartClick();
  EXPECT_EQ(view.StatusText, "");
}

TEST_F(ServiceManagerLogic, WhileAWaitGoesOnTheWindowAnswersAndTakesNoSecondRequest) {
  // The first answer serves the query made by the start, the second the poll below; both pending,
  // they keep the wait open.
  services.Queries = {Status(kServiceStartPending, 1, 5000), Status(kServiceStartPending, 1, 5000)};
  logic.StartClick();
  ASSERT_TRUE(logic.Waiting());
  EXPECT_EQ(view.Steps, std::vector<std::int64_t>{5000}) << "the wait hint is waited for by the event loop";

  // The poll goes on and keeps both buttons disabled; clicks are ignored.
  logic.OnGetServiceState();
  EXPECT_EQ(view.Look->Text, "START PENDING");
  EXPECT_FALSE(view.Look->StartEnabled || view.Look->StopEnabled);
  logic.StopClick();
  logic.StartClick();
  // The one request counted is the first start, so neither click during the wait reached the
  // service.
  EXPECT_EQ(services.StartRequests + services.StopRequests, 1);

  // The poll that sees the service running ends the wait before its step.
  services.Queries = {Status(kServiceRunning)};
  logic.OnGetServiceState();
  EXPECT_FALSE(logic.Waiting());
  EXPECT_TRUE(view.Look->StopEnabled);
  EXPECT_EQ(view.StatusText, "");
  EXPECT_EQ(services.Opened, services.Closed);
}

TEST_F(ServiceManagerLogic, StartAndStopOfAServiceThatCannotBeOpenedEndAtOnce) {
  // With no handle there is nothing to send a request to or to query, so neither call may leave a
  // wait or a step behind.
  services.Installed = false;
  logic.StartServiceAndWait("", "OrvelTCPServer");
  logic.StopServiceAndWait("", "OrvelTCPServer");
  EXPECT_FALSE(logic.Waiting());
  EXPECT_EQ(services.StartRequests + services.StopRequests, 0);
  EXPECT_TRUE(view.Steps.empty());
}

}  // namespace
}  // namespace orvel::test
