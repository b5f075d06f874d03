// How long the viewer takes to show the first screen of a large printout,
// to refresh it after the service appended more, and to search it for a
// text that is not there. Runs on the offscreen platform:
//   ViewerOpenBench [megabytes]   (default 100)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <string>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include "bench/ViewerBench.h"
#include "common/OrvelServerLog.h"
#include "manager/JobIndex.h"
#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/TextPane.h"

namespace {

using orvel::bench::Clock;
using orvel::bench::MillisecondsSince;
using orvel::bench::WritePrintout;

// Selects the file and waits until the text pane has painted it.
double ShowFirstScreen(orvel::TTCPServerLogViewer& viewer, const std::function<void()>& action) {
  const auto start = Clock::now();
  action();
  viewer.Log->viewport()->repaint();
  QCoreApplication::processEvents();
  return MillisecondsSince(start);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvel-viewer-bench";
  std::filesystem::create_directories(dir);
  const std::string printout = (dir / "06000.mon").string();
  WritePrintout(printout, megabytes << 20, false);

  {
    orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
    viewer.show();
    const double open = ShowFirstScreen(viewer, [&] {
      viewer.Logic().Open("*.mon");
      viewer.Logs->setCurrentRow(0);
    });
    WritePrintout(printout, 1 << 20, true);
    const double refresh = ShowFirstScreen(viewer, [&] { viewer.Refresh->click(); });
    const auto readStart = Clock::now();
    std::string content = orvel::LoadFileShared(printout);
    const double read = MillisecondsSince(readStart);
    const std::size_t bytes = content.size();
    const auto indexStart = Clock::now();
    orvel::TTextLines lines;
    lines.Assign(std::move(content));
    const double index = MillisecondsSince(indexStart);
    std::printf("printout: %zu bytes, %zu lines\n", bytes, viewer.Log->LineCount());
    std::printf("reading the file alone:          %.0f ms\n", read);
    std::printf("splitting it into lines alone:   %.0f ms\n", index);
    std::printf("open and select to first screen: %.0f ms\n", open);
    std::printf("refresh after 1 MB appended:     %.0f ms\n", refresh);
    // The printout's lines start with what is searched for, less its last
    // letters, so that near misses cost comparisons.
    const auto searchTime = [&](const char* needle, bool matchCase) {
      viewer.SearchText->setText(QString::fromUtf8(needle));
      viewer.MatchCase->setChecked(matchCase);
      return ShowFirstScreen(viewer, [&] { viewer.FindNext->click(); });
    };
    std::printf("search finding nothing:             %.0f ms\n", searchTime("invoice 2026/zzz", false));
    std::printf("search finding nothing, match case: %.0f ms\n", searchTime("INVOICE 2026/zzz", true));
    viewer.Logic().SetCodePage(65001);
    std::printf("search finding nothing, UTF-8 letters beyond ASCII, no match case: %.0f ms\n",
                searchTime("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 zzz", false));
    std::printf("status after the searches: %s\n",
                viewer.TextStatusBar->findChild<QLabel*>()->text().toUtf8().constData());
    viewer.hide();
  }
  {
    // The same printout cut into 50,000 jobs by an index beside it.
    const std::uint64_t size = std::filesystem::file_size(printout);
    constexpr std::uint64_t kJobs = 50000;
    std::ofstream index(dir / "06000.jobs", std::ios::binary);
    index << "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";
    for (std::uint64_t job = 0; job < kJobs; ++job)
      index << job * size / kJobs << '\t' << (job + 1) * size / kJobs << '\t' << size / kJobs
            << "\t2026-12-15T10:42:03.123+01:00\t2026-12-15T10:42:04.456+01:00\t10.0.0.7:1025\tclosed\t"
            << std::setw(32) << std::setfill('0') << std::hex << job << std::dec << std::setfill(' ') << "\r\n";
    index.close();
    orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
    viewer.show();
    const double open = ShowFirstScreen(viewer, [&] {
      viewer.Logic().Open("*.mon");
      viewer.Logs->setCurrentRow(0);
    });
    std::printf("open with %zu jobs to first screen: %.0f ms\n", viewer.Logic().Jobs().size(), open);
    const std::string indexText = orvel::LoadFileShared((dir / "06000.jobs").string());
    const auto parseStart = Clock::now();
    const orvel::TJobIndex parsed = orvel::ParseJobIndex(indexText, size);
    std::printf("reading the index of %zu jobs alone: %.0f ms\n", parsed.Jobs.size(), MillisecondsSince(parseStart));
    viewer.hide();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
