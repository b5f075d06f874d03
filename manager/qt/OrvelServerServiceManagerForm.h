#pragma once
// The manager's main window: the service's state once a second, start and
// stop, the configured port range in the caption, and the viewer on the
// event logs or printouts. Runs on the GUI thread; what it shows is decided
// by TServiceManagerLogic.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <QWidget>

#include "manager/FormDescriptions.h"
#include "manager/ServiceManagerLogic.h"

class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;

namespace orvel {

class TTCPServerServiceManager : public QWidget, private IServiceManagerView {
  Q_OBJECT

 public:
  // Opens the viewer for a mask and returns when it has been closed.
  using TViewerOpener = std::function<void(const std::string& mask)>;

  // programDirectory ends with the path separator. Without an opener the
  // real viewer opens on the program directory.
  TTCPServerServiceManager(platform::ServiceControl& services, TWaitClock& clock, const std::string& programDirectory,
                           TViewerOpener viewerOpener = nullptr, QWidget* parent = nullptr);

  QTimer* ServiceStateTimer;
  // The controls the design names, made from the form's description.
  QFrame* Bevel1;
  QLabel* Image1;
  QLabel* StatusPanel;
  QPushButton* Start;
  QPushButton* Stop;
  QPushButton* Logs;
  QStatusBar* StatusBar1;
  QPushButton* Printouts;

  TServiceManagerLogic& Logic() { return logic_; }
  // Any control of the description by its name.
  QWidget* Control(std::string_view name) const { return controls_[ManagerControlIndex(name)]; }

 private slots:
  void OnGetServiceState();
  void FormCreate();
  void WaitStep();

 private:
  void CreateControls();
  template <class Widget>
  Widget* Named(std::string_view name) const;
  void ShowCaption(const std::string& caption) override;
  void ShowServiceState(const TServiceStateLook& look) override;
  void ShowStatusText(const std::string& text) override;
  void ScheduleWaitStep(std::chrono::milliseconds delay) override;
  void ShowLogViewer(const std::string& mask) override;

  std::array<QWidget*, kManagerForm.Controls.size()> controls_{};
  QTimer* waitStepTimer_;
  TViewerOpener viewerOpener_;
  TServiceManagerLogic logic_;
};

// The program's icon, also shown in the window.
QPixmap ProgramIconPixmap();

}  // namespace orvel
