// How long the viewer takes to show the first screen of a large printout,
// to refresh it after the service appended more, and to search it for a
// text that is not there; then, on files of one long line each (plain
// text, tabs, an escape sequence without end, one with a data count as
// long as the file, nothing but ESC bytes), with escape tokens off and on:
// repaints at the start and scrolled to the far right (the first one and
// one more), the line's width, the search for a marker at the line's end,
// selecting all and copying, and the memory taken; then one line of plain
// text of 300 MiB without the copy. Runs on the offscreen platform:
//   ViewerOpenBench [megabytes] [large megabytes]   (default 100, none)
// With a second size, a printout that large is shown first: its first
// screen, the line index in the background, Go to end, Refresh and Follow
// after appended bytes, a search finding nothing and one stopped by Esc,
// and the peak memory. Then 100 MB (the first size) of LF-only lines,
// Select all + Copy of 100 MiB (the first size) of bare LFs and of 10 MiB
// of CRs only, with the longest the window's thread went without a turn of
// its event loop, and a job index of a million jobs; last the first
// far-right repaint of 256 MiB lines of ESC 0 (escape tokens on), of byte
// 0x91 in UTF-8 and of Polish UTF-8, with the longest stall and the scan
// rate. One of these alone:
//   ViewerOpenBench --case jobs|lf-only|copy|far-right

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "bench/ViewerBench.h"
#include "common/OrvelServerLog.h"
#include "manager/JobIndex.h"
#include "manager/TextLayout.h"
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

// Lists the printouts and shows the first one; the milliseconds to its
// first screen.
double ShowFirstPrintout(orvel::TTCPServerLogViewer& viewer) {
  return ShowFirstScreen(viewer, [&] {
    viewer.Logic().Open("*.mon");
    viewer.Logs->setCurrentRow(0);
  });
}

// Runs the event loop until done() holds; the milliseconds it took.
double WaitFor(const std::function<bool()>& done) {
  const auto start = Clock::now();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return MillisecondsSince(start);
}

// Peak and current resident memory of this process, in MiB.
double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024;
  return 0;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void PressKeys(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
  QCoreApplication::sendEvent(widget, &press);
}

// A refusal's box, closed by the bench's own timer as soon as it shows, so
// that the run goes on; its text is kept.
QString refusal;

void CloseErrorBoxes() {
  auto* closer = new QTimer(QCoreApplication::instance());
  QObject::connect(closer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      refusal = box->text();
      box->close();
    }
  });
  closer->start(20);
}

// Select all and Copy, run to the end: the whole time, the longest the
// window's thread went without a turn of its event loop, and the text's
// length (or the refusal).
struct TCopyFigures {
  double Ms = 0;
  double LongestStallMs = 0;
  qsizetype Characters = 0;
  QString Refused;
};

TCopyFigures CopyAll(orvel::TTCPServerLogViewer& viewer) {
  TCopyFigures figures;
  refusal.clear();
  QGuiApplication::clipboard()->clear();
  const auto start = Clock::now();
  auto turn = Clock::now();
  const auto turned = [&] {
    figures.LongestStallMs = std::max(figures.LongestStallMs, MillisecondsSince(turn));
    turn = Clock::now();
  };
  PressKeys(viewer.Log, Qt::Key_A);
  turned();
  PressKeys(viewer.Log, Qt::Key_C);
  turned();
  while (viewer.Log->Viewport().Copying()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    turn = Clock::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    turned();
  }
  figures.Ms = MillisecondsSince(start);
  figures.Characters = QGuiApplication::clipboard()->text().size();
  figures.Refused = refusal;
  return figures;
}

