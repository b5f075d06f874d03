#include "manager/qt/OrvelServerServiceManagerForm.h"

#include <stdexcept>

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

QLabel* MakeStatePanel(QWidget* parent) {
  auto* panel = new QLabel(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setAlignment(Qt::AlignCenter);
  panel->setBackgroundRole(QPalette::Button);
  panel->setForegroundRole(QPalette::WindowText);  // the button face would bring the button's text colour
  panel->setAutoFillBackground(true);
  return panel;
}

QWidget* MakeNative(QWidget* parent, const TManagerControl& control) {
  switch (control.Kind) {
    case TControlKind::Bevel: {
      auto* bevel = new QFrame(parent);
      bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
      return bevel;
    }
    case TControlKind::Image: {
      auto* image = new QLabel(parent);
      image->setPixmap(ProgramIconPixmap());
      return image;
    }
    case TControlKind::StatePanel:
      return MakeStatePanel(parent);
    case TControlKind::Button:
      return new QPushButton(QString::fromUtf8(control.Caption), parent);
    case TControlKind::StatusBar: {
      auto* bar = new QStatusBar(parent);
      bar->setSizeGripEnabled(false);
      return bar;
    }
  }
  throw std::logic_error("A control of an unknown kind");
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
  ApplyBorder(this, kForm.Border, QSize(kForm.ClientWidth, kForm.ClientHeight));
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
  CreateControls();

  connect(ServiceStateTimer, &QTimer::timeout, this, &TTCPServerServiceManager::OnGetServiceState);
  connect(waitStepTimer_, &QTimer::timeout, this, &TTCPServerServiceManager::WaitStep);
  ServiceStateTimer->start();
  FormCreate();
}

// Made in the description's order, which Qt keeps as the tab order.
void TTCPServerServiceManager::CreateControls() {
  for (std::size_t index = 0; index < kForm.Controls.size(); ++index) {
    const TManagerControl& control = kForm.Controls[index];
    QWidget* made = MakeNative(this, control);
    made->setObjectName(control.Name);
    made->setGeometry(control.Place.Left, control.Place.Top, control.Place.Width, control.Place.Height);
    if (control.Font != nullptr) made->setFont(PixelFont(*control.Font));
    if (auto* button = qobject_cast<QPushButton*>(made); button != nullptr && control.Click != nullptr) {
      connect(button, &QPushButton::clicked, this,
              [this, click = control.Click] { RunEventHandler([&] { (logic_.*click)(); }); });
    }
    controls_[index] = made;
  }
  Bevel1 = Named<QFrame>("Bevel1");
  Image1 = Named<QLabel>("Image1");
  StatusPanel = Named<QLabel>("StatusPanel");
  Start = Named<QPushButton>("Start");
  Stop = Named<QPushButton>("Stop");
  Logs = Named<QPushButton>("Logs");
  StatusBar1 = Named<QStatusBar>("StatusBar1");
  Printouts = Named<QPushButton>("Printouts");
}

template <class Widget>
Widget* TTCPServerServiceManager::Named(std::string_view name) const {
  return static_cast<Widget*>(Control(name));
}

void TTCPServerServiceManager::OnGetServiceState() {
  RunEventHandler([this] { logic_.OnGetServiceState(); });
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
  for (std::size_t index = 0; index < kForm.Controls.size(); ++index) {
    const TManagerControl& control = kForm.Controls[index];
    if (control.EnabledWhen != nullptr) controls_[index]->setEnabled(look.*control.EnabledWhen);
    if (control.Kind != TControlKind::StatePanel) continue;
    auto* panel = static_cast<QLabel*>(controls_[index]);
    panel->setText(QString::fromUtf8(look.Text.data(), static_cast<qsizetype>(look.Text.size())));
    QPalette palette = panel->palette();
    palette.setColor(QPalette::WindowText, QColor(look.TextColour.Red, look.TextColour.Green, look.TextColour.Blue));
    panel->setPalette(palette);
  }
}

void TTCPServerServiceManager::ShowStatusText(const std::string& text) {
  for (std::size_t index = 0; index < kForm.Controls.size(); ++index) {
    if (kForm.Controls[index].Kind == TControlKind::StatusBar)
      static_cast<QStatusBar*>(controls_[index])->showMessage(
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
}

void TTCPServerServiceManager::ScheduleWaitStep(std::chrono::milliseconds delay) {
  waitStepTimer_->start(delay);
}

void TTCPServerServiceManager::ShowLogViewer(const std::string& mask) { viewerOpener_(mask); }

}  // namespace orvel
