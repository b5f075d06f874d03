// The Win32 preview window created in this process and driven by window
// messages: built from its description, paging a job's pages as the logic
// decides, drawing them with GDI, and saving them as PDF while the window
// goes on answering. Needs a display (under Wine: an X
// server); without one every test is skipped.

#include <gtest/gtest.h>

#include <windows.h>

#include <dlgs.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "manager/PreviewFormDescription.h"
#include "manager/win32/PagePainter.h"
#include "manager/win32/PrintPreviewWindow.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace std::chrono;

bool CanCreateWindows() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

// Dispatches this thread's messages until done() holds; false after 20 s.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = steady_clock::now() + seconds(20);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return text;
}

// Two ESC/P pages: Polish letters in bold (code page 852), a bit image, then
// a form feed and a second page.
const std::string kTwoPages = std::string("\x1b@\x1bt\x01\x1bR\x00", 8) + "\x1b" "EZa\xbe\xa2\x88\x86\x1b" "F\r\n" +
                              std::string("\x1b*\x00\x08\x00", 5) + std::string(8, '\xff') + "\r\n\fpage two\r\n";

class PreviewWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!CanCreateWindows()) GTEST_SKIP() << "no display to create windows on";
    WriteAll(dir.File("06000.mon"), kTwoPages);
  }
  TPreviewSubject Subject() const { return {dir.Path().string() + "\\", "06000.mon", std::nullopt, 0}; }

  TempDir dir;
};

TEST_F(PreviewWindow, BuildsItsControlsFromTheDescriptionAndPagesThroughTheJob) {
  TPrintPreviewWindow window(nullptr, Subject(), {});
  window.Logic().Open();
  window.Show();
  for (const TPreviewControl& control : kPreviewForm.Controls) {
    SCOPED_TRACE(control.Name);
    HWND child = window.Control(control.Name);
    ASSERT_NE(child, nullptr);
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, control.Place.Left);
    EXPECT_EQ(place.top, control.Place.Top);
    EXPECT_EQ(place.right - place.left, control.Place.Width);
    if (control.Kind == TPreviewControlKind::Button) {
      EXPECT_EQ(TextOf(child), std::wstring(control.Caption, control.Caption + std::strlen(control.Caption)));
    }
  }
  HWND status = window.Control("PageStatus");
  ASSERT_TRUE(PumpUntil([&] { return TextOf(status) == L"Page 1 of 2"; })) << TextOf(status).size();
  EXPECT_EQ(TextOf(window.Handle()), L"Preview of 06000.mon");
  EXPECT_EQ(TextOf(window.JobLine()), L"06000.mon, the whole file, port 6000, ESC/P, A4");
  EXPECT_FALSE(IsWindowEnabled(window.Control("Previous")));
  EXPECT_TRUE(IsWindowEnabled(window.Control("Next")));
  ASSERT_TRUE(window.Drawing().Page);

  SendMessageW(window.Control("Next"), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(status) == L"Page 2 of 2"; }));
  EXPECT_FALSE(IsWindowEnabled(window.Control("Next")));
}

TEST_F(PreviewWindow, DrawsThePageWithGdi) {
  TPrintPreviewWindow window(nullptr, Subject(), {});
  window.Logic().Open();
  ASSERT_TRUE(PumpUntil([&] { return window.Drawing().Page != nullptr; }));
  // The page at 100 dots per inch into a bitmap of our own.
  const TPageDrawing drawing = DrawPage(window.Drawing().Page, 100, 100);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, drawing.Sheet.Width, drawing.Sheet.Height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  for (const bool screenLike : {true, false}) {
    PaintDrawing(memory, drawing, screenLike);
    int dark = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) dark += GetGValue(GetPixel(memory, x, y)) < 128;
    EXPECT_GT(dark, 50) << screenLike;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Types a path into the next "Save as PDF" dialog and accepts it, on a
// thread of its own while the window's thread is in the dialog.
class TSaveDialogAnswerer {
 public:
  explicit TSaveDialogAnswerer(std::wstring path)
      : thread_([this, path = std::move(path)] {
          const auto deadline = steady_clock::now() + seconds(20);
          HWND dialog = nullptr;
          while (!dialog && steady_clock::now() < deadline) {
            dialog = FindWindowW(L"#32770", L"Save as PDF");
            if (!dialog) std::this_thread::sleep_for(milliseconds(20));
          }
          if (!dialog) return;
          // The file name's box: a combo box in the explorer's dialog, an edit box before it.
          HWND name = GetDlgItem(dialog, cmb13);
          if (!name) name = GetDlgItem(dialog, edt1);
          SetWindowTextW(name, path.c_str());
          PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
          answered_ = true;
        }) {}
  ~TSaveDialogAnswerer() { thread_.join(); }
  bool Answered() const { return answered_; }

 private:
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

TEST_F(PreviewWindow, SavesAsPdfWhileTheWindowAnswersAndEscStopsTheSaving) {
  std::string job;
  for (int page = 1; page <= 1500; ++page) job += "page " + std::to_string(page) + "\r\n\f";
  WriteAll(dir.File("06000.mon"), job);
  TPrintPreviewWindow window(nullptr, Subject(), {});
  window.Logic().Open();
  window.Show();
  HWND status = window.Control("PageStatus");
  ASSERT_TRUE(PumpUntil([&] { return TextOf(status) == L"Page 1 of 1500"; })) << TextOf(status).size();
  const std::wstring pdf = (dir.Path() / "saved.pdf").wstring();
  const auto save = [&] {
    TSaveDialogAnswerer answerer(pdf);
    SendMessageW(window.Control("SavePdf"), BM_CLICK, 0, 0);
    return answerer.Answered();
  };

  ASSERT_TRUE(save());
  EXPECT_EQ(TextOf(window.Notes()).rfind(L"Saving page ", 0), 0u);
  EXPECT_FALSE(IsWindowEnabled(window.Control("SavePdf")));
  // Paging goes on while the pages are saved.
  SendMessageW(window.Control("Next"), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(status) == L"Page 2 of 1500"; }));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(window.Notes()).rfind(L"Saved 1500 pages to ", 0) == 0; }));
  EXPECT_EQ(ReadAll(dir.File("saved.pdf")).substr(0, 5), "%PDF-");
  std::filesystem::remove(pdf);

  ASSERT_TRUE(save());
  // The first Esc stops the saving and the window stays; the second closes it.
  std::atomic<bool> stopped{false};
  const HWND handle = window.Handle();
  const HWND notes = window.Notes();
  PostMessageW(handle, WM_KEYDOWN, VK_ESCAPE, 0);
  std::thread closer([&stopped, handle, notes] {
    const auto deadline = steady_clock::now() + seconds(20);
    while (!stopped && steady_clock::now() < deadline) {
      stopped = TextOf(notes) == L"Saving stopped: no file was written";
      if (!stopped) std::this_thread::sleep_for(milliseconds(20));
    }
    PostMessageW(handle, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  window.ShowModal();
  closer.join();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(window.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(pdf + L".part"));
}

}  // namespace
}  // namespace orvel::test
