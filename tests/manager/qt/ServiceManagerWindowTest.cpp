// The manager window driven through its real widgets, with a scripted
// service manager and a clock that only moves when a test moves it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/OrvelServerServiceManagerForm.h"
#include "tests/manager/qt/QtTestSupport.h"
#include "tests/manager/ScriptedServiceControl.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace platform;

// The window works on the fixture's services and clock, so a test scripts a state here and the
// window sees it at its next query. A test creates the window after any INI text it should start
// with.
class ManagerWindow : public ::testing::Test {
 protected:
  std::unique_ptr<TTCPServerServiceManager> Create() {
    // The callback stands where the program opens the viewer: it only notes the mask, so clicks on
    // Logs and Printouts open no window.
    return std::make_unique<TTCPServerServiceManager>(
        services, clock, dir.Path().string() + "/", [this](const std::string& mask) { viewerMasks.push_back(mask); });
  }
  // Calls the timer's handler by name through the meta-object system. In the same thread this runs
  // at once, so the panel can be checked right after it.
  void Tick(TTCPServerServiceManager& window) { QMetaObject::invokeMethod(&window, "OnGetServiceState"); }
  void Click(TTCPServerServiceManager& window, const char* handler) { QMetaObject::invokeMethod(&window, handler); }
  void WriteIni(const std::string& text) { WriteAll(dir.File("OrvelServerService.ini"), text); }

  TempDir dir;
  TScriptedServiceControl services;
  TFakeWaitClock clock;
  std::vector<std::string> viewerMasks;
};

// An empty status stands for a service that is not installed.
struct StateRow {
  std::optional<TServiceStatus> status;
  const char* text;
  QColor colour;
  bool start;
  bool stop;
};

// Each state's look is decided and tested without a toolkit; here each kind
// of look reaches the panel and the buttons.
TEST_F(ManagerWindow, AServiceStateShowsInThePanelsTextAndColourAndTheButtons) {
  // Only STOPPED allows a start and only RUNNING a stop; the paused and missing services allow
  // neither.
  const StateRow rows[] = {
      {Status(kServiceStopped), "STOPPED", QColor(255, 0, 0), true, false},
      {Status(kServiceRunning), "RUNNING", QColor(0, 128, 0), false, true},
      {Status(kServicePaused), "PAUSED", QColor(255, 255, 0), false, false},
      {std::nullopt, "SERVICE NOT FOUND", QColor(0, 0, 0), false, false},
  };
  auto window = Create();
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.text);
    services.SetState(row.status);
    Tick(*window);
    EXPECT_EQ(window->StatusPanel->text().toStdString(), row.text);
    // The colour is read through the panel's foreground role, so the check holds whichever palette
    // role the label draws its text with.
    EXPECT_EQ(window->StatusPanel->palette().color(window->StatusPanel->foregroundRole()), row.colour);
    EXPECT_EQ(window->Start->isEnabled(), row.start);
    EXPECT_EQ(window->Stop->isEnabled(), row.stop);
    // The files can be read in whatever state the service is, even when it is not found.
    EXPECT_TRUE(window->Logs->isEnabled());
    EXPECT_TRUE(window->Printouts->isEnabled());
  }
}

TEST_F(ManagerWindow, UntilTheFirstTickThePanelIsEmptyAndBothButtonsAreEnabled) {
  services.SetState(Status(kServiceRunning));
  auto window = Create();
  EXPECT_EQ(window->ServiceStateTimer->interval(), 1000);
  EXPECT_TRUE(window->ServiceStateTimer->isActive());
  EXPECT_TRUE(window->StatusPanel->text().isEmpty());
  EXPECT_TRUE(window->Start->isEnabled());
  EXPECT_TRUE(window->Stop->isEnabled());
  // Creating the window asks the service manager nothing; the first query comes with the first
  // tick or click.
  EXPECT_EQ(services.QueryCount, 0);

  // A stop clicked in that second while the service is stopped ends at once.
  services.SetState(Status(kServiceStopped));
  // The stop request is refused and the status handed back says STOPPED already, so there is
  // nothing to wait for.
  services.StopAccepted = false;
  services.StopHandsBack = Status(kServiceStopped);
  QTest::mouseClick(window->Stop, Qt::LeftButton);
  EXPECT_FALSE(window->Logic().Waiting());

  services.SetState(Status(kServiceRunning));
  QSignalSpy ticks(window->ServiceStateTimer, &QTimer::timeout);
  // This is the real timer, so the limit leaves room for its interval of one second.
  ASSERT_TRUE(ticks.wait(3000));
  EXPECT_EQ(window->StatusPanel->text(), "RUNNING");
  EXPECT_FALSE(window->Start->isEnabled());
  EXPECT_TRUE(window->Stop->isEnabled());
}