// Select all + Copy of many short lines: bare LFs, and CRs only.
void CopyManyLines(const std::filesystem::path& dir, std::size_t lfMegabytes, std::size_t crMegabytes) {
  std::printf("\nselect all + copy; ms, longest stall of the window's thread, characters, peak MiB:\n");
  const std::filesystem::path printout = dir / "06004.mon";
  for (const auto& [name, fill, megabytes] :
       {std::tuple{"bare LFs", '\n', lfMegabytes}, std::tuple{"CRs only", '\r', crMegabytes}}) {
    {
      std::ofstream out(printout, std::ios::binary | std::ios::trunc);
      const std::string block(1 << 20, fill);
      for (std::size_t written = 0; written < megabytes; ++written) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ResetPeakMemory();
    orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
    viewer.show();
    ShowFirstPrintout(viewer);
    WaitFor([&] { return !viewer.Logic().Indexing(); });
    const TCopyFigures copy = CopyAll(viewer);
    std::printf("%4zu MiB of %-8s (%zu lines): %8.0f ms, stall %6.1f ms, %lld characters, peak %.0f MiB%s%s\n",
                megabytes, name, viewer.Log->LineCount(), copy.Ms, copy.LongestStallMs,
                static_cast<long long>(copy.Characters), StatusMiB("VmHWM:"), copy.Refused.isEmpty() ? "" : ", refused: ",
                copy.Refused.toUtf8().constData());
    viewer.hide();
  }
  std::filesystem::remove(printout);
}

// One line of size bytes made by fill, then a marker to search for.
constexpr const char* kMarker = "ZZMARKER";
void WriteOneLine(const std::string& path, const std::string& head, std::size_t size, char fill) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  std::string block(1 << 20, fill);
  if (fill == 'x')
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = "The quick brown fox jumps over the lazy dog 0123456789 "[i % 55];
  for (std::size_t written = 0; written < size; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  out << ' ' << kMarker;
}

// With every false only the plain text, without copying it all.
void OneLineFiles(const std::filesystem::path& dir, std::size_t size, bool every) {
  struct {
    const char* name;
    std::string head;
    char fill;
  } const files[] = {
      {"plain text", "", 'x'},
      {"tabs", "", '\t'},
      {"ESC B, no NUL", "\x1B" "B", 'x'},
      {"ESC*b<size>W", "\x1B*b" + std::to_string(size) + "W", 'x'},
      {"ESC bytes", "", '\x1B'},
  };
  std::printf("\none line of %zu MiB and a marker; ms, peak MiB (resident before opening: %.0f MiB):\n",
              size >> 20, StatusMiB("VmRSS:"));
  std::printf("%-15s %-4s %7s %8s %9s %9s %9s %9s %9s %7s %9s %8s %9s %6s\n", "file", "ESC", "open", "repaint",
              "far right", "far again", "width", "model far", "find", "found", "copy", "peak MiB", "with copy",
              "stall");
  const std::string path = (dir / "06100.mon").string();
  for (const auto& file : files) {
    if (!every && std::string_view(file.name) != "plain text") continue;
    WriteOneLine(path, file.head, size, file.fill);
    for (const bool tokens : {false, true}) {
      ResetPeakMemory();
      orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
      viewer.show();
      viewer.EscTokens->setChecked(tokens);
      double open = ShowFirstPrintout(viewer);
      open += WaitFor([&] { return !viewer.Logic().Indexing(); });
      const double repaint = ShowFirstScreen(viewer, [] {});
      QScrollBar* horizontal = viewer.Log->horizontalScrollBar();
      const double farRight = ShowFirstScreen(viewer, [&] { horizontal->setValue(horizontal->maximum()); });
      const double farAgain = ShowFirstScreen(viewer, [&] { horizontal->setValue(horizontal->maximum() - 50); });
      // What a pane drawing 64-bit columns shows at the line's true end.
      const auto document = viewer.Logic().Document();
      const auto widthStart = Clock::now();
      const orvel::TColumn width = document->LineWidth(0);
      const double widthTime = MillisecondsSince(widthStart);
      const auto modelStart = Clock::now();
      const orvel::TDisplayLine end = document->DisplayColumns(0, width - std::min<orvel::TColumn>(width, 120), 121);
      const double modelFar = MillisecondsSince(modelStart);
      viewer.SearchText->setText(kMarker);
      const double find = ShowFirstScreen(viewer, [&] {
        viewer.FindNext->click();
        WaitFor([&] { return !viewer.Logic().Searching(); });
      });
      const auto match = document->CurrentMatch();
      const bool found = match && match->Offset == document->Lines().Size() - std::strlen(kMarker);
      const double peakBeforeCopy = StatusMiB("VmHWM:");
      const TCopyFigures copy = every ? CopyAll(viewer) : TCopyFigures();
      const double peak = StatusMiB("VmHWM:");
      QGuiApplication::clipboard()->clear();
      std::printf("%-15s %-4s %7.0f %8.1f %9.1f %9.1f %9.1f %9.1f %9.0f %7s %9.0f %8.0f %9.0f %6.1f%s%s\n", file.name,
                  tokens ? "on" : "off", open, repaint, farRight, farAgain, widthTime, modelFar, find,
                  found ? "yes" : "NO", copy.Ms, peakBeforeCopy, peak, copy.LongestStallMs,
                  end.Text.empty() ? " (empty end)" : "", copy.Refused.isEmpty() ? "" : " (copy refused)");
      viewer.hide();
    }
  }
  std::filesystem::remove(path);
}

// The processor time of the calling thread.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest time the window's thread went without a turn of its event
// loop, with the processor time it spent in that turn: on a loaded machine
// most of a long turn may be waiting for a core. And the most processor
// time of any turn.
struct TStallWatch {
  double LongestMs = 0;
  double LongestCpuMs = 0;
  double MostCpuMs = 0;
  Clock::time_point Start;
  double StartCpu = 0;

  void Begin() {
    Start = Clock::now();
    StartCpu = ThreadCpuMs();
  }
  void End() {
    const double wall = MillisecondsSince(Start);
    const double cpu = ThreadCpuMs() - StartCpu;
    MostCpuMs = std::max(MostCpuMs, cpu);
    if (wall <= LongestMs) return;
    LongestMs = wall;
    LongestCpuMs = cpu;
  }
};

// The first scan of one long line that is not plain text: 256 MiB of
// ESC 0 with escape tokens on, of byte 0x91 in UTF-8 and of Polish UTF-8.
// The first repaint scrolled to the far right, with the longest the
// window's thread went without a turn of its event loop until the scroll
// bar stopped growing, and the scan alone over the bytes in memory.
void FarRightScans(const std::filesystem::path& dir, std::size_t size) {
  struct {
    const char* name;
    std::string pattern;
    bool tokens;
    int codePage;
  } const shapes[] = {
      {"ESC 0, ESC on", "\x1B" "0", true, 1250},
      {"0x91 in UTF-8", "\x91", false, 65001},
      {"Polish UTF-8", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84 ", false, 65001},
  };
  std::printf("\nopen, first screen and far-right repaint of one line of %zu MiB; ms, longest stall, scan alone ms "
              "and MB/s:\n",
              size >> 20);
  const std::filesystem::path path = dir / "06101.mon";
  {
    // The process's first window loads fonts and styles: not the line's cost.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "warm-up\r\n";
    orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
    viewer.show();
    ShowFirstPrintout(viewer);
    viewer.hide();
  }
  for (const auto& shape : shapes) {
    std::string line;
    line.reserve(size);
    while (line.size() + shape.pattern.size() <= size) line += shape.pattern;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(line.data(), static_cast<std::streamsize>(line.size()));
    orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
    viewer.show();
    viewer.EscTokens->setChecked(shape.tokens);
    // From the opening on: where the scroll range is not known without a
    // scan, the first screen's paint measures the line.
    const auto start = Clock::now();
    TStallWatch stalls;
    stalls.Begin();
    ShowFirstPrintout(viewer);
    viewer.Logic().SetCodePage(shape.codePage);
    stalls.End();
    while (viewer.Logic().Indexing()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stalls.Begin();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      stalls.End();
    }
    stalls.Begin();
    ShowFirstScreen(viewer, [] {});
    stalls.End();
    const TStallWatch opening = stalls;
    QScrollBar* horizontal = viewer.Log->horizontalScrollBar();
    // A long line is measured on a worker: the scroll bar grows until it is.
    const auto measuring = [&] { return viewer.Log->Viewport().Document().Measuring(); };
    for (int lastMaximum = -1;
         measuring() || horizontal->maximum() != lastMaximum || horizontal->value() != lastMaximum;) {
      stalls.Begin();
      lastMaximum = horizontal->maximum();
      horizontal->setValue(lastMaximum);
      viewer.Log->viewport()->repaint();
      stalls.End();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stalls.Begin();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      stalls.End();
    }
    const double farRight = MillisecondsSince(start);
    const orvel::TLineLayout layout(shape.codePage);
    const auto scanStart = Clock::now();
    const orvel::TColumn width = layout.ColumnOf(orvel::TLineBytesInMemory(line), shape.tokens, line.size());
    const double scan = MillisecondsSince(scanStart);
    std::printf("%-14s %6.0f ms, stall %6.1f ms (on its CPU %5.1f ms; most on CPU %5.1f ms, opening %5.1f ms), "
                "scan alone %5.0f ms, %5.0f MB/s (%llu columns)\n",
                shape.name, farRight, stalls.LongestMs, stalls.LongestCpuMs, stalls.MostCpuMs, opening.LongestMs, scan,
                static_cast<double>(line.size()) / 1e3 / std::max(scan, 0.001), static_cast<unsigned long long>(width));
    viewer.hide();
  }
  std::filesystem::remove(path);
}

// A printout of megabytes as the service writes it, shown while its lines
// are indexed in the background.
void LargePrintout(const std::filesystem::path& dir, std::size_t megabytes) {
  orvel::bench::TLargePrintoutFigures figures;
  const std::filesystem::path printout = orvel::bench::WriteLargePrintout(dir, megabytes, figures);
  ResetPeakMemory();
  figures.BeforeMiB = StatusMiB("VmRSS:");
  orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
  viewer.show();
  figures.FirstScreenMs = ShowFirstPrintout(viewer);
  QString lastProgress;
  figures.IndexMs = WaitFor([&] {
    const QString status = viewer.TextStatusBar->findChild<QLabel*>()->text();
    if (status != lastProgress && status.contains("Reading lines")) ++figures.ProgressTexts;
    lastProgress = status;
    return !viewer.Logic().Indexing();
  });
  const auto& lines = viewer.Logic().Document()->Lines();
  figures.Lines = lines.LineCount();
  const auto goToEnd = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(viewer.Log, &press);
  };
  figures.EndMs = ShowFirstScreen(viewer, goToEnd);
  figures.EndTopLine = viewer.Log->TopLine();
  WritePrintout(printout, 1 << 20, true);
  figures.RefreshMs = ShowFirstScreen(viewer, [&] { viewer.Refresh->click(); });
  figures.PlaceKept = !viewer.Log->Viewport().ShowsEnd();
  ShowFirstScreen(viewer, goToEnd);
  viewer.Follow->click();
  const std::size_t linesBefore = lines.LineCount();
  std::ofstream(printout, std::ios::binary | std::ios::app) << orvel::bench::kAppendedLine;
  figures.FollowMs = WaitFor([&] { return lines.LineCount() > linesBefore; });
  figures.FollowAtEnd = viewer.Log->Viewport().ShowsEnd();
  viewer.Follow->click();
  viewer.SearchText->setText(orvel::bench::kMissingText);
  viewer.FindNext->click();
  figures.SearchMs = WaitFor([&] {
    figures.SearchProgress += viewer.TextStatusBar->findChild<QLabel*>()->text().contains("Searching") ? 1 : 0;
    return !viewer.Logic().Searching();
  });
  figures.SearchStatus = viewer.TextStatusBar->findChild<QLabel*>()->text().toStdString();
  viewer.FindNext->click();
  WaitFor([&] { return viewer.Logic().Searching(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto escStart = Clock::now();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(viewer.SearchText, &esc);
  figures.EscMs = MillisecondsSince(escStart);
  figures.SearchingAfterEsc = viewer.Logic().Searching();
  figures.OpenAfterEsc = viewer.isVisible();
  figures.PeakMiB = StatusMiB("VmHWM:");
  Print(figures);
  viewer.hide();
  std::filesystem::remove(printout);
}

void LfOnlyPrintout(const std::filesystem::path& dir, std::size_t megabytes) {
  const std::filesystem::path printout = dir / orvel::bench::kLfOnlyPrintoutName;
  orvel::bench::WriteLfOnlyPrintout(printout, megabytes << 20);
  orvel::bench::TLfOnlyFigures figures;
  figures.Megabytes = megabytes;
  ResetPeakMemory();
  figures.BeforeMiB = StatusMiB("VmRSS:");
  orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
  viewer.show();
  figures.FirstScreenMs = ShowFirstPrintout(viewer);
  figures.IndexMs = WaitFor([&] { return !viewer.Logic().Indexing(); });
  figures.Lines = viewer.Log->LineCount();
  figures.PeakMiB = StatusMiB("VmHWM:");
  Print(figures);
  viewer.hide();
  std::filesystem::remove(printout);
}

void MillionJobs(const std::filesystem::path& dir) {
  using orvel::bench::kMillionJobs;
  const std::filesystem::path printout = dir / orvel::bench::kJobsPrintoutName;
  WritePrintout(printout, orvel::bench::kJobsPrintoutBytes, false);
  orvel::bench::WriteJobIndex(dir / orvel::bench::kJobIndexName, std::filesystem::file_size(printout), kMillionJobs);
  orvel::bench::TMillionJobsFigures figures;
  ResetPeakMemory();
  figures.BeforeMiB = StatusMiB("VmRSS:");
  orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
  viewer.show();
  const std::clock_t processorStart = std::clock();
  const auto listStart = Clock::now();
  figures.FirstScreenMs = ShowFirstPrintout(viewer);
  if (viewer.Jobs->model()->rowCount() > 0) figures.FirstRowsMs = MillisecondsSince(listStart);
  TStallWatch stalls;
  while (viewer.Logic().ReadingJobs()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stalls.Begin();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stalls.End();
    if (figures.FirstRowsMs == 0 && viewer.Jobs->model()->rowCount() > 0)
      figures.FirstRowsMs = MillisecondsSince(listStart);
  }
  figures.LongestStallMs = stalls.LongestMs;
  figures.ListShownMs = MillisecondsSince(listStart);
  figures.ListShownProcessorMs = static_cast<double>(std::clock() - processorStart) * 1000 / CLOCKS_PER_SEC;
  figures.SelectMs = ShowFirstScreen(viewer, [&] {
    viewer.Jobs->setCurrentIndex(viewer.Jobs->model()->index(static_cast<int>(kMillionJobs / 2), 0));
  });
  figures.Jobs = viewer.Logic().Jobs().Count();
  figures.PeakMiB = StatusMiB("VmHWM:");
  Print(figures);
  std::printf("  on the window's thread's processor: %.1f ms in that longest turn, %.1f ms in the busiest\n",
              stalls.LongestCpuMs, stalls.MostCpuMs);
  viewer.hide();
  std::filesystem::remove(printout);
  std::filesystem::remove(dir / orvel::bench::kJobIndexName);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("orvel-viewer-bench-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(dir);
  CloseErrorBoxes();
  if (argc == 3 && std::string_view(argv[1]) == "--case") {
    const std::string_view name = argv[2];
    if (name == "jobs") MillionJobs(dir);
    if (name == "lf-only") LfOnlyPrintout(dir, 100);
    if (name == "copy") CopyManyLines(dir, 100, 10);
    if (name == "far-right") FarRightScans(dir, std::size_t{256} << 20);
    std::filesystem::remove_all(dir);
    return name == "jobs" || name == "lf-only" || name == "copy" || name == "far-right" ? 0 : 2;
  }
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::size_t largeMegabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;

  if (largeMegabytes > 0) LargePrintout(dir, largeMegabytes);
  LfOnlyPrintout(dir, megabytes);
  CopyManyLines(dir, megabytes, 10);
  MillionJobs(dir);
  const std::string printout = (dir / "06000.mon").string();
  WritePrintout(printout, megabytes << 20, false);

  {
    orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
    viewer.show();
    const double open = ShowFirstPrintout(viewer);
    const double indexed = WaitFor([&] { return !viewer.Logic().Indexing(); });
    WritePrintout(printout, 1 << 20, true);
    const double refresh = ShowFirstScreen(viewer, [&] { viewer.Refresh->click(); });
    WaitFor([&] { return !viewer.Logic().Indexing(); });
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
    std::printf("line index in the background:    %.0f ms more\n", indexed);
    std::printf("refresh after 1 MB appended:     %.0f ms\n", refresh);
    const auto searchTime = [&](const char* needle, bool matchCase) {
      viewer.SearchText->setText(QString::fromUtf8(needle));
      viewer.MatchCase->setChecked(matchCase);
      return ShowFirstScreen(viewer, [&] {
        viewer.FindNext->click();
        WaitFor([&] { return !viewer.Logic().Searching(); });
      });
    };
    std::printf("search finding nothing:             %.0f ms\n", searchTime(orvel::bench::kMissingText, false));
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
    orvel::bench::WriteJobIndex(dir / "06000.jobs", size, 50000);
    orvel::TTCPServerLogViewer viewer({dir.string() + "/", (dir / "placement.INI").string()});
    viewer.show();
    const double open = ShowFirstPrintout(viewer);
    const double listed = WaitFor([&] { return !viewer.Logic().ReadingJobs(); });
    std::printf("open with %zu jobs to first screen: %.0f ms, the list read in the background %.0f ms more\n",
                viewer.Logic().Jobs().Count(), open, listed);
    const std::string indexText = orvel::LoadFileShared((dir / "06000.jobs").string());
    const auto parseStart = Clock::now();
    const orvel::TJobTable parsed = orvel::ReadJobTable(indexText, size);
    std::printf("reading the index of %zu jobs alone: %.0f ms\n", parsed.Count(), MillisecondsSince(parseStart));
    viewer.hide();
  }
  std::filesystem::remove(printout);
  std::filesystem::remove(dir / "06000.jobs");
  OneLineFiles(dir, megabytes << 20, true);
  // Longer than a line was once read whole.
  OneLineFiles(dir, std::size_t{300} << 20, false);
  FarRightScans(dir, std::size_t{256} << 20);
  std::filesystem::remove_all(dir);
  return 0;
}
