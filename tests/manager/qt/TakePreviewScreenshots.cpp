// Takes the pictures of the print preview for the docs: a plain text job, an
// ESC/P job with its attributes and a PCL raster job:
//   preview_screenshots <output directory>
// Runs on any Qt platform (scripts/screenshots uses the offscreen one).

#include <cstdio>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QTest>

#include "manager/qt/PrintPreviewWindow.h"
#include "tests/support/PreviewSampleJobs.h"
#include "tests/support/TempDir.h"

namespace {

using namespace orvel;

bool Take(const test::TempDir& dir, const std::string& name, const std::string& job, const std::string& file) {
  test::WriteAll(dir.File(name), job);
  TPrintPreviewWindow window({dir.Path().string() + "/", name, std::nullopt, 0}, {});
  window.resize(840, 760);
  window.Logic().Open();
  window.show();
  if (!QTest::qWaitFor([&] { return window.PageArea()->Drawing().Page != nullptr && window.Logic().Progress().Idle; }))
    return false;
  QTest::qWait(200);
  return window.grab().save(QString::fromStdString(file), "PNG");
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/";
  test::TempDir dir;
  const bool taken = Take(dir, "06000.mon", test::TextJob(), out + "preview-text.png") &&
                     Take(dir, "06001.mon", test::EscpJob(), out + "preview-escp.png") &&
                     Take(dir, "06002.mon", test::RasterJob(), out + "preview-raster.png");
  return taken ? 0 : 1;
}
