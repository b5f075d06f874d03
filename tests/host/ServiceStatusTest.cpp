#include "platform/ServiceStatus.h"

#include <gtest/gtest.h>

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
      {S::StartPending, 1}, {S::StartPending, 2}, {S::Running, 0},     {S::Running, 0},
      {S::PausePending, 0}, {S::PausePending, 1}, {S::Paused, 0},      {S::Paused, 0},
      {S::StopPending, 0},  {S::StopPending, 1},  {S::StopPending, 2}, {S::Running, 0},
      {S::ContinuePending, 0}, {S::StopPending, 0}, {S::Stopped, 0},   {S::Stopped, 0},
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
  EXPECT_EQ(reporter.Current(), S::StartPending);
  reporter.Report(S::StopPending);
  EXPECT_EQ(reports.at(0), (TServiceStatus{S::StopPending, 0, 5000}));
}

TEST(ServiceStatusText, EveryStateHasItsTextAndReadsBack) {
  const std::vector<std::pair<S, std::string>> cases{
      {S::Stopped, "STOPPED; checkpoint=0; waithint=5000"},
      {S::StartPending, "START PENDING; checkpoint=2; waithint=5000"},
      {S::StopPending, "STOP PENDING; checkpoint=1; waithint=5000"},
      {S::Running, "RUNNING; checkpoint=0; waithint=5000"},
      {S::ContinuePending, "CONTINUE PENDING; checkpoint=0; waithint=5000"},
      {S::PausePending, "PAUSE PENDING; checkpoint=3; waithint=5000"},
      {S::Paused, "PAUSED; checkpoint=0; waithint=5000"},
  };
  for (const auto& [state, text] : cases) {
    const auto parsed = ParseServiceStatusText(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->State, state) << text;
    EXPECT_EQ(FormatServiceStatusText(*parsed), text);
  }
}

TEST(ServiceStatusText, OtherTextsAreNotStatus) {
  for (const std::string text :
       {"", "RUNNING", "running; checkpoint=0; waithint=5000", "RUNNING; checkpoint=; waithint=5000",
        "RUNNING; checkpoint=0; waithint=5000 ", "RUNNING; checkpoint=-1; waithint=5000",
        "PAUSE; checkpoint=0; waithint=5000", "RUNNING; checkpoint=0"}) {
    EXPECT_FALSE(ParseServiceStatusText(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace orvel::platform
