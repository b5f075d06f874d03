// The manager window driven through its real widgets, with a scripted
// service manager and a clock that only moves when the waits sleep.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/OrvelServerServiceManagerForm.h"
#include "tests/manager/QtTestSupport.h"
#include "tests/manager/ScriptedServiceControl.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace platform;

// Each test gets its own temporary program folder, scripted service and fake clock, so no real
// service is touched and no wait costs real time. The viewer callback that Create passes captures
// this, so a window must not outlive the fixture; windows local to a test body end before it does.
class ManagerWindow : public ::testing::Test {
 protected:
  std::unique_ptr<TTCPServerServiceManager> Create() {
    // The callback only records the mask, so a click on Logs or Printouts returns at once instead
    // of opening a viewer.
    return std::make_unique<TTCPServerServiceManager>(
        services, clock, dir.Path().string() + "/", [this](const std::string& mask) { viewerMasks.push_back(mask); });
  }
  // Runs the timer's slot directly, without waiting out its interval. Qt finds the slot by name at
  // run time, so renaming it means changing this string too; the compiler does not check it.
  void Tick(TTCPServerServiceManager& window) { QMetaObject::invokeMethod(&window, "OnGetServiceState"); }
  // Calls the handler itself, so the button's enabled state plays no part, unlike
  // QTest::mouseClick, which a disabled button ignores.
  void Click(TTCPServerServiceManager& window, const char* handler) { QMetaObject::invokeMethod(&window, handler); }
  // Writes into the folder that Create passes on. The caption is read when the window is made, so
  // a test that wants these ports in its first caption writes the file before Create.
  void WriteIni(const std::string& text) { WriteAll(dir.File("OrvelServerService.ini"), text); }

  TempDir dir;
  TScriptedServiceControl services;
  TFakeWaitClock clock;
  std::vector<std::string> viewerMasks;
};

struct StateRow {
  platform::TServiceState state;
  const char* text;
  QColor colour;
  // Whether the Start and Stop buttons are to be enabled in this state.
  bool start;
  bool stop;
};

// Only a stopped service may be started and only a running one stopped; the pending states and
// PAUSED allow neither.
TEST_F(ManagerWindow, EachServiceStateShowsItsTextColourAndButtons) {
  const StateRow rows[] = {
      {kServiceStopped, "STOPPED", QColor(255, 0, 0), true, false},
      {kServiceStartPending, "START PENDING", QColor(128, 128, 128), false, false},
      {kServiceStopPending, "STOP PENDING", QColor(128, 128, 128), false, false},
      {kServiceRunning, "RUNNING", QColor(0, 128, 0), false, true},
      {kServiceContinuePending, "CONTINUE PENDING", QColor(128, 128, 128), false, false},
      {kServicePausePending, "PAUSE PENDING", QColor(128, 128, 128), false, false},
      {kServicePaused, "PAUSED", QColor(255, 255, 0), false, false},
  };
  // One window passes through all the rows, so a tick must also undo what the row before it set:
  // after RUNNING, CONTINUE PENDING has to disable Stop again.
  auto window = Create();
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.text);
    services.SetState(Status(row.state));
    Tick(*window);
    EXPECT_EQ(window->StatusPanel->text().toStdString(), row.text);
    EXPECT_EQ(window->StatusPanel->palette().color(window->StatusPanel->foregroundRole()), row.colour);
    EXPECT_EQ(window->Start->isEnabled(), row.start);
    EXPECT_EQ(window->Stop->isEnabled(), row.stop);
    // The files can be viewed whatever the service does, so these two stay enabled in every row.
    EXPECT_TRUE(window->Logs->isEnabled());
    EXPECT_TRUE(window->Printouts->isEnabled());
  }
}

