#include "manager/qt/OrvelServerServiceManagerForm.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "manager/qt/ErrorBox.h"
#include "manager/qt/OrvelServerLogViewer.h"

namespace orvel {
namespace {

#include "manager/qt/OrvelServerServiceManager.xpm"

QFont PixelFont(const char* family, QFont::StyleHint hint, int pixelSize, bool bold = false) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(left, 72, 100, 25);
  return button;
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
  setObjectName("TCPServerServiceManager");
  // Laid out in pixels for 120 dots per inch and never scaled; the border
  // of a dialog, so it cannot be resized.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(448, 127);
  move(227, 120);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFont(PixelFont("MS Sans Serif", QFont::SansSerif, 13));
  setWindowIcon(QIcon(ProgramIconPixmap()));

  ServiceStateTimer = new QTimer(this);
  ServiceStateTimer->setObjectName("ServiceStateTimer");
  ServiceStateTimer->setInterval(1000);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(0, 0, 448, 108);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(ProgramIconPixmap());
  Image1->setGeometry(8, 12, 32, 32);

  StatusPanel = new QLabel(this);
  StatusPanel->setObjectName("StatusPanel");
  StatusPanel->setGeometry(48, 12, 389, 45);
  StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  StatusPanel->setAlignment(Qt::AlignCenter);
  StatusPanel->setBackgroundRole(QPalette::Button);
  StatusPanel->setForegroundRole(QPalette::WindowText);  // the button face would bring the button's text colour
  StatusPanel->setAutoFillBackground(true);
  StatusPanel->setFont(PixelFont("Verdana", QFont::SansSerif, 17, true));

  Start = MakeButton(this, "Start", "Start service", 12);
  Stop = MakeButton(this, "Stop", "Stop service", 120);
  Logs = MakeButton(this, "Logs", "Logs...", 228);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setGeometry(0, 108, 448, 19);
  StatusBar1->setSizeGripEnabled(false);

  Printouts = MakeButton(this, "Printouts", "Printouts...", 336);
  setTabOrder(Start, Stop);
  setTabOrder(Stop, Logs);
  setTabOrder(Logs, Printouts);

  connect(ServiceStateTimer, &QTimer::timeout, this, &TTCPServerServiceManager::OnGetServiceState);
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

void TTCPServerServiceManager::ShowLogViewer(const std::string& mask) { viewerOpener_(mask); }

}  // namespace orvel
