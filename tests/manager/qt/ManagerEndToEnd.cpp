// The real manager window against the real service under a systemd user
// manager: run by manager-end-to-end.sh, which starts the manager, installs
// and starts the service, and names the service's directory in
// ORVEL_SERVICE_DIRECTORY. The window reaches systemd through the same
// service control as the manager program.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "manager/qt/OrvelServerServiceManagerForm.h"
#include "manager/WaitClock.h"
#include "platform/ServiceControl.h"

namespace orvel::test {
namespace {

// A stop or start under systemd takes a few seconds at most; the window
// shows the new state on its next tick.
constexpr int kStateTimeoutMs = 30000;

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// The unit's state as systemctl reports it, apart from the window's view.
QString SystemctlActiveState() {
  QProcess systemctl;
  systemctl.start("systemctl", {"--user", "is-active", "OrvelTCPServer"});
  if (!systemctl.waitForFinished(10000)) return "systemctl did not answer";
  return QString::fromLocal8Bit(systemctl.readAllStandardOutput()).trimmed();
}

class ManagerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("ORVEL_SERVICE_DIRECTORY"))
      GTEST_SKIP() << "runs only inside manager-end-to-end.sh, which provides the systemd user manager";
    serviceDirectory = qEnvironmentVariable("ORVEL_SERVICE_DIRECTORY").toStdString() + "/";
  }

  // Waits until the panel shows the text, then checks its colour and buttons.
  static void ExpectPanel(TTCPServerServiceManager& window, const QString& text, const QColor& colour,
                          bool startEnabled) {
    const bool shown = QTest::qWaitFor([&] { return window.StatusPanel->text() == text; }, kStateTimeoutMs);
    ASSERT_TRUE(shown) << "the panel shows \"" << window.StatusPanel->text().toStdString() << "\", expected \""
                       << text.toStdString() << "\"";
    EXPECT_EQ(window.StatusPanel->palette().color(window.StatusPanel->foregroundRole()), colour);
    EXPECT_EQ(window.Start->isEnabled(), startEnabled);
    EXPECT_EQ(window.Stop->isEnabled(), !startEnabled);
  }

  std::string serviceDirectory;
  std::unique_ptr<platform::ServiceControl> services = platform::CreateSystemServiceControl();
  TSystemWaitClock clock;
};

TEST_F(ManagerEndToEnd, StopsAndStartsTheRunningService) {
  TTCPServerServiceManager window(*services, clock, serviceDirectory, [](const std::string&) {});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString port = qEnvironmentVariable("ORVEL_SERVICE_PORT");
  EXPECT_EQ(window.windowTitle(), "Orvel Server Service. Ports " + port + " \u00F7 " + port);

  ExpectPanel(window, "RUNNING", kGreen, false);
  if (HasFatalFailure()) return;

  QTest::mouseClick(window.Stop, Qt::LeftButton);
  ExpectPanel(window, "STOPPED", kRed, true);
  if (HasFatalFailure()) return;
  EXPECT_EQ(SystemctlActiveState(), "inactive");

  QTest::mouseClick(window.Start, Qt::LeftButton);
  ExpectPanel(window, "RUNNING", kGreen, false);
  EXPECT_EQ(SystemctlActiveState(), "active");
}

}  // namespace
}  // namespace orvel::test
