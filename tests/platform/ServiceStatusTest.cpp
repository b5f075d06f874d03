#include "platform/ServiceStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel::platform {
namespace {

using S = TServiceState;

TEST(ServiceStatusReporter, CheckpointCountsOnlyRepeatedPendingStates) {
  struct Step {
    S state;
    std::uint32_t checkPoint;
  };
  const std::vector<Step> steps{
      {kServiceStartPending, 1}, {kServiceStartPending, 2}, {kServiceRunning, 0},     {kServiceRunning, 0},
      {kServicePausePending, 0}, {kServicePausePending, 1}, {kServicePaused, 0},      {kServicePaused, 0},
      {kServiceStopPending, 0},  {kServiceStopPending, 1},  {kServiceStopPending, 2}, {kServiceRunning, 0},
      {kServiceContinuePending, 0}, {kServiceStopPending, 0}, {kServiceStopped, 0},   {kServiceStopped, 0},
  };
  std::vector<TServiceStatus> reports;
  TServiceStatusReporter reporter([&](const TServiceStatus& status) { reports.push_back(status); });
  for (const auto& step : steps) reporter.Report(step.state);
  ASSERT_EQ(reports.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(reports[i], (TServiceStatus{steps[i].state, steps[i].checkPoint, 5000})) << "report " << i;
  }
}

TEST(ServiceStatusReporter, FirstReportOtherThanStartPendingCarriesZero) {
  std::vector<TServiceStatus> reports;
  TServiceStatusReporter reporter([&](const TServiceStatus& status) { reports.push_back(status); });
  EXPECT_EQ(reporter.Current(), kServiceStartPending);
  reporter.Report(kServiceStopPending);
  EXPECT_EQ(reports.at(0), (TServiceStatus{kServiceStopPending, 0, 5000}));
}

TEST(ServiceStatusText, EveryStateHasItsTextAndReadsBack) {
  const std::vector<std::pair<TServiceStatus, std::string>> cases{
      {{kServiceStopped, 0, 5000}, "STOPPED; checkpoint=0; waithint=5000"},
      {{kServiceStartPending, 2, 5000}, "START PENDING; checkpoint=2; waithint=5000"},
      {{kServiceStopPending, 1, 5000}, "STOP PENDING; checkpoint=1; waithint=5000"},
      {{kServiceRunning, 0, 5000}, "RUNNING; checkpoint=0; waithint=5000"},
      {{kServiceContinuePending, 0, 5000}, "CONTINUE PENDING; checkpoint=0; waithint=5000"},
      {{kServicePausePending, 3, 5000}, "PAUSE PENDING; checkpoint=3; waithint=5000"},
      {{kServicePaused, 0, 5000}, "PAUSED; checkpoint=0; waithint=5000"},
  };
  for (const auto& [status, text] : cases) {
    EXPECT_EQ(FormatServiceStatusText(status), text);
    const TServiceStatusText parsed = ParseServiceStatusText(text);
    EXPECT_EQ(parsed.State, status.State) << text;
    EXPECT_EQ(parsed.CheckPoint, status.CheckPoint) << text;
    EXPECT_EQ(parsed.WaitHint, status.WaitHint) << text;
    EXPECT_EQ(ServiceStateNamed(ServiceStateName(status.State)), status.State);
  }
  EXPECT_EQ(ServiceStateName(0), "");
  EXPECT_EQ(ServiceStateName(-1), "");
  EXPECT_EQ(ServiceStateName(8), "");
}

TEST(ServiceStatusText, OnlyWellFormedPartsAreRead) {
  using N = std::optional<std::uint32_t>;
  struct Case {
    std::string text;
    std::optional<TServiceState> state;
    N checkPoint;
    N waitHint;
  };
  const std::vector<Case> cases{
      {"", std::nullopt, {}, {}},
      {"RUNNING", kServiceRunning, {}, {}},
      {"running; checkpoint=0; waithint=5000", std::nullopt, 0, 5000},
      {"PAUSE; checkpoint=0; waithint=5000", std::nullopt, 0, 5000},
      {"PAUSED FOREVER", std::nullopt, {}, {}},
      {" PAUSED ;waithint=7; checkpoint=3 ", kServicePaused, 3, 7},
      {"RUNNING; checkpoint=; waithint=5000", kServiceRunning, {}, 5000},
      {"RUNNING; checkpoint=-1; waithint=x", kServiceRunning, {}, {}},
      {"RUNNING; checkpoint=4294967296", kServiceRunning, {}, {}},
      {"STOP PENDING; checkpoint=2; waithint=9x", kServiceStopPending, 2, {}},
  };
  for (const auto& c : cases) {
    const TServiceStatusText parsed = ParseServiceStatusText(c.text);
    EXPECT_EQ(parsed.State, c.state) << '"' << c.text << '"';
    EXPECT_EQ(parsed.CheckPoint, c.checkPoint) << '"' << c.text << '"';
    EXPECT_EQ(parsed.WaitHint, c.waitHint) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace orvel::platform