TEST_F(ManagerWindow, NoStateShowsServiceNotFoundAndTheNextTickTriesAgain) {
  auto window = Create();
  // Two ways to have no state: the service is not installed, or it is installed and its query
  // fails. The order matters, as the last turn leaves Installed true for the RUNNING check below.
  for (const bool installed : {false, true}) {
    services.Installed = installed;
    services.SetState(std::nullopt);  // an installed service whose query fails
    Tick(*window);
    EXPECT_EQ(window->StatusPanel->text(), "SERVICE NOT FOUND");
    EXPECT_EQ(window->StatusPanel->palette().color(window->StatusPanel->foregroundRole()), QColor(0, 0, 0));
    EXPECT_FALSE(window->Start->isEnabled());
    EXPECT_FALSE(window->Stop->isEnabled());
    EXPECT_TRUE(window->Logs->isEnabled());
    EXPECT_TRUE(window->Printouts->isEnabled());
  }
  services.SetState(Status(kServiceRunning));
  Tick(*window);
  EXPECT_EQ(window->StatusPanel->text(), "RUNNING");
  // Covers the failed ticks and the good one together: whatever was opened on any of these paths
  // must have been closed.
  EXPECT_EQ(services.Opened, services.Closed) << "a handle outlived its operation";
}

TEST_F(ManagerWindow, UntilTheFirstTickThePanelIsEmptyAndBothButtonsAreEnabled) {
  // Set before the window exists, so that a query made while constructing it would show in the
  // panel and in QueryCount.
  services.SetState(Status(kServiceRunning));
  auto window = Create();
  EXPECT_EQ(window->ServiceStateTimer->interval(), 1000);
  EXPECT_TRUE(window->ServiceStateTimer->isActive());
  EXPECT_TRUE(window->StatusPanel->text().isEmpty());
  EXPECT_TRUE(window->Start->isEnabled());
  EXPECT_TRUE(window->Stop->isEnabled());
  EXPECT_EQ(services.QueryCount, 0);

  // A stop clicked in that second while the service is stopped ends at once.
  services.SetState(Status(kServiceStopped));
  // A refused stop that hands back STOPPED has already reached its goal, so the wait ends without
  // a sleep.
  services.StopAccepted = false;
  services.StopHandsBack = Status(kServiceStopped);
  QTest::mouseClick(window->Stop, Qt::LeftButton);
  EXPECT_TRUE(clock.Sleeps.empty());

  services.SetState(Status(kServiceRunning));
  // From here the window's real timer does the work: wait runs the event loop, and 3000 ms leaves
  // ample room over the 1000 ms interval.
  QSignalSpy ticks(window->ServiceStateTimer, &QTimer::timeout);
  ASSERT_TRUE(ticks.wait(3000));
  EXPECT_EQ(window->StatusPanel->text(), "RUNNING");
  EXPECT_FALSE(window->Start->isEnabled());
  EXPECT_TRUE(window->Stop->isEnabled());
}

TEST_F(ManagerWindow, ControlsSitWhereTheOperatorExpectsThemWithTheirCaptions) {
  auto window = Create();
  // Positions are in pixels, and QRect takes x, y, width and height: the Printouts button below
  // starts at 336 and is 100 wide, so it ends at 436 within the width of 448.
  EXPECT_EQ(window->size(), QSize(448, 127));
  EXPECT_EQ(window->StatusPanel->geometry(), QRect(48, 12, 389, 45));
  EXPECT_EQ(window->Image1->geometry(), QRect(8, 12, 32, 32));
  EXPECT_FALSE(window->Image1->pixmap().isNull());
  const std::pair<QPushButton*, const char*> buttons[] = {{window->Start, "Start service"},
                                                          {window->Stop, "Stop service"},
                                                          {window->Logs, "Logs..."},
                                                          {window->Printouts, "Printouts..."}};
  for (const auto& [button, caption] : buttons) EXPECT_EQ(button->text(), caption);
  EXPECT_EQ(window->Printouts->geometry(), QRect(336, 72, 100, 25));
}

struct CaptionCase {
  // Null means that no ini file exists at all, not an empty one.
  const char* ini;
  const char* caption;
};

