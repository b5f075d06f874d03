#include "platform/ServiceThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ErrorNumber.h"

namespace orvel::platform {
namespace {

using std::chrono::milliseconds;
using S = TServiceState;

// Records every status report, in order, and lets a test wait for one.
class StatusRecorder {
 public:
  void operator()(const TServiceStatus& status) {
    const std::lock_guard guard(lock_);
    if (failNext_) {
      failNext_ = false;
      throw std::runtime_error("No such file or directory");
    }
    reports_.push_back(status);
  }
  void FailNextReport() {
    const std::lock_guard guard(lock_);
    failNext_ = true;
  }
  std::vector<TServiceStatus> Reports() const {
    const std::lock_guard guard(lock_);
    return reports_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<TServiceStatus> reports_;
  bool failNext_ = false;
};

// A module that records its handler calls and fails where told to.
class FakeModule : public TServiceModule {
 public:
  void ServiceStart() override {
    if (startErrorCode == 0) return Call("start", startError);
    calls.push_back("start");
    throw NumberedError(startErrorCode, startError);
  }
  void ServiceStop() override {
    const bool fails = stopErrors > 0;
    if (fails) --stopErrors;
    Call("stop", fails ? "Terminate Thread Timeout" : "");
  }
  void ServicePause() override { Call("pause", ""); }
  void ServiceContinue() override { Call("continue", ""); }
  void ServiceCustomControl(std::uint32_t code) override { Call("custom " + std::to_string(code), customError); }

  std::string startError;
  int startErrorCode = 0;  // a failed start carries this error number
  std::string customError;
  int stopErrors = 0;
  std::vector<std::string> calls;

 private:
  void Call(const std::string& name, const std::string& error) {
    calls.push_back(name);
    if (!error.empty()) throw std::runtime_error(error);
  }
};

// One service life: the thread with a fake module, its reports and its
// event log entries.
class ServiceThreadTest : public ::testing::Test {
 protected:
  // Queues the requests, starts the service and waits for it to end.
  void Run(const std::vector<std::uint32_t>& requests) {
    for (const auto code : requests) thread_.Control(code);
    thread_.Start([this] { stoppedCalls_++; });
    thread_.WaitFor();
    EXPECT_EQ(stoppedCalls_, 1);
  }
  std::vector<TServiceStatus> Reports() const { return recorder_.Reports(); }

