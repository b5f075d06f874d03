// Takes the pictures of the manager window and the viewer for the README
// (an event log; a printout with its jobs and a search):
//   manager_screenshots <output directory>
// Run under a real X server (scripts/screenshots starts Xvfb). The service
// is played by a scripted service manager that reports it running, and the
// viewer shows sample files of a temporary program directory.

#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "common/OrvelServerLog.h"
#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/PrintoutsSearchWindow.h"
#include "manager/qt/OrvelServerServiceManagerForm.h"
#include "tests/manager/SampleJobs.h"
#include "tests/manager/ScriptedServiceControl.h"
#include "tests/support/TempDir.h"

namespace {

using namespace orvel;

// The window as the screen shows it. Without a window manager there is no
// frame, so a plain title bar with the icon and the caption is drawn above.
bool SaveWindow(QWidget& window, const std::string& file) {
  QApplication::processEvents();
  const QPixmap content = window.grab();
  if (window.frameGeometry() != window.geometry()) {
    const QRect frame = window.frameGeometry();
    return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(
        QString::fromStdString(file), "PNG");
  }
  constexpr int kTitleHeight = 26;
  QPixmap framed(content.width() + 2, content.height() + kTitleHeight + 1);
  framed.fill(QColor(70, 90, 120));
  QPainter painter(&framed);
  painter.drawPixmap(4, 5, ProgramIconPixmap().scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(26, 0, content.width() - 30, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(1, kTitleHeight, content);
  painter.end();
  return framed.save(QString::fromStdString(file), "PNG");
}

void WriteSampleFiles(const test::TempDir& dir) {
  TServerLog log(dir.File("06003.log"));
  log.AddLine("[7F3A2C10] 010.000.000.007:01025 connected to port 06003", false);
  log.AddLine("[7F3A2C10] INVOICE 2026/1187   Zak\xB3" "ad Us\xB3ug Drukarskich", false);
  log.AddLine("       qty 12   price 4.50   total 54.00", true);
  log.AddLine("[7F3A2C10] 010.000.000.007:01025 disconnected from port 06003", false);
  log.Close();
  test::WriteAll(dir.File("06000.log"), "");
  test::WriteAll(dir.File("06001.log"), "");
  test::WriteAll(dir.File("06003.mon"), "INVOICE 2026/1187\r\n");
  test::WriteSampleJobs(dir);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("OrvelServerServiceManager");
  QApplication::setWindowIcon(QIcon(ProgramIconPixmap()));
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  test::TempDir dir;
  test::TempDir settings;
  WriteSampleFiles(dir);

  test::TScriptedServiceControl services;
  services.SetState(test::Status(platform::kServiceRunning));
  test::TFakeWaitClock clock;
  TTCPServerServiceManager window(services, clock, dir.Path().string() + "/", [](const std::string&) {});
  window.show();
  QMetaObject::invokeMethod(&window, "OnGetServiceState");
  bool saved = true;
  std::unique_ptr<TTCPServerLogViewer> viewer;
  std::unique_ptr<TTCPServerLogViewer> printouts;
  QTimer::singleShot(500, [&] {
    saved = SaveWindow(window, out + "/manager.png") && saved;
    viewer = std::make_unique<TTCPServerLogViewer>(
        TLogViewerSettings{dir.Path().string() + "/", settings.File("placement.INI")});
    viewer->Logic().Open("*.log");
    viewer->resize(1000, 280);
    viewer->show();
    viewer->Logs->setCurrentRow(2);
    QTimer::singleShot(500, [&] {
      saved = SaveWindow(*viewer, out + "/viewer.png") && saved;
      viewer->hide();
      printouts = std::make_unique<TTCPServerLogViewer>(
          TLogViewerSettings{dir.Path().string() + "/", settings.File("placement.INI")});
      printouts->Logic().Open("*.mon");
      // At the window's own size, as it first opens.
      printouts->show();
      printouts->Logs->setCurrentRow(printouts->Logs->count() - 2);
      printouts->Jobs->setCurrentIndex(printouts->Jobs->model()->index(1, 0));
      // Without ESC tokens: the control characters show as their pictures.
      printouts->SearchText->setText("toner");
      printouts->FindNext->click();
      QTimer::singleShot(500, [&] {
        saved = SaveWindow(*printouts, out + "/viewer-jobs.png") && saved;
        TLogViewerLogic& logic = printouts->Logic();
        auto* search = new TPrintoutsSearchWindow(
            logic.ProgramDirectory(), [&logic](const std::string& name) { return logic.CodePageOf(name); },
            [](const std::string&, std::uint64_t, int, const std::u16string&, bool) {}, printouts.get());
        search->resize(1000, 260);
        search->show();
        search->Needle->setText("toner");
        search->Find->click();
        QTimer::singleShot(800, [&, search] {
          saved = SaveWindow(*search, out + "/printouts-search.png") && saved;
          QApplication::quit();
        });
      });
    });
  });
  QApplication::exec();
  return saved ? 0 : 1;
}