// Each bound is read by itself: a missing or non-numeric one falls back to 6000 or 6500 without
// affecting the other. The order is not corrected, so 6400 and 6300 appear just as they were read.
TEST_F(ManagerWindow, CaptionShowsThePortRangeAsRead) {
  const CaptionCase cases[] = {
      {nullptr, "Orvel Server Service. Ports 6000 \u00F7 6500"},
      {"[Communication]\nPortMin=7000\n", "Orvel Server Service. Ports 7000 \u00F7 6500"},
      {"[Communication]\nPortMin=abc\nPortMax=6100\n", "Orvel Server Service. Ports 6000 \u00F7 6100"},
      {"[Communication]\nPortMin=6400\nPortMax=6300\n", "Orvel Server Service. Ports 6400 \u00F7 6300"},
  };
  for (const CaptionCase& c : cases) {
    SCOPED_TRACE(c.caption);
    // Clears the file of the case before; removing one that does not exist is no error.
    std::filesystem::remove(dir.File("OrvelServerService.ini"));
    if (c.ini != nullptr) WriteIni(c.ini);
    auto window = Create();
    // toStdString gives UTF-8, so the division sign in the expected literals must be compiled as
    // UTF-8 as well.
    EXPECT_EQ(window->windowTitle().toStdString(), c.caption);
  }
}

TEST_F(ManagerWindow, OnlyASuccessfulStartReadsTheCaptionAgain) {
  // Made before the ini file is written, so the caption starts with the default ports and any new
  // reading of the file would change it.
  auto window = Create();
  WriteIni("[Communication]\nPortMin=7000\nPortMax=7100\n");
  const QString before = window->windowTitle();

  services.StopHandsBack = Status(kServiceStopPending);
  // A single query reaches STOPPED, so the stop succeeds and still leaves the caption alone. It is
  // also the one query counted after the refused start.
  services.Queries = {Status(kServiceStopped)};
  Click(*window, "StopClick");
  EXPECT_EQ(window->windowTitle(), before);

  services.StartAccepted = false;
  Click(*window, "StartClick");
  EXPECT_EQ(window->windowTitle(), before);
  EXPECT_EQ(services.QueryCount, 1) << "a refused start must not query or wait";

  services.StartAccepted = true;
  // Pending once with a wait hint of 100, then running: the start succeeds, and only now do the
  // new ports appear.
  services.Queries = {Status(kServiceStartPending, 1, 100), Status(kServiceRunning)};
  Click(*window, "StartClick");
  EXPECT_EQ(window->windowTitle(), "Orvel Server Service. Ports 7000 \u00F7 7100");
}

struct WaitCase {
  const char* name;
  bool start;
  bool accepted;
  // The status a stop request itself returns, before any query; the start cases leave it empty.
  std::optional<TServiceStatus> handedBack;
  // Answers to the queries in order; an empty one is a query that fails.
  std::deque<std::optional<TServiceStatus>> queries;
  bool result;
  // The pauses expected between queries, in milliseconds, each taken from the wait hint of the
  // status before it.
  std::vector<long> sleeps;
};

// The wait goes on while the state is pending and the check-point does not fall. Check-points 2, 2
// keep it going, while 3, 2 end it after one sleep of 100, before the queued RUNNING is reached.
// The goal is judged on the last status, so 3 falling to 0 with STOPPED still succeeds.
TEST_F(ManagerWindow, StartAndStopWaitUntilTheGoalOrTheEndOfProgress) {
  // RUNNING after a stop request has two meanings. Before STOP PENDING has been seen, the service
  // has not yet taken up the request, so the wait sleeps 400, 400 and 500 until STOPPED. Once it
  // has been seen, RUNNING means that the stop came to nothing, and the wait ends after the single
  // sleep of 500.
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
  auto window = Create();
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock is shared by all the rows, so sleeps of the row before would otherwise count in
    // this one.
    clock.Sleeps.clear();
    services.StartAccepted = services.StopAccepted = c.accepted;
    services.StopHandsBack = c.handedBack;
    // Replaces the whole queue, dropping answers that a row which ended early never asked for,
    // such as the RUNNING of the refused start.
    services.Queries = c.queries;
    // Called below the window's click handlers, as the result is what the table checks.
    const bool result = c.start ? window->Logic().StartServiceAndWait("", "OrvelTCPServer")
                                : window->Logic().StopServiceAndWait("", "OrvelTCPServer");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clock.Sleeps, c.sleeps);
    EXPECT_EQ(services.Opened, services.Closed);
  }
}

