// The service control against the real service registered with Wine's
// Service Control Manager (service-control-under-wine.sh registers it, stopped,
// and removes it afterwards).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/OrvelNames.h"
#include "manager/ServiceManagerLogic.h"
#include "platform/ServiceControl.h"

namespace orvel {
namespace {

using platform::ServiceAccess;
using platform::TServiceStatus;

const std::string kName(kServiceName);

class TRecordingView final : public IServiceManagerView {
 public:
  void ShowCaption(const std::string& /*caption*/) override {}
  void ShowServiceState(const TServiceStateLook& look) override { Shown.push_back(look.Text); }
  void ShowStatusText(const std::string& text) override { StatusText = text; }
  void ScheduleWaitStep(std::chrono::milliseconds delay) override { NextStep = delay; }
  void ShowLogViewer(const std::string& /*mask*/) override {}
  std::vector<std::string> Shown;
  std::string StatusText;
  std::chrono::milliseconds NextStep{};
};

// Runs the wait's steps in real time, as the window's event loop would, and
// tells whether it ended without a word of failure.
bool FinishWait(TServiceManagerLogic& logic, TRecordingView& view) {
  while (logic.Waiting()) {
    std::this_thread::sleep_for(view.NextStep);
    logic.WaitStep();
  }
  return view.StatusText.empty();
}

class ServiceControlUnderWine : public ::testing::Test {
 protected:
  std::optional<TServiceStatus> Query() {
    const auto handle = control->OpenService("", kName, ServiceAccess::Query);
    return handle ? handle->QueryStatus() : std::nullopt;
  }

  // Wine's service manager may accept a start that then fails, so the
  // state is what counts.
  bool Reaches(platform::TServiceState state) {
    for (int i = 0; i < 120; ++i) {
      const std::optional<TServiceStatus> status = Query();
      if (status && status->State == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }

  std::unique_ptr<platform::ServiceControl> control = platform::CreateSystemServiceControl();
};

TEST_F(ServiceControlUnderWine, AServiceThatIsNotRegisteredIsNotFound) {
  for (const ServiceAccess access : {ServiceAccess::Query, ServiceAccess::Start, ServiceAccess::Stop})
    EXPECT_EQ(control->OpenService("", "OrvelNoSuchService", access), nullptr);

  TRecordingView view;
  TSystemWaitClock clock;
  TServiceManagerLogic logic(view, *control, clock, "");
  EXPECT_EQ(logic.QueryServiceState("", "OrvelNoSuchService"), -1);
  logic.StartServiceAndWait("", "OrvelNoSuchService");
  EXPECT_FALSE(FinishWait(logic, view));
  EXPECT_EQ(ServiceStateLookOf(logic.QueryServiceState("", "OrvelNoSuchService")).Text, "SERVICE NOT FOUND");
}

TEST_F(ServiceControlUnderWine, StartsOnlyAStoppedServiceAndStopsOnlyARunningOne) {
  ASSERT_TRUE(Query());
  ASSERT_EQ(Query()->State, platform::kServiceStopped);

  std::optional<TServiceStatus> latest;
  EXPECT_FALSE(control->OpenService("", kName, ServiceAccess::Stop)->Stop(latest));
  ASSERT_TRUE(latest) << "a refused stop hands back the stopped status";
  EXPECT_EQ(latest->State, platform::kServiceStopped);

  EXPECT_FALSE(control->OpenService("", kName, ServiceAccess::Query)->Start()) << "a query handle may not start";
  EXPECT_TRUE(control->OpenService("", kName, ServiceAccess::Start)->Start());
  ASSERT_TRUE(Reaches(platform::kServiceRunning));
  EXPECT_EQ(Query()->CheckPoint, 0u);
  EXPECT_FALSE(control->OpenService("", kName, ServiceAccess::Start)->Start());

  latest.reset();
  EXPECT_FALSE(control->OpenService("", kName, ServiceAccess::Query)->Stop(latest)) << "a query handle may not stop";
  EXPECT_FALSE(latest);
  EXPECT_TRUE(control->OpenService("", kName, ServiceAccess::Stop)->Stop(latest));
  EXPECT_TRUE(latest) << "a delivered stop hands back the status last reported";
  EXPECT_TRUE(Reaches(platform::kServiceStopped));
}

// The window's own waits over the real wait hints and check-points.
TEST_F(ServiceControlUnderWine, TheWindowStartsAndStopsTheServiceAndShowsItsState) {
  TRecordingView view;
  TSystemWaitClock clock;
  TServiceManagerLogic logic(view, *control, clock, "");
  logic.OnGetServiceState();
  logic.StartServiceAndWait("", kName);
  EXPECT_TRUE(FinishWait(logic, view)) << view.StatusText;
  logic.OnGetServiceState();
  logic.StopServiceAndWait("", kName);
  EXPECT_TRUE(FinishWait(logic, view)) << view.StatusText;
  logic.OnGetServiceState();
  EXPECT_EQ(view.Shown, (std::vector<std::string>{"STOPPED", "RUNNING", "STOPPED"}));
}

}  // namespace
}  // namespace orvel