  FakeModule module_;
  StatusRecorder recorder_;
  TServiceStatusReporter reporter_{[this](const TServiceStatus& status) { recorder_(status); }};
  std::vector<std::string> log_;
  TServiceThread thread_{module_, reporter_, [this](const std::string& entry) { log_.push_back(entry); },
                         milliseconds(0)};
  int stoppedCalls_ = 0;
};

TServiceStatus At(S state, std::uint32_t checkPoint = 0) { return {state, checkPoint, 5000}; }
TServiceStatus StoppedWith(std::uint32_t exitCode) { return {kServiceStopped, 0, 5000, exitCode}; }

TEST_F(ServiceThreadTest, StartThenStopReportsEachStateWithTheCheckpointRule) {
  Run({kControlStop});
  EXPECT_EQ(Reports(), (std::vector{At(kServiceStartPending, 1), At(kServiceStartPending, 2), At(kServiceRunning),
                                    At(kServiceStopPending), At(kServiceStopped)}));
  EXPECT_EQ(module_.calls, (std::vector<std::string>{"start", "stop"}));
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(thread_.Failed());
}

TEST_F(ServiceThreadTest, PausesWhilePausedThenContinuesThenStopsWhilePaused) {
  Run({kControlPause, kControlPause, kControlInterrogate, kControlContinue, kControlPause, kControlStop});
  EXPECT_EQ(Reports(), (std::vector{At(kServiceStartPending, 1), At(kServiceStartPending, 2), At(kServiceRunning),
                                    At(kServicePausePending), At(kServicePaused), At(kServicePausePending), At(kServicePaused),
                                    At(kServicePaused), At(kServiceContinuePending), At(kServiceRunning), At(kServicePausePending),
                                    At(kServicePaused), At(kServiceStopPending), At(kServiceStopped)}));
  EXPECT_EQ(module_.calls,
            (std::vector<std::string>{"start", "pause", "pause", "continue", "pause", "stop"}));
}

TEST_F(ServiceThreadTest, ShutdownEndsTheServiceWithoutCallingTheStopHandler) {
  Run({kControlShutdown});
  EXPECT_EQ(Reports().back(), At(kServiceStopped));
  EXPECT_EQ(Reports()[Reports().size() - 2], At(kServiceStopPending));
  EXPECT_EQ(module_.calls, (std::vector<std::string>{"start"}));
  EXPECT_FALSE(thread_.Failed());
}

// The stopped report carries the socket's error number, so that the
// service manager can tell the failure.
TEST_F(ServiceThreadTest, FailingStartIsLoggedAndEndsStoppedWithItsErrorNumberWithoutHandlingRequests) {
  module_.startError = "Could not bind socket. Address and port are already in use.";
  module_.startErrorCode = 10048;
  Run({kControlPause, kControlStop});
  EXPECT_EQ(Reports(), (std::vector{At(kServiceStartPending, 1), At(kServiceStartPending, 2), StoppedWith(10048)}));
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Service failed on start: Could not bind socket. Address and port are already in use."}));
  EXPECT_EQ(module_.calls, (std::vector<std::string>{"start"}));
  EXPECT_TRUE(thread_.Failed());
}

TEST_F(ServiceThreadTest, FailingStartWithoutAnErrorNumberEndsWithExitCodeOne) {
  module_.startError = "Invalid port 0: ports range from 1 to 65535";
  Run({});
  EXPECT_EQ(Reports().back(), StoppedWith(1));
  EXPECT_TRUE(thread_.Failed());
}

TEST_F(ServiceThreadTest, FailingStopReturnsToRunningAndALaterStopStopsAgain) {
  module_.stopErrors = 1;
  Run({kControlStop, kControlStop});
  EXPECT_EQ(Reports(), (std::vector{At(kServiceStartPending, 1), At(kServiceStartPending, 2), At(kServiceRunning),
                                    At(kServiceStopPending), At(kServiceRunning), At(kServiceStopPending), At(kServiceStopped)}));
  EXPECT_EQ(log_, (std::vector<std::string>{"Service failed on stop: Terminate Thread Timeout"}));
  EXPECT_EQ(module_.calls, (std::vector<std::string>{"start", "stop", "stop"}));
  EXPECT_FALSE(thread_.Failed());
}

TEST_F(ServiceThreadTest, UnknownCodesGoToTheCustomHandlerAndItsFailureIsLogged) {
  module_.customError = "bad request";
  Run({200, kControlStop});
  // The failed request reports the status from before it again.
  EXPECT_EQ(Reports(), (std::vector{At(kServiceStartPending, 1), At(kServiceStartPending, 2), At(kServiceRunning),
                                    At(kServiceRunning), At(kServiceStopPending), At(kServiceStopped)}));
  EXPECT_EQ(log_, (std::vector<std::string>{"Service failed in custom message(200): bad request"}));
}

TEST_F(ServiceThreadTest, UnknownCodeWithoutAHandlerChangesNothing) {
  Run({0, 6, 0xFFFFFFFFu, kControlStop});
  EXPECT_EQ(Reports(), (std::vector{At(kServiceStartPending, 1), At(kServiceStartPending, 2), At(kServiceRunning),
                                    At(kServiceStopPending), At(kServiceStopped)}));
  EXPECT_TRUE(log_.empty());
}

TEST_F(ServiceThreadTest, FailedStatusReportIsLoggedAndTheServiceGoesOn) {
  recorder_.FailNextReport();
  Run({kControlStop});
  EXPECT_EQ(log_, (std::vector<std::string>{"No such file or directory"}));
  EXPECT_EQ(Reports().back(), At(kServiceStopped));
  EXPECT_EQ(module_.calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(ServiceThreadTest, RequestsAfterTheThreadEndedAreIgnored) {
  Run({kControlStop});
  const auto reports = Reports().size();
  thread_.Control(kControlPause);
  EXPECT_EQ(Reports().size(), reports);
}

// A module with its own request loop, as the capture service's module has:
// its loop sees the stop only through Terminated.
class LoopingModule : public FakeModule {
 public:
  void ServiceExecute(TServiceThread& thread) override {
    while (!thread.Terminated()) {
      thread.ProcessRequests(true);
      ++loops;
    }
  }
  int loops = 0;
};

TEST(ServiceThread, RequestsQueuedAfterTheStopAreHandledWithoutWaitingBeforeTheThreadEnds) {
  LoopingModule module;
  std::vector<S> states;
  TServiceStatusReporter reporter([&](const TServiceStatus& status) { states.push_back(status.State); });
  TServiceThread thread(module, reporter, nullptr, milliseconds(0));
  thread.Control(kControlStop);
  thread.Control(kControlInterrogate);
  thread.Start(nullptr);
  thread.WaitFor();
  EXPECT_EQ(module.loops, 1);
  EXPECT_EQ(states, (std::vector{kServiceStartPending, kServiceStartPending, kServiceRunning, kServiceStopPending, kServiceStopPending,
                                 kServiceStopped}));
}

TEST(ServiceThread, DestroyingARunningThreadShutsItDown) {
  FakeModule module;
  TServiceStatusReporter reporter([](const TServiceStatus&) {});
  {
    TServiceThread thread(module, reporter, nullptr, milliseconds(0));
    thread.Start(nullptr);
  }
  EXPECT_EQ(module.calls, (std::vector<std::string>{"start"}));
  EXPECT_EQ(reporter.Current(), kServiceStopped);
}

}  // namespace
}  // namespace orvel::platform