TEST_F(ManagerWindow, AWaitWithoutEndGivesUpAfterThirtySeconds) {
  auto window = Create();
  std::deque<std::optional<TServiceStatus>> rising;
  // The check-points keep rising, so lack of progress never ends this wait and only the time limit
  // can: 30 sleeps of 1000 ms make the thirty seconds. The 199 statuses are more than it can use
  // up.
  for (std::uint32_t checkPoint = 1; checkPoint < 200; ++checkPoint)
    rising.push_back(Status(kServiceStartPending, checkPoint, 1000));
  services.Queries = rising;
  EXPECT_FALSE(window->Logic().StartServiceAndWait("", "OrvelTCPServer"));
  EXPECT_EQ(clock.Sleeps.size(), 30u);

  clock.Sleeps.clear();
  // The test relies on the script repeating this one status for as long as it is asked.
  services.Queries = {Status(kServiceStopPending, 0, 0)};  // check-point stuck, no wait hint
  EXPECT_FALSE(window->Logic().StopServiceAndWait("", "OrvelTCPServer"));
  EXPECT_GT(clock.Sleeps.size(), 30u);  // queried again and again without pausing, then given up
}

TEST_F(ManagerWindow, StartAndStopOfAServiceThatCannotBeOpenedEndAtOnce) {
  services.Installed = false;
  auto window = Create();
  EXPECT_FALSE(window->Logic().StartServiceAndWait("", "OrvelTCPServer"));
  EXPECT_FALSE(window->Logic().StopServiceAndWait("", "OrvelTCPServer"));
  // Neither request may be sent when the service could not be opened.
  EXPECT_EQ(services.StartRequests + services.StopRequests, 0);
  EXPECT_TRUE(clock.Sleeps.empty());
}

TEST_F(ManagerWindow, LogsAndPrintoutsOpenTheViewerOnTheirMasks) {
  auto window = Create();
  // With the service not found, the real clicks below also prove that both buttons still work.
  services.Installed = false;
  Tick(*window);
  QTest::mouseClick(window->Logs, Qt::LeftButton);
  QTest::mouseClick(window->Printouts, Qt::LeftButton);
  EXPECT_EQ(viewerMasks, (std::vector<std::string>{"*.log", "*.mon"}));
}

TEST_F(ManagerWindow, ThePanelKeepsFollowingTheServiceUnderTheOpenViewer) {
  // Holds the viewer's placement file, apart from the program folder it lists; declared before the
  // window so that it outlives it.
  TempDir settings;
  // Built here rather than by Create, because this test needs the real viewer behind the button.
  TTCPServerServiceManager window(services, clock, dir.Path().string() + "/", [&](const std::string& mask) {
    ShowLogViewer(mask, {dir.Path().string() + "/", settings.File("placement.INI")});
  });
  // The real timer drives this test; a short interval keeps it quick.
  window.ServiceStateTimer->setInterval(20);
  services.SetState(Status(kServiceRunning));
  QString seenUnderViewer, viewerCaption;
  // Has to be set up before the click, which does not return until the viewer has been closed.
  WhenModalWindowOpens([&](QWidget* viewer) {
    viewerCaption = viewer->windowTitle();
    // Changed only once the viewer is open, so PAUSED can reach the panel only through a tick that
    // ran underneath it.
    services.SetState(Status(kServicePaused));
    (void)QTest::qWaitFor([&] { return window.StatusPanel->text() == "PAUSED"; }, 3000);
    // Kept for checking after the click. If the wait times out, the viewer is still closed and the
    // test fails rather than hangs.
    seenUnderViewer = window.StatusPanel->text();
    viewer->close();
  });
  QTest::mouseClick(window.Logs, Qt::LeftButton);
  EXPECT_EQ(viewerCaption, "Logs Viewer");
  EXPECT_EQ(seenUnderViewer, "PAUSED");
}

}  // namespace
}  // namespace orvel::test