TEST_F(ManagerWindow, ControlsSitWhereTheOperatorExpectsThemWithTheirCaptions) {
  auto window = Create();
  // The description gives the client area, which is what size() measures, without the frame.
  EXPECT_EQ(window->size(), QSize(kManagerForm.ClientWidth, kManagerForm.ClientHeight));
  // The border of a dialog: no minimize or maximize box.
  EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  for (const TManagerControl& control : kManagerForm.Controls) {
    SCOPED_TRACE(control.Name);
    // Controls are looked up by the name in the description, so one added there is checked here
    // without a change to the test.
    const QWidget* made = window->Control(control.Name);
    const TPixelBox& box = control.Place;
    EXPECT_EQ(made->geometry(), QRect(box.Left, box.Top, box.Width, box.Height));
    if (const auto* button = qobject_cast<const QPushButton*>(made)) {
      EXPECT_EQ(button->text(), control.Caption);
    }
  }
  EXPECT_FALSE(window->Image1->pixmap().isNull());
  // Made in the description's order, the buttons are tabbed through in it.
  EXPECT_EQ(window->Start->nextInFocusChain(), window->Stop);
}

TEST_F(ManagerWindow, TheCaptionShowsThePortRangeAndAStartClickedReadsItAgain) {
  // PortMax is left out, so the caption shows its default of 6500 even though that is below the
  // given minimum of 7000.
  WriteIni("[Communication]\nPortMin=7000\n");
  auto window = Create();
  EXPECT_EQ(window->windowTitle().toStdString(), "Orvel Server Service. Ports 7000 \u00F7 6500");

  // The file changes while the window is open; the caption can only reach 7100 if the click makes
  // the window read it again.
  WriteIni("[Communication]\nPortMin=7000\nPortMax=7100\n");
  // The queries are answered in this order: first still starting, then running, which ends the
  // wait.
  services.Queries = {Status(kServiceStartPending, 1, 100), Status(kServiceRunning)};
  QTest::mouseClick(window->Start, Qt::LeftButton);
  EXPECT_EQ(services.StartRequests, 1);
  // The wait runs as steps of the event loop: the click has returned at once.
  EXPECT_TRUE(window->Logic().Waiting());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Logic().Waiting(); }, 5000));
  EXPECT_EQ(window->windowTitle().toStdString(), "Orvel Server Service. Ports 7000 \u00F7 7100");
}

TEST_F(ManagerWindow, AStartThatFailsSaysWhyInTheStatusBar) {
  auto window = Create();
  // The service begins to start and then falls back to STOPPED with exit code 98, which the
  // message repeats ahead of the failure text.
  services.Queries = {Status(kServiceStartPending, 1, 10), TServiceStatus{kServiceStopped, 0, 0, 98}};
  services.FailureText = "Cannot listen on port 6003: Address already in use";
  QTest::mouseClick(window->Start, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Logic().Waiting(); }, 5000));
  EXPECT_EQ(window->StatusBar1->currentMessage().toStdString(),
            "Start failed: the service is STOPPED, exit code 98: Cannot listen on port 6003: Address already in use");
}

TEST_F(ManagerWindow, LogsAndPrintoutsOpenTheViewerOnTheirMasks) {
  auto window = Create();
  // With no service installed, Start and Stop are disabled after the tick, but both viewers still
  // have to open.
  services.Installed = false;
  Tick(*window);
  QTest::mouseClick(window->Logs, Qt::LeftButton);
  QTest::mouseClick(window->Printouts, Qt::LeftButton);
  EXPECT_EQ(viewerMasks, (std::vector<std::string>{"*.log", "*.mon"}));
}

TEST_F(ManagerWindow, ThePanelKeepsFollowingTheServiceUnderTheOpenViewer) {
  TempDir settings;
  // Built without Create because this callback opens the real viewer, which blocks in its own
  // event loop until it is closed.
  TTCPServerServiceManager window(services, clock, dir.Path().string() + "/", [&](const std::string& mask) {
    ShowLogViewer(mask, {dir.Path().string() + "/", settings.File("placement.INI")});
  });
  // A short interval lets the panel follow within the wait without whole seconds passing.
  window.ServiceStateTimer->setInterval(20);
  services.SetState(Status(kServiceRunning));
  QString seenUnderViewer, viewerCaption;
  // Arranged before the click, which does not return while the viewer is open. The captured locals
  // therefore outlive the action.
  WhenModalWindowOpens([&](QWidget* viewer) {
    viewerCaption = viewer->windowTitle();
    services.SetState(Status(kServicePaused));
    (void)QTest::qWaitFor([&] { return window.StatusPanel->text() == "PAUSED"; }, 3000);
    // Kept before the viewer closes, so the last check shows what the panel said while the viewer
    // was still up.
    seenUnderViewer = window.StatusPanel->text();
    viewer->close();
  });
  QTest::mouseClick(window.Logs, Qt::LeftButton);
  EXPECT_EQ(viewerCaption, "Logs Viewer");
  EXPECT_EQ(seenUnderViewer, "PAUSED");
}

}  // namespace
}  // namespace orvel::test
