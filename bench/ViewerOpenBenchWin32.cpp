// How long the Win32 viewer takes to show the first screen of a large
// printout, and to refresh it after the service appended more. Needs a
// display (under Wine: an X server):
//   ViewerOpenBenchWin32 [megabytes]   (default 100)

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ViewerBench.h"
#include "common/OrvelServerLog.h"
#include "manager/TextLines.h"
#include "manager/win32/OrvelServerLogViewer.h"
#include "manager/win32/TextPane.h"
#include "platform/FilePath.h"

namespace {

using orvel::bench::Clock;
using orvel::bench::MillisecondsSince;
using orvel::bench::WritePrintout;

// Selects the first file as a click does and waits until the pane has painted.
void SelectFirstAndPaint(orvel::TTCPServerLogViewer& viewer, int command, HWND control) {
  SendMessageW(viewer.Logs, LB_SETCURSEL, 0, 0);
  SendMessageW(viewer.Handle(), WM_COMMAND, MAKEWPARAM(command, command == orvel::TTCPServerLogViewer::kLogsId ? LBN_SELCHANGE : BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
  UpdateWindow(viewer.Log().Handle());
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvel-viewer-bench";
  std::filesystem::create_directories(dir);
  const std::string printout = orvel::platform::TextOfPath(dir / "06000.mon");
  WritePrintout(printout, megabytes << 20, false);
  try {
    const auto start = Clock::now();
    orvel::TTCPServerLogViewer viewer(
        nullptr, {orvel::platform::TextOfPath(dir) + "\\", orvel::platform::TextOfPath(dir / "placement.INI")});
    viewer.Logic().Open("*.mon");
    viewer.RestorePlacement();
    viewer.Show();
    SelectFirstAndPaint(viewer, orvel::TTCPServerLogViewer::kLogsId, viewer.Logs);
    const double open = MillisecondsSince(start);
    const std::size_t painted = viewer.Log().PaintedLines();
    WritePrintout(printout, 1 << 20, true);
    const auto refreshStart = Clock::now();
    SelectFirstAndPaint(viewer, orvel::TTCPServerLogViewer::kRefreshId, viewer.Refresh);
    const double refresh = MillisecondsSince(refreshStart);
    const auto readStart = Clock::now();
    std::string content = orvel::LoadFileShared(printout);
    const double read = MillisecondsSince(readStart);
    const auto indexStart = Clock::now();
    orvel::TTextLines lines;
    lines.Assign(std::move(content));
    const double index = MillisecondsSince(indexStart);
    std::printf("printout: %llu bytes, %zu lines, %zu painted\n",
                static_cast<unsigned long long>(std::filesystem::file_size(printout)), viewer.Log().LineCount(), painted);
    std::printf("reading the file alone:          %.0f ms\n", read);
    std::printf("splitting it into lines alone:   %.0f ms\n", index);
    std::printf("open and select to first screen: %.0f ms\n", open);
    std::printf("refresh after 1 MB appended:     %.0f ms\n", refresh);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
