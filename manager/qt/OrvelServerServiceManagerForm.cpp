#include "manager/qt/OrvelServerServiceManagerForm.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "manager/FormDescriptions.h"
#include "manager/qt/ErrorBox.h"
#include "manager/qt/PixelFont.h"
#include "manager/qt/OrvelServerLogViewer.h"

namespace orvel {
namespace {

#include "manager/qt/OrvelServerServiceManager.xpm"

constexpr TManagerFormDescription kForm = kManagerForm;

QRect RectOf(const TControlDescription& control) {
  return QRect(control.Place.Left, control.Place.Top, control.Place.Width, control.Place.Height);
}

template <class Widget>
Widget* Make(QWidget* parent, const TControlDescription& control) {
  auto* widget = new Widget(parent);
  widget->setObjectName(control.Name);
  widget->setGeometry(RectOf(control));
  return widget;
}

QPushButton* MakeButton(QWidget* parent, const TControlDescription& button) {
  auto* made = Make<QPushButton>(parent, button);
  made->setText(QString::fromUtf8(button.Caption));
  return made;
}

}  // namespace

QPixmap ProgramIconPixmap() { return QPixmap(OrvelServerServiceManager_xpm); }

TTCPServerServiceManager::TTCPServerServiceManager(platform::ServiceControl& services, TWaitClock& clock,
                                                   const std::string& programDirectory, TViewerOpener viewerOpener,
                                                   QWidget* parent)
    : QWidget(parent), viewerOpener_(std::move(viewerOpener)), logic_(*this, services, clock, programDirectory) {
  if (!viewerOpener_) {
    viewerOpener_ = [programDirectory](const std::string& mask) {
      orvel::ShowLogViewer(mask, {programDirectory, DefaultPlacementFile()});
    };
  }
  setObjectName(kForm.Name);
  // The border of a dialog has no minimize or maximize box.
  static_assert(kForm.Border == TBorder::Dialog);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kForm.ClientWidth, kForm.ClientHeight);
  move(kForm.Left, kForm.Top);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFont(PixelFont(kForm.Font));
  setWindowIcon(QIcon(ProgramIconPixmap()));

  ServiceStateTimer = new QTimer(this);
  ServiceStateTimer->setObjectName("ServiceStateTimer");
  ServiceStateTimer->setInterval(kForm.ServiceStateTimerMs);
  waitStepTimer_ = new QTimer(this);
  waitStepTimer_->setSingleShot(true);

  Bevel1 = Make<QFrame>(this, kForm.Bevel1);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

  Image1 = Make<QLabel>(this, kForm.Image1);
  Image1->setPixmap(ProgramIconPixmap());

  StatusPanel = Make<QLabel>(this, kForm.StatusPanel);
  StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  StatusPanel->setAlignment(Qt::AlignCenter);
  StatusPanel->setBackgroundRole(QPalette::Button);
  StatusPanel->setForegroundRole(QPalette::WindowText);  // the button face would bring the button's text colour
  StatusPanel->setAutoFillBackground(true);
  StatusPanel->setFont(PixelFont(kForm.StatusPanelFont));

  Start = MakeButton(this, kForm.Start);
  Stop = MakeButton(this, kForm.Stop);
  Logs = MakeButton(this, kForm.Logs);

  StatusBar1 = Make<QStatusBar>(this, kForm.StatusBar1);
  StatusBar1->setSizeGripEnabled(false);

  Printouts = MakeButton(this, kForm.Printouts);
  setTabOrder(Start, Stop);
  setTabOrder(Stop, Logs);
  setTabOrder(Logs, Printouts);

  connect(ServiceStateTimer, &QTimer::timeout, this, &TTCPServerServiceManager::OnGetServiceState);
  connect(waitStepTimer_, &QTimer::timeout, this, &TTCPServerServiceManager::WaitStep);
  connect(Start, &QPushButton::clicked, this, &TTCPServerServiceManager::StartClick);
  connect(Stop, &QPushButton::clicked, this, &TTCPServerServiceManager::StopClick);
  connect(Logs, &QPushButton::clicked, this, &TTCPServerServiceManager::LogsClick);
  connect(Printouts, &QPushButton::clicked, this, &TTCPServerServiceManager::PrintoutsClick);
  ServiceStateTimer->start();
  FormCreate();
}

void TTCPServerServiceManager::LogsClick() {
  RunEventHandler([this] { logic_.LogsClick(); });
}

void TTCPServerServiceManager::OnGetServiceState() {
  RunEventHandler([this] { logic_.OnGetServiceState(); });
}

void TTCPServerServiceManager::StartClick() {
  RunEventHandler([this] { logic_.StartClick(); });
}

void TTCPServerServiceManager::StopClick() {
  RunEventHandler([this] { logic_.StopClick(); });
}

void TTCPServerServiceManager::PrintoutsClick() {
  RunEventHandler([this] { logic_.PrintoutsClick(); });
}

void TTCPServerServiceManager::FormCreate() {
  RunEventHandler([this] { logic_.FormCreate(); });
}

void TTCPServerServiceManager::WaitStep() {
  RunEventHandler([this] { logic_.WaitStep(); });
}

void TTCPServerServiceManager::ShowCaption(const std::string& caption) {
  setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void TTCPServerServiceManager::ShowServiceState(const TServiceStateLook& look) {
  StatusPanel->setText(QString::fromUtf8(look.Text.data(), static_cast<qsizetype>(look.Text.size())));
  QPalette palette = StatusPanel->palette();
  palette.setColor(QPalette::WindowText, QColor(look.TextColour.Red, look.TextColour.Green, look.TextColour.Blue));
  StatusPanel->setPalette(palette);
  Start->setEnabled(look.StartEnabled);
  Stop->setEnabled(look.StopEnabled);
}

void TTCPServerServiceManager::ShowStatusText(const std::string& text) {
  StatusBar1->showMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TTCPServerServiceManager::ScheduleWaitStep(std::chrono::milliseconds delay) {
  waitStepTimer_->start(delay);
}

void TTCPServerServiceManager::ShowLogViewer(const std::string& mask) { viewerOpener_(mask); }

}  // namespace orvel
