// Not a test: takes the README's pictures of the manager's Win32 window and
// of the viewer on a printout with its jobs, the print preview of a text, an
// ESC/P and a raster job and the search across printouts in Wine's virtual
// desktop, title bars included, as 24-bit BMPs in the folder given
// (scripts/screenshots converts them).
// Usage: manager_win32_screenshots.exe FOLDER

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "manager/WaitClock.h"
#include "manager/win32/OrvelServerLogViewer.h"
#include "manager/win32/OrvelServerServiceManagerForm.h"
#include "manager/win32/PrintPreviewWindow.h"
#include "manager/win32/PrintoutsSearchWindow.h"
#include "tests/manager/SampleJobs.h"
#include "tests/manager/ScriptedServiceControl.h"
#include "tests/support/PreviewSampleJobs.h"
#include "tests/support/TempDir.h"

namespace {

void Pump(int milliseconds) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
  while (GetTickCount() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

// The window as the screen shows it, bottom-up rows of blue, green, red.
bool SaveWindow(HWND window, const std::string& fileName) {
  RECT place;
  GetWindowRect(window, &place);
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
  SelectObject(memory, old);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride * height));
  const bool read = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                              reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!read) return false;

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  std::ofstream out(fileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: manager_win32_screenshots FOLDER\n");
    return 2;
  }
  orvel::test::TempDir dir;
  orvel::test::WriteAll(dir.File("OrvelServerService.ini"), "[Communication]\r\nPortMin=6000\r\nPortMax=6500\r\n");
  orvel::test::TScriptedServiceControl services;
  services.SetState(orvel::test::Status(orvel::platform::kServiceRunning));
  orvel::test::TFakeWaitClock clock;
  orvel::TTCPServerServiceManager window(services, clock, {dir.Path().string() + "\\", dir.File("placement.INI")},
                                         [](const std::string&) {});
  ShowWindow(window.Handle(), SW_SHOW);
  SendMessageW(window.Handle(), WM_TIMER, orvel::TTCPServerServiceManager::kServiceStateTimer, 0);
  Pump(1500);
  const std::string folder = argv[1];
  if (!SaveWindow(window.Handle(), folder + "\\manager-windows.bmp")) {
    std::fprintf(stderr, "Cannot write the manager's picture into %s\n", folder.c_str());
    return 1;
  }

  orvel::test::WriteAll(dir.File("06000.mon"), "JOB 1\r\nINVOICE 2024/0117\r\n\r\nItem        Qty   Price\r\n");
  orvel::test::WriteAll(dir.File("06003.mon"),
                        "\x1B@SALES RECEIPT  No. 4711\r\n"
                        "Store 12, Krak\xF3w\r\n"
                        "----------------------------------------\r\n"
                        "Bread                    1 x    3.20\r\n"
                        "Milk 2%                  2 x    2.90\r\n"
                        "Coffee beans 500 g       1 x   24.99\r\n"
                        "----------------------------------------\r\n"
                        "TOTAL                          33.99\r\n"
                        "\x0C");
  orvel::test::WriteSampleJobs(dir);
  ShowWindow(window.Handle(), SW_HIDE);
  orvel::TTCPServerLogViewer viewer(window.Handle(), {dir.Path().string() + "\\", dir.File("placement.INI")});
  viewer.Logic().Open("*.mon");
  ShowWindow(viewer.Handle(), SW_SHOW);
  // The printout with jobs (06010.mon), its second job chosen.
  SendMessageW(viewer.Logs, LB_SETCURSEL, 2, 0);
  SendMessageW(viewer.Handle(), WM_COMMAND, MAKEWPARAM(orvel::TTCPServerLogViewer::kLogsId, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(viewer.Logs));
  LVITEMW selected{};
  selected.stateMask = selected.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(viewer.Jobs, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
  Pump(1500);
  if (!SaveWindow(viewer.Handle(), folder + "\\viewer-windows.bmp")) {
    std::fprintf(stderr, "Cannot write the viewer's picture into %s\n", folder.c_str());
    return 1;
  }

  // The print preview of a plain text job, an ESC/P job with its attributes
  // (Windows-1250 letters) and a PCL raster job.
  ShowWindow(viewer.Handle(), SW_HIDE);
  const struct {
    const char* Printout;
    std::string Job;
    const char* Picture;
  } previews[] = {
      {"06000.mon", orvel::test::TextJob(), "preview-text-windows"},
      {"06001.mon", orvel::test::EscpJob(), "preview-escp-windows"},
      {"06002.mon", orvel::test::RasterJob(), "preview-raster-windows"},
  };
  for (const auto& shown : previews) {
    orvel::test::WriteAll(dir.File(shown.Printout), shown.Job);
    orvel::TPrintPreviewWindow preview(nullptr, {dir.Path().string() + "\\", shown.Printout, std::nullopt, 0}, {});
    preview.Logic().Open();
    // Inside the virtual desktop, which has no room for a window placed lower.
    MoveWindow(preview.Handle(), 0, 0, 840, 740, TRUE);
    preview.Show();
    Pump(2000);
    if (!SaveWindow(preview.Handle(), folder + "\\" + shown.Picture + ".bmp")) {
      std::fprintf(stderr, "Cannot write the preview's picture into %s\n", folder.c_str());
      return 1;
    }
  }

  // The search across every printout, its rows the jobs of the printout with its index.
  orvel::TPrintoutsSearchWindow search(
      viewer.Handle(), dir.Path().string() + "\\",
      [&viewer](const std::string& name) { return viewer.Logic().CodePageOf(name); },
      [](const std::string&, std::uint64_t, int, const std::u16string&, bool) {});
  MoveWindow(search.Handle(), 0, 0, 1000, 300, TRUE);
  search.Show();
  SetWindowTextW(search.Needle, L"toner");
  SendMessageW(search.Handle(), WM_COMMAND, MAKEWPARAM(orvel::TPrintoutsSearchWindow::kFindId, BN_CLICKED),
               reinterpret_cast<LPARAM>(search.Find));
  Pump(2000);
  if (!SaveWindow(search.Handle(), folder + "\\printouts-search-windows.bmp")) {
    std::fprintf(stderr, "Cannot write the search's picture into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
