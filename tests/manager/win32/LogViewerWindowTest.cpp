// The Win32 viewer window created in this process and driven by window
// messages, on temporary program directories. Needs a display (under Wine:
// an X server); without one every test is skipped.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/OrvelJobIndexFormat.h"
#include "manager/FormDescriptions.h"
#include "manager/FormPlacement.h"
#include "manager/win32/OrvelServerLogViewer.h"
#include "manager/win32/PrintoutsSearchWindow.h"
#include "manager/win32/TextPane.h"
#include "platform/FilePath.h"
#include "platform/Files.h"
#include "tests/manager/win32/WindowTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace std::chrono;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Drives real viewer windows through Win32 messages and then checks what their controls, text pane
// and logic hold. A fixture opens each viewer over one temporary folder for the program's files
// and another for its settings, with a fixed clock. Sent messages have run their handler on
// return, so their effect is checked at once; an action expected to raise a modal box is posted,
// and the test pumps messages while a helper thread answers the box. The helpers find windows by
// class and caption, record what they saw for the test to read, and are joined before they go.
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return text;
}

// A message box met by a helper thread: what it said, and whether the
// second button was the default.
struct TBoxSeen {
  std::wstring Text;
  // Stays false for a box that has no IDNO button, such as one with only OK.
  bool SecondButtonDefault = false;
};

// Waits on a thread of its own for count boxes with caption, one after the
// other, notes each and answers it with the button answer.
class TBoxAnswerer {
 public:
  // The thread starts here, so an answerer is made before the test pumps the messages that raise
  // the box: the test's own thread is inside the box's modal loop by then and cannot answer it.
  TBoxAnswerer(std::wstring caption, int answer, int count = 1)
      : thread_([this, caption = std::move(caption), answer, count] {
          // The first box that does not come ends the loop, so later ones are not waited for. The
          // number of entries in Seen() then tells how many were met.
          for (int box = 0; box < count && AnswerOne(caption, answer); ++box) {
          }
          // Set on failure too, so that a test pumping until Done() goes on. It is stored after
          // the last change to seen_, and the atomic makes that change visible to whoever reads
          // true, which is why seen_ needs no lock.
          done_ = true;
        }) {}
  // The thread uses this object's members, so it has to end first. With no box to answer this can
  // block for the 20 seconds that AnswerOne waits.
  ~TBoxAnswerer() { thread_.join(); }
  bool Done() const { return done_; }
  // Valid once Done().
  const std::vector<TBoxSeen>& Seen() const { return seen_; }

 private:
  // Returns false only when no box with the caption came in time. The one deadline covers both
  // finding the box and waiting for it to close.
  bool AnswerOne(const std::wstring& caption, int answer) {
    const auto deadline = steady_clock::now() + seconds(20);
    HWND box = nullptr;
    while (!box && steady_clock::now() < deadline) {
      // #32770 is the window class of Windows dialogs, message boxes included; the caption tells
      // this box from others.
      box = FindWindowW(L"#32770", caption.c_str());
      if (!box) std::this_thread::sleep_for(milliseconds(20));
    }
    if (!box) return false;
    TBoxSeen seen;
    wchar_t text[1024] = L"";
    // 0xFFFF is the control id of a message box's text. The call sends a message to the thread
    // that owns the box, which answers because the box's modal loop is running there.
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    seen.Text = text;
    HWND second = GetDlgItem(box, IDNO);
    // A null handle from GetDlgItem means the box has no No button and gives false. The style bit
    // shows which button Return would press.
    seen.SecondButtonDefault = second && (GetWindowLongW(second, GWL_STYLE) & BS_DEFPUSHBUTTON);
    seen_.push_back(seen);
    // The box is noted before it is answered, so the record is complete once it closes. The wait
    // that follows keeps a second round from finding the same box again and counting it twice.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
    while (IsWindow(box) && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
    return true;
  }

  std::vector<TBoxSeen> seen_;
  std::atomic<bool> done_{false};
  // Declared last: members are initialised in the order of declaration, and the thread uses seen_
  // and done_ as soon as it starts.
  std::thread thread_;
};

// The caption of the program's error box.
std::wstring ProgramTitle() {
  // The file name of the running executable without its extension, so a test binary called
  // viewer_tests.exe gives "viewer_tests". It is taken at run time and does not depend on what the
  // test binary is called.
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).stem().wstring();
}

// Shared ground of the viewer tests. A viewer made by a test is a local of the test body, so it is
// destroyed, and stores its placement, while both temporary folders still exist.
class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but it returns only from this function. A
    // derived SetUp therefore has to ask IsSkipped() before it goes on.
    if (!CanCreateWindows()) GTEST_SKIP() << "no display to create windows on";
  }

  // The list is filled and the stored placement applied before the window is shown, so it appears
  // where it belongs. Pump then handles the messages that showing it left in the queue. The caller
  // owns the viewer; a second one opened on the same settings sees what the first stored when it
  // was destroyed.
  std::unique_ptr<TTCPServerLogViewer> Open(const std::string& mask) {
    auto viewer = std::make_unique<TTCPServerLogViewer>(nullptr, Settings());
    viewer->Logic().Open(mask);
    viewer->RestorePlacement();
    viewer->Show();
    Pump();
    return viewer;
  }
  TLogViewerSettings Settings() const {
    // The clock always says noon UTC on 15 December 2026. No time zone moves that into another
    // month, so the archive's month folder is 2026-12 wherever the tests run.
    return {ProgramDir(), settings.File("OrvelServerServiceManager.INI"),
            [] { return system_clock::time_point(sys_days{2026y / 12 / 15} + hours(12)); }};
  }
  // Ends with a backslash, so a file name can be appended as it is.
  std::string ProgramDir() const { return dir.Path().string() + "\\"; }
  void Write(const std::string& name, const std::string& bytes) { WriteAll(dir.File(name), bytes); }

  static std::vector<std::wstring> Listed(const TTCPServerLogViewer& viewer) {
    std::vector<std::wstring> names;
    const auto count = static_cast<WPARAM>(SendMessageW(viewer.Logs, LB_GETCOUNT, 0, 0));
    for (WPARAM row = 0; row < count; ++row) {
      // LB_GETTEXTLEN leaves out the terminating null, which LB_GETTEXT writes as well. It lands
      // on the string's own terminator, so the buffer needs no extra place.
      std::wstring name(static_cast<std::size_t>(SendMessageW(viewer.Logs, LB_GETTEXTLEN, row, 0)), L'\0');
      SendMessageW(viewer.Logs, LB_GETTEXT, row, reinterpret_cast<LPARAM>(name.data()));
      names.push_back(name);
    }
    return names;
  }
  // As the list box tells it after a click: the selection first, then the notification.
  static void ClickRow(TTCPServerLogViewer& viewer, int row) {
    SendMessageW(viewer.Logs, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE when a program calls it, so the viewer would not learn
    // of the new row without this message. It is sent, not posted: use this only for rows whose
    // opening raises no box, or the call would not return until someone answered.
    SendMessageW(viewer.Handle(), WM_COMMAND, MAKEWPARAM(TTCPServerLogViewer::kLogsId, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(viewer.Logs));
  }
  static void Click(TTCPServerLogViewer& viewer, HWND button) {
    // Posted, because the button's handler may open a modal box and a sent message would not
    // return before the box was closed. Nothing happens until the caller pumps.
    PostMessageW(viewer.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }
  // Collects the lines from the pane's line count, not from what is painted, so lines scrolled out
  // of view are included.
  static std::vector<std::u16string> Pane(TTCPServerLogViewer& viewer) {
    std::vector<std::u16string> lines;
    for (std::size_t i = 0; i < viewer.Log().LineCount(); ++i) lines.push_back(viewer.Log().LineText(i));
    return lines;
  }

  TempDir dir;
  // Kept apart from dir, so the settings file does not turn up among the program's files when a
  // test lists them.
  TempDir settings;
};

// What the mask decides is one of the viewer's scenarios
// (tests/manager/ViewerScenarios.cpp); here the buttons' captions and the
// window's icon.
TEST_F(ViewerWindow, TheButtonsShowTheirCaptionsAndTheWindowTheProgramsIcon) {
  const auto viewer = Open("*.log");
  EXPECT_EQ(TextOf(viewer->Refresh), L"Refresh");
  EXPECT_EQ(TextOf(viewer->MoveLogFilesToArchive), L"Move files to archive...");
  // The icon is read from the window class, where it serves every window of that class.
  EXPECT_NE(GetClassLongPtrW(viewer->Handle(), GCLP_HICON), 0);
}

TEST_F(ViewerWindow, TheSplittersBesideTheListAndTheJobListCanBeDragged) {
  Write("06003.mon", "a\r\n");
  // The job list shows only for a printout with an index, and without it there is no second
  // splitter to drag. The one job covers bytes 0 to 3, which is the whole of "a\r\n".
  Write("06003.jobs", "#orvel-jobs\t1\r\n0\t3\t3\t2026-12-15T10:42:03.250+01:00\t2026-12-15T10:42:03.900+01:00\t"
                      "10.0.0.7:1025\tclosed\t" + std::string(32, 'a') + "\r\n");
  const auto viewer = Open("*.mon");
  ClickRow(*viewer, 0);
  ASSERT_TRUE(IsWindowVisible(viewer->Jobs));
  const auto leftOf = [&](HWND control) {
    RECT place;
    GetWindowRect(control, &place);
    // Turns screen coordinates into the viewer's client coordinates, in which the mouse messages
    // are given. The count 2 makes it map both corners of the rectangle.
    MapWindowPoints(nullptr, viewer->Handle(), reinterpret_cast<POINT*>(&place), 2);
    return place.left;
  };
  const auto widthOf = [](HWND control) {
    RECT place;
    GetWindowRect(control, &place);
    return place.right - place.left;
  };
  // The press has to land on a splitter, so fromX is the right edge of the control to its left.
  // The height stays the same throughout.
  const auto drag = [&](int fromX, int fromY, int toX) {
    SendMessageW(viewer->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(fromX, fromY));
    SendMessageW(viewer->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(toX, fromY));
    SendMessageW(viewer->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(toX, fromY));
  };
  // The list starts at the left edge of the client area, so its width is also the x where the
  // first splitter begins.
  const int listRight = widthOf(viewer->Logs);
  drag(listRight, 100, 400);
  EXPECT_EQ(widthOf(viewer->Logs), 400);
  // The splitter lies between the two lists: with the first ending at 400, the job list starts one
  // splitter width further on.
  EXPECT_EQ(leftOf(viewer->Jobs), 400 + kViewerForm.SplitterWidth);

  const int jobsRight = leftOf(viewer->Jobs) + widthOf(viewer->Jobs);
  drag(jobsRight, 100, jobsRight - 100);
  EXPECT_EQ(leftOf(viewer->Log().Handle()), jobsRight - 100 + kViewerForm.SplitterWidth);
  // No side gets narrower than the least width.
  drag(400, 100, 5);
  // The drag asks for a width of 5, which is below the least width, so the list stops at the least
  // width instead of following the mouse.
  EXPECT_EQ(widthOf(viewer->Logs), kViewerForm.MinimumSideWidth);
}

TEST_F(ViewerWindow, ASelectedFileShowsDecodedWithVisibleControlBytesAndPaintsItsFirstScreen) {
  // The bytes BF F3 B3 E6 are Polish letters in code page 1250. The literal is split after \x00
  // because the "e" of "end" would otherwise be read as another hex digit, and the s suffix keeps
  // the null byte from ending the string. In the pane 01 becomes U+2401, the tab a blank and 00
  // becomes U+2400.
  Write("06000.mon", "first\r\nsecond\x01\tZa\xBF\xF3\xB3\xE6\r\n\x00"
            "end"s);
  Write("a b.mon", "other\r\n");
  const auto viewer = Open("*.mon");
  ASSERT_EQ(Listed(*viewer), (std::vector<std::wstring>{L"06000.mon", L"a b.mon"}));

  ClickRow(*viewer, 0);
  // Makes the pane paint now. Otherwise WM_PAINT would wait for the message loop, and PaintedTop
  // and PaintedLines would not yet speak of this file.
  UpdateWindow(viewer->Log().Handle());
  EXPECT_EQ(Pane(*viewer), (std::vector<std::u16string>{u"first", u"second\u2401 Za\u017C\u00F3\u0142\u0107", u"\u2400end"}));
  EXPECT_EQ(viewer->Log().PaintedTop(), 0u);
  EXPECT_EQ(viewer->Log().PaintedLines(), 3u);

  // A name with a blank in it is not opened: the pane keeps what it shows.
  ClickRow(*viewer, 1);
  EXPECT_EQ(viewer->Log().LineCount(), 3u);
}

TEST_F(ViewerWindow, RefreshShowsWhatTheWriterHoldingTheFileHasAddedSince) {
  // The writer stays open for the whole test, so both the first reading and the refresh work on a
  // file that another handle holds for writing.
  platform::ExclusiveWriteFile writer = platform::ExclusiveWriteFile::Open(dir.File("06000.log"), true);
  const auto append = [&](std::string_view line) { writer.WriteAll(std::span(&line, 1)); };
  append("connected\r\n");
  Write("06001.log", "x\r\n");
  const auto viewer = Open("*.log");
  ClickRow(*viewer, 0);
  EXPECT_EQ(Pane(*viewer), (std::vector<std::u16string>{u"connected"}));

  append("received\r\n");
  append("disconnected\r\n");
  SendMessageW(viewer->Handle(), WM_COMMAND, MAKEWPARAM(TTCPServerLogViewer::kRefreshId, BN_CLICKED),
               reinterpret_cast<LPARAM>(viewer->Refresh));
  EXPECT_EQ(Pane(*viewer), (std::vector<std::u16string>{u"connected", u"received", u"disconnected"}));
  // Refresh fills the list anew and must put the selection back on the same file.
  EXPECT_EQ(SendMessageW(viewer->Logs, LB_GETCURSEL, 0, 0), 0);
  // The count is of the listed files, which are two, and not of the three lines in the pane.
  EXPECT_EQ(TextOf(viewer->StatusBar), L"Count: 2");
}

TEST_F(ViewerWindow, ArchivingMovesTheLogsAndLeavesTheHeldOneWithItsErrorLine) {
  // This handle lives until the test ends, so the file cannot be moved and the archiving has to go
  // on past it.
  platform::ExclusiveWriteFile held = platform::ExclusiveWriteFile::Open(dir.File("06000.log"), true);
  Write("06001.log", "done\r\n");
  Write("06002.log", "done too\r\n");
  const auto viewer = Open("*.log");
  // Row 1 is 06001.log. It is shown in the pane when the archiving starts, so the move also has to
  // succeed for the file the viewer itself is displaying.
  ClickRow(*viewer, 1);
  ASSERT_EQ(viewer->Log().LineCount(), 1u);

  {
    TBoxAnswerer answerer(L"Confirm", IDYES);
    Click(*viewer, viewer->MoveLogFilesToArchive);
    ASSERT_TRUE(PumpUntil([&] { return answerer.Done(); }));
    Pump();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].Text, L"Move all files to archive?");
    // With No as the default button, pressing Return by habit moves nothing.
    EXPECT_TRUE(answerer.Seen()[0].SecondButtonDefault);
  }
  EXPECT_EQ(Listed(*viewer), (std::vector<std::wstring>{L"06000.log"}));
  EXPECT_EQ(TextOf(viewer->StatusBar), L"Count: 1");
  const std::vector<std::u16string> lines = Pane(*viewer);
  ASSERT_EQ(lines.size(), 1u);
  const std::string heldPath = ProgramDir() + "06000.log";
  // Widens the path byte by byte, which is right only while it is plain ASCII.
  const std::u16string held16(heldPath.begin(), heldPath.end());
  EXPECT_NE(lines[0].find(held16), std::u16string::npos);
  // 32 is the Windows error ERROR_SHARING_VIOLATION, given for a file that another handle holds
  // without sharing it.
  EXPECT_NE(lines[0].find(u" 32: "), std::u16string::npos);
  EXPECT_TRUE(fs::exists(dir.Path() / "06000.log"));
  std::vector<std::string> archived;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / "Archive"))
    if (entry.is_regular_file()) archived.push_back(entry.path().filename().string().substr(0, 5));
  // Directory iteration has no fixed order, so the names are sorted before they are compared. Only
  // the first five characters are kept, because archived names carry more after the number.
  std::sort(archived.begin(), archived.end());
  EXPECT_EQ(archived, (std::vector<std::string>{"06001", "06002"}));
}

TEST_F(ViewerWindow, AFileGoneSinceTheListWasFilledIsReportedAndThePaneKeepsItsText) {
  Write("06000.log", "shown\r\n");
  Write("06001.log", "gone\r\n");
  const auto viewer = Open("*.log");
  ClickRow(*viewer, 0);
  // Removed behind the viewer's back: the list still has the row, and only opening it finds the
  // file gone.
  fs::remove(dir.Path() / "06001.log");
  TBoxAnswerer answerer(ProgramTitle(), IDOK);
  // The same two steps as ClickRow, but with the notification posted. The error box would keep a
  // sent message from returning.
  SendMessageW(viewer->Logs, LB_SETCURSEL, 1, 0);
  PostMessageW(viewer->Handle(), WM_COMMAND, MAKEWPARAM(TTCPServerLogViewer::kLogsId, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(viewer->Logs));
  ASSERT_TRUE(PumpUntil([&] { return answerer.Done(); }));
  Pump();
  ASSERT_EQ(answerer.Seen().size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the text
  // and leaves the path and the system's reason open.
  EXPECT_EQ(answerer.Seen()[0].Text.rfind(L"Cannot open file \"", 0), 0u);
  EXPECT_EQ(Pane(*viewer), (std::vector<std::u16string>{u"shown"}));
  EXPECT_TRUE(viewer->IsOpen());
}

TEST_F(ViewerWindow, MouseSelectionAndSelectAllAreCopiedToTheClipboardAsUnicodeText) {
  Write("06000.log", "first line\r\nsecond \xB9\r\nthird\r\n");
  const auto viewer = Open("*.log");
  ClickRow(*viewer, 0);
  TTextPane& pane = viewer->Log();
  // Gives the left edge of a character cell, one pixel below the top of its line so that the point
  // lies inside that line.
  const auto at = [&](int column, int line) {
    return MAKELPARAM(TTextPane::kMargin + column * pane.CharWidth(), TTextPane::kMargin + line * pane.LineHeight() + 1);
  };
  const auto clipboard = [] {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    // The handle belongs to the clipboard, so the text is copied out before CloseClipboard and the
    // handle is not freed. An empty string stands for a clipboard that could not be opened or
    // holds no text.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  };

  SendMessageW(pane.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at(6, 0));
  // From column 6 of "first line" to column 8 of the second line. That takes "line" from the first
  // and all eight characters of the second, whose last byte B9 shows as U+0105.
  SendMessageW(pane.Handle(), WM_MOUSEMOVE, MK_LBUTTON, at(8, 1));
  SendMessageW(pane.Handle(), WM_LBUTTONUP, 0, at(8, 1));
  SendMessageW(pane.Handle(), WM_COPY, 0, 0);
  EXPECT_EQ(clipboard(), L"line\r\nsecond \u0105");

  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // A sent WM_KEYDOWN does not change the keyboard state, so Ctrl is marked as held by hand. The
  // high bit, 0x80, means that the key is down. It is cleared again afterwards, or later keys in
  // this thread would count as pressed with Ctrl.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(pane.Handle(), WM_KEYDOWN, 'A', 0);
  SendMessageW(pane.Handle(), WM_KEYDOWN, 'C', 0);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(clipboard(), L"first line\r\nsecond \u0105\r\nthird");
}

// A copy of more than a megabyte runs on a worker: the pane's timer takes
// it to the clipboard when done, and Esc in the pane stops it.
TEST_F(ViewerWindow, ALargeCopyReachesTheClipboardWhenDoneAndEscStopsIt) {
  std::string many;
  // Two megabytes, well past the size at which copying moves to a worker. Each line ends in CR CR
  // LF, which the copy must turn into a single CR LF.
  for (int line = 0; many.size() < (2u << 20); ++line) many += "line " + std::to_string(line) + "\r\r\n";
  Write("06000.log", many);
  const auto viewer = Open("*.log");
  ClickRow(*viewer, 0);
  // The line count still grows while the file is being indexed. It is compared with the copied
  // text below, so it must be final first.
  ASSERT_TRUE(PumpUntil([&] { return !viewer->Logic().Indexing(); }));
  TTextPane& pane = viewer->Log();
  const std::size_t lines = pane.LineCount();
  pane.SelectAll();
  SendMessageW(pane.Handle(), WM_COPY, 0, 0);
  ASSERT_TRUE(pane.Viewport().Copying());
  // Pumping is needed here: the pane's timer message is what brings the finished copy to the
  // clipboard.
  ASSERT_TRUE(PumpUntil([&] { return !pane.Viewport().Copying(); }));
  std::size_t breaks = 0;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const std::wstring text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
    EXPECT_EQ(text.rfind(L"line 0\r\nline 1\r\n", 0), 0u);
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at + 2)) ++breaks;
  }
  CloseClipboard();
  // The breaks stand between lines, with none after the last: three lines would have two.
  EXPECT_EQ(breaks, lines - 1);

  SendMessageW(pane.Handle(), WM_COPY, 0, 0);
  // Nothing is pumped between the copy and Esc, so the timer cannot finish the copy first and
  // there is still one to stop.
  ASSERT_TRUE(pane.Viewport().Copying());
  SendMessageW(pane.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(pane.Viewport().Copying());
  EXPECT_TRUE(viewer->IsOpen());
}

TEST_F(ViewerWindow, KeysScrollThePaneWithinItsLines) {
  std::string many;
  for (int line = 0; line < 500; ++line) many += "line " + std::to_string(line) + "\r\n";
  Write("06000.log", many);
  const auto viewer = Open("*.log");
  ClickRow(*viewer, 0);
  TTextPane& pane = viewer->Log();
  const std::size_t page = pane.VisibleLines();
  // If everything fitted on one page there would be nothing to scroll and the steps below would
  // prove nothing.
  ASSERT_LT(page, 500u);
  const auto press = [&](WPARAM key, bool control) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(pane.Handle(), WM_KEYDOWN, key, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
  };
  // Each step starts where the one before left the pane. With a page of 30 lines the tops are 0,
  // 1, 31, 1, 470, 470 and 0: Up at the first line and Down at the last full page change nothing,
  // and Ctrl+End stops with the last page filled, at 500 - 30.
  const struct {
    WPARAM Key;
    bool Control;
    std::size_t Top;
  } steps[] = {{VK_UP, false, 0},          {VK_DOWN, false, 1},    {VK_NEXT, false, 1 + page},
               {VK_PRIOR, false, 1},       {VK_END, true, 500 - page}, {VK_DOWN, false, 500 - page},
               {VK_HOME, true, 0}};
  for (const auto& step : steps) {
    press(step.Key, step.Control);
    EXPECT_EQ(pane.TopLine(), step.Top) << "key " << step.Key;
  }
  UpdateWindow(pane.Handle());
  EXPECT_EQ(pane.PaintedTop(), 0u);

  // A touchpad's wheel deltas, short of a notch, add up.
  for (int i = 0; i < 4; ++i) SendMessageW(pane.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -30), 0);
  EXPECT_EQ(pane.TopLine(), 3u);
}

TEST_F(ViewerWindow, AFailureInThePanesHandlerIsShownInTheErrorBoxAndThePaneGoesOn) {
  Write("06000.log", "first line\r\n");
  const auto viewer = Open("*.log");
  ClickRow(*viewer, 0);
  viewer->Log().SelectAll();
  // Another program holds the clipboard open: copying fails.
  enum { kWaiting, kHeld, kNotHeld };
  // Leaves kWaiting once the helper has tried to open the clipboard, so the test knows the outcome
  // before it copies.
  std::atomic<int> holding{kWaiting};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    // The clipboard is opened for a window of the helper thread, which makes the pane's own
    // attempt fail. The same thread has to close the clipboard and destroy the window.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    holding = OpenClipboard(owner) ? kHeld : kNotHeld;
    while (holding == kHeld && !release) std::this_thread::sleep_for(milliseconds(10));
    if (holding == kHeld) CloseClipboard();
    DestroyWindow(owner);
  });
  while (holding == kWaiting) std::this_thread::sleep_for(milliseconds(10));
  if (holding != kHeld) {
    // The skip below returns from the test, and a std::thread destroyed before it is joined ends
    // the whole program.
    holder.join();
    GTEST_SKIP() << "the clipboard cannot be held open here";
  }
  {
    TBoxAnswerer answerer(ProgramTitle(), IDOK);
    PostMessageW(viewer->Log().Handle(), WM_COPY, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return answerer.Done(); }));
    // The clipboard is let go only after the box was answered, so the copy cannot succeed in
    // between.
    release = true;
    holder.join();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].Text.rfind(L"Cannot open the clipboard: ", 0), 0u) << answerer.Seen()[0].Text;
  }
  EXPECT_TRUE(viewer->IsOpen());
  // After the failure the pane still has to take a key and paint its one line.
  SendMessageW(viewer->Log().Handle(), WM_KEYDOWN, VK_DOWN, 0);
  UpdateWindow(viewer->Log().Handle());
  EXPECT_EQ(viewer->Log().PaintedLines(), 1u);
}

TEST_F(ViewerWindow, SearchFindsNextAndPreviousWrapsAndSaysWhenNothingIsFound) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 100 == 50 ? "INVOICE Za\xBF\xF3\xB3\xE6 " + std::to_string(i) + "\r\n" : "line\r\n";
  Write("06000.mon", text);
  auto viewer = Open("*.mon");
  ClickRow(*viewer, 0);
  const TTextDocument& document = *viewer->Logic().Document();
  const auto find = [&](HWND button) {
    SendMessageW(viewer->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    // The match is known by its byte offset and is turned into a line here. SIZE_MAX, which no
    // line can have, stands for no match.
    return document.CurrentMatch() ? document.Lines().LineOf(document.CurrentMatch()->Offset) : SIZE_MAX;
  };

  // Typed with a small z while the file has a capital one. It is found as long as case is ignored,
  // and no longer once MatchCase is checked.
  SetWindowTextW(viewer->SearchText, L"za\u017C\u00F3\u0142\u0107");
  EXPECT_EQ(find(viewer->FindNext), 50u);
  EXPECT_LE(viewer->Log().TopLine(), 50u);
  // Together with the check above this puts the top line between 46 and 50, so the match shows
  // within the first five lines of the pane.
  EXPECT_GT(viewer->Log().TopLine() + 5, 50u);
  EXPECT_EQ(find(viewer->FindNext), 150u);
  EXPECT_EQ(find(viewer->FindNext), 250u);
  EXPECT_EQ(find(viewer->FindNext), 50u);
  EXPECT_EQ(TextOf(viewer->TextStatusBar), L"Continued from the top");
  EXPECT_EQ(find(viewer->FindPrevious), 250u);
  // BM_SETCHECK sends no click to the viewer, so the box has to be read when the next find starts.
  SendMessageW(viewer->MatchCase, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(find(viewer->FindNext), SIZE_MAX);
  EXPECT_EQ(TextOf(viewer->TextStatusBar), L"\"za\u017C\u00F3\u0142\u0107\" not found");
}

TEST_F(ViewerWindow, APrintoutsJobsAreListedAndAJobScrollsThePaneToItsMarkedBytes) {
  std::string first;
  for (int i = 0; i < 100; ++i) first += "first job, line " + std::to_string(i) + "\r\n";
  const std::string second = "second job\r\n";
  Write("06003.mon", first + second);
  // Builds one index line. The received count is end - start, the times differ only in the clock
  // time given, and the hash is one character repeated, so two jobs made with different characters
  // do not look like the same job sent twice.
  const auto jobLine = [](std::size_t start, std::size_t end, const std::string& time, char hash) {
    return std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(end - start) + "\t2026-12-15T" +
           time + ".250+01:00\t2026-12-15T" + time + ".900+01:00\t10.0.0.7:1025\tclosed\t" + std::string(32, hash) +
           "\r\n";
  };
  // The second job starts at the very byte where the first ends, so an error of one byte at the
  // border would show up as the wrong line.
  Write("06003.jobs", "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n" +
                          jobLine(0, first.size(), "10:42:03", 'a') +
                          jobLine(first.size(), first.size() + second.size(), "10:43:00", 'b'));
  Write("06004.mon", "no index\r\n");
  auto viewer = Open("*.mon");
  ClickRow(*viewer, 0);
  const auto cell = [&](int row, int column) {
    wchar_t text[256] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(viewer->Jobs, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return std::wstring(text);
  };
  ASSERT_TRUE(IsWindowVisible(viewer->Jobs));
  ASSERT_EQ(SendMessageW(viewer->Jobs, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(cell(1, 0), L"2026-12-15 10:43:00");
  // "second job" and its CR LF are 12 bytes.
  EXPECT_EQ(cell(1, 2), L"12");
  EXPECT_FALSE(IsWindowEnabled(viewer->SaveJob));

  LVITEMW selected{};
  selected.stateMask = selected.state = LVIS_SELECTED | LVIS_FOCUSED;
  // Unlike a list box, a list view tells its parent of a selection made by message too, so no
  // notification has to follow by hand.
  SendMessageW(viewer->Jobs, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
  const std::size_t line = 100;  // the second job's only line, on screen
  EXPECT_LE(viewer->Log().TopLine(), line);
  EXPECT_GT(viewer->Log().TopLine() + viewer->Log().VisibleLines(), line);
  const std::vector<TMark> marks = viewer->Logic().Document()->DisplayLine(line).Marks;
  EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](const TMark& mark) { return mark.Kind == TMarkKind::Job; }));
  // Rows count from 0 and the status text from 1, so row 1 is Job 2.
  EXPECT_EQ(TextOf(viewer->TextStatusBar).rfind(L"Job 2: ", 0), 0u);
  EXPECT_TRUE(IsWindowEnabled(viewer->SaveJob));

  // Refresh keeps the job; a printout without an index hides the list.
  SendMessageW(viewer->Handle(), WM_COMMAND, MAKEWPARAM(TTCPServerLogViewer::kRefreshId, BN_CLICKED),
               reinterpret_cast<LPARAM>(viewer->Refresh));
  EXPECT_EQ(SendMessageW(viewer->Jobs, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  // Another job's row: the old row loses its mark first, the new job stays.
  SendMessageW(viewer->Jobs, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
  EXPECT_EQ(viewer->Logic().SelectedJob(), 0);
  EXPECT_EQ(TextOf(viewer->TextStatusBar).rfind(L"Job 1: ", 0), 0u);
  LVITEMW unselected{};
  // A mask with LVIS_SELECTED and a state of 0 clears the selection and leaves the other state
  // bits alone.
  unselected.stateMask = LVIS_SELECTED;
  SendMessageW(viewer->Jobs, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&unselected));
  EXPECT_EQ(viewer->Logic().SelectedJob(), -1);
  EXPECT_FALSE(IsWindowEnabled(viewer->SaveJob));
  ClickRow(*viewer, 1);
  // 06004.mon has no .jobs file beside it.
  EXPECT_FALSE(IsWindowVisible(viewer->Jobs));
  EXPECT_FALSE(IsWindowEnabled(viewer->SaveJob));
}

// The search across printouts: opened by Ctrl+Shift+F, Return finds, Esc
// stops a running search and otherwise closes, and a chosen row is shown in
// the viewer at its match with its job selected.
TEST_F(ViewerWindow, FindInAllPrintoutsShowsItsRowsAndAChosenRowInTheViewer) {
  // "first" and its line break take bytes 0 to 7, which is the first job. The second job runs from
  // 7 to the end, and "invoice" starts at 7 + 8 = 15.
  const std::string text = "first\r\nsecond\r\ninvoice 2026/1187\r\n";
  Write("06000.mon", text);
  Write("06000.jobs", std::string(kJobIndexHeader) + "\r\n" +
                          FormatJobLine({0, 7, 7, "2026-12-15T08:00:00.000+01:00", "2026-12-15T08:00:01.000+01:00",
                                         "10.0.0.31:1025", "closed", std::string(32, 'a'), std::nullopt}) +
                          "\r\n" +
                          FormatJobLine({7, text.size(), text.size() - 7, "2026-12-15T09:00:00.000+01:00",
                                         "2026-12-15T09:00:01.000+01:00", "10.0.0.7:1025", "timeout",
                                         std::string(32, 'b'), std::nullopt}) +
                          "\r\n");
  Write("06001.mon", "nothing\r\n");
  auto viewer = Open("*.mon");
  // A key as the viewer's message loop meets it.
  const auto press = [&](HWND to, WPARAM key, bool controlShift = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_SHIFT] = controlShift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG message{};
    message.hwnd = to;
    message.message = WM_KEYDOWN;
    message.wParam = key;
    // The key goes straight to TakeMessage, not to a window, because the message loop offers it
    // there first. The result says whether it was taken as a shortcut.
    const bool taken = viewer->TakeMessage(message);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    return taken;
  };
  EXPECT_TRUE(press(viewer->SearchText, 'F', true));
  TPrintoutsSearchWindow* window = viewer->PrintoutsSearch();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  EXPECT_FALSE(IsWindowEnabled(window->Stop));

  // The search's first tick is still to come when Esc stops it.
  SetWindowTextW(window->Needle, L"INVOICE");
  EXPECT_TRUE(press(window->Needle, VK_RETURN));
  // Nothing has been pumped since Return, so the search cannot have finished yet.
  ASSERT_TRUE(window->Logic().Searching());
  EXPECT_TRUE(IsWindowEnabled(window->Stop));
  EXPECT_TRUE(press(window->Needle, VK_ESCAPE));
  EXPECT_FALSE(window->Logic().Searching());
  EXPECT_EQ(TextOf(window->Status).rfind(L"Stopped", 0), 0u);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));

  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(TPrintoutsSearchWindow::kFindId, BN_CLICKED),
               reinterpret_cast<LPARAM>(window->Find));
  // The search works in ticks that arrive as messages, so it advances only while the test pumps.
  ASSERT_TRUE(PumpUntil([&] { return TextOf(window->Status).rfind(L"Done", 0) == 0; }));
  EXPECT_FALSE(IsWindowEnabled(window->Stop));
  // The capital letters typed match the small ones in 06000.mon, and 06001.mon adds no row.
  ASSERT_EQ(SendMessageW(window->Results, LVM_GETITEMCOUNT, 0, 0), 1);
  const auto cell = [&](int column) {
    wchar_t shown[256] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = shown;
    item.cchTextMax = 256;
    SendMessageW(window->Results, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    return std::wstring(shown);
  };
  EXPECT_EQ(cell(0), L"06000.mon");
  // The match at byte 15 lies in the second job, so the row shows that job's start and, below, its
  // ending.
  EXPECT_EQ(cell(1), L"2026-12-15 09:00:00");
  EXPECT_EQ(cell(4), L"timeout");
  EXPECT_EQ(cell(7), L"invoice 2026/1187");

  NMITEMACTIVATE activated{};
  activated.hdr.hwndFrom = window->Results;
  activated.hdr.idFrom = TPrintoutsSearchWindow::kResultsId;
  // What a list view sends on a double click or Return, given by hand with the row in iItem.
  activated.hdr.code = LVN_ITEMACTIVATE;
  activated.iItem = 0;
  SendMessageW(window->Handle(), WM_NOTIFY, TPrintoutsSearchWindow::kResultsId, reinterpret_cast<LPARAM>(&activated));
  EXPECT_EQ(SendMessageW(viewer->Logs, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(viewer->Logic().SelectedJob(), 1);
  EXPECT_EQ(SendMessageW(viewer->Jobs, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  ASSERT_TRUE(viewer->Logic().Document()->CurrentMatch());
  EXPECT_EQ(viewer->Logic().Document()->CurrentMatch()->Offset, 15u);

  // Closed, it opens again as it was.
  EXPECT_TRUE(press(window->Results, VK_ESCAPE));
  EXPECT_FALSE(IsWindowVisible(window->Handle()));
  EXPECT_TRUE(viewer->IsOpen());
  EXPECT_TRUE(press(viewer->Logs, 'F', true));
  // The same window object with its row still in it: Esc only hid the window.
  EXPECT_EQ(viewer->PrintoutsSearch(), window);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  EXPECT_EQ(SendMessageW(window->Results, LVM_GETITEMCOUNT, 0, 0), 1);

  // The viewer's button does the same.
  EXPECT_TRUE(press(window->Results, VK_ESCAPE));
  ASSERT_TRUE(IsWindowEnabled(viewer->FindInAll));
  SendMessageW(viewer->Handle(), WM_COMMAND, MAKEWPARAM(TTCPServerLogViewer::kFindInAllId, BN_CLICKED),
               reinterpret_cast<LPARAM>(viewer->FindInAll));
  EXPECT_EQ(viewer->PrintoutsSearch(), window);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
}

// The operator's side of a modal viewer: waits on a thread of its own for
// the viewer window, notes where it opened and whether its owner was
// disabled meanwhile, then moves it and closes it.
class TModalOperator {
 public:
  // Needs a thread of its own because ShowLogViewer returns only when the viewer has closed.
  // Opened and OwnerDisabled are written there without a lock, so read them only after Join().
  explicit TModalOperator(HWND owner)
      : thread_([this, owner] {
          HWND window = nullptr;
          // A thousand tries 20 ms apart give about 20 seconds. After that the thread gives up,
          // Opened stays all zero and OwnerDisabled false.
          for (int tries = 0; !window && tries < 1000; ++tries) {
            window = FindWindowW(L"TTCPServerLogViewer", L"Logs Viewer");
            if (!window || !IsWindowVisible(window)) {
              // A window that exists but is not yet visible may not have its final place, so it
              // counts as not found.
              window = nullptr;
              std::this_thread::sleep_for(milliseconds(20));
            }
          }
          if (!window) return;
          GetWindowRect(window, &Opened);
          OwnerDisabled = owner && !IsWindowEnabled(owner);
          SetWindowPos(window, nullptr, 40, 30, 700, 450, SWP_NOZORDER | SWP_NOACTIVATE);
          PostMessageW(window, WM_CLOSE, 0, 0);
        }) {}
  ~TModalOperator() { Join(); }
  // May be called more than once: the tests join before reading the results, and the destructor
  // then finds nothing left to join.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  RECT Opened{};
  bool OwnerDisabled = false;

 private:
  // Declared last, so that the two fields above are initialised before the thread writes to them.
  std::thread thread_;
};

TEST_F(ViewerWindow, ModalOverItsOwnerPlacementIsStoredOnCloseAndRestoredAtTheNextOpening) {
  Write("06000.log", "a\r\n");
  RECT workArea{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  HWND owner = CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  TModalOperator operatorThread(owner);
  ShowLogViewer(owner, "*.log", Settings());
  operatorThread.Join();
  EXPECT_TRUE(operatorThread.OwnerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
  // At the first opening nothing is stored: centred on the screen.
  const RECT& opened = operatorThread.Opened;
  // The sum of two opposite edges is twice the middle, which avoids a division. A difference of 1
  // is half a pixel, as comes from centring an odd width in an even one.
  EXPECT_LE(std::abs((opened.left + opened.right) - (workArea.left + workArea.right)), 1);
  EXPECT_LE(std::abs((opened.top + opened.bottom) - (workArea.top + workArea.bottom)), 1);

  const auto viewer = Open("*.log");
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(viewer->Handle(), &placement);
  EXPECT_EQ(placement.rcNormalPosition.left, 40);
  EXPECT_EQ(placement.rcNormalPosition.top, 30);
  // The operator made the window 700 by 450 at 40, 30, so its right edge is at 740 and its bottom
  // at 480.
  EXPECT_EQ(placement.rcNormalPosition.right, 740);
  EXPECT_EQ(placement.rcNormalPosition.bottom, 480);
}

TEST_F(ViewerWindow, APlacementThatCannotBeWrittenIsReportedOnCloseAndAgainOnDestructionAndTheWindowCloses) {
  fs::create_directory(settings.File("OrvelServerServiceManager.INI"));  // a folder in the file's place
  const std::string expected = "Unable to write to " + settings.File("OrvelServerServiceManager.INI") + ".";
  // Two boxes are awaited: the placement is written when the window closes and once more when the
  // viewer is destroyed, and both attempts fail on the folder.
  TBoxAnswerer answerer(ProgramTitle(), IDOK, 2);
  TModalOperator operatorThread(nullptr);
  ShowLogViewer(nullptr, "*.log", Settings());
  operatorThread.Join();
  ASSERT_TRUE(PumpUntil([&] { return answerer.Done(); }));
  ASSERT_EQ(answerer.Seen().size(), 2u);
  for (const TBoxSeen& seen : answerer.Seen()) EXPECT_EQ(seen.Text, std::wstring(expected.begin(), expected.end()));
  EXPECT_EQ(FindWindowW(L"TTCPServerLogViewer", nullptr), nullptr);
}

// Answers every box with caption by OK, on a thread of its own, until it
// goes; notes what each said.
class TBoxCloser {
 public:
  // Unlike TBoxAnswerer this one has no number of boxes and no deadline. It goes on until
  // destroyed, which suits boxes that are not expected but would block the test if they came.
  explicit TBoxCloser(std::wstring caption)
      : thread_([this, caption = std::move(caption)] {
          while (!stop_) {
            if (HWND box = FindWindowW(L"#32770", caption.c_str())) {
              wchar_t text[1024] = L"";
              GetDlgItemTextW(box, 0xFFFF, text, 1024);
              {
                // Seen() may be called while the thread is still running, so both sides take the
                // lock. It is released before the box is answered.
                const std::lock_guard guard(lock_);
                seen_.push_back(text);
              }
              PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
              while (IsWindow(box) && !stop_) std::this_thread::sleep_for(milliseconds(20));
            }
            std::this_thread::sleep_for(milliseconds(20));
          }
        }) {}
  ~TBoxCloser() {
    // The thread looks at the flag between its 20 ms sleeps, so the join takes little time.
    stop_ = true;
    thread_.join();
  }
  std::vector<std::wstring> Seen() {
    const std::lock_guard guard(lock_);
    return seen_;
  }

 private:
  std::mutex lock_;
  std::vector<std::wstring> seen_;
  std::atomic<bool> stop_{false};
  // Declared last, since the thread uses the lock, the list and the flag from its start.
  std::thread thread_;
};

// The viewer with the program in a folder named with Polish letters and its
// settings in a user profile named so, as on a computer whose ANSI code page
// is 1250. Other code pages lack the letters: the tests are skipped there,
// unless ORVEL_POLISH_LOCALE says that the run was meant to have it
// (tests/lib/polish-locale.sh).
class ViewerInPolishFolders : public ViewerWindow {
 protected:
  void SetUp() override {
    ViewerWindow::SetUp();
    // The base class's skip returned only from its own SetUp; without this check the folders and
    // the helper thread would still be made.
    if (IsSkipped()) return;
    if (GetACP() != 1250) {
      // A run that was set up for the Polish locale must not pass by skipping, so there the wrong
      // code page is a failure.
      if (std::getenv("ORVEL_POLISH_LOCALE")) FAIL() << "the ANSI code page is " << GetACP() << ", not 1250";
      GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1250";
    }
    fs::create_directory(program);
    fs::create_directory(profile);
    errorBoxes = std::make_unique<TBoxCloser>(ProgramTitle());
  }
  // Any error box shown meanwhile was answered, so that it could not stop
  // the test.
  void TearDown() override {
    // TearDown also runs after a skip or a failed SetUp, and then there is no closer to ask.
    if (errorBoxes) {
      EXPECT_EQ(errorBoxes->Seen(), std::vector<std::wstring>{}) << "error boxes";
    }
  }

  TLogViewerSettings PolishSettings() const {
    // The folder goes to the viewer as narrow text, which can hold these letters only in a code
    // page that has them.
    return {platform::TextOfPath(program) + "\\",
            TFormPlacementStorage::SettingsFileName(platform::TextOfPath(profile), "OrvelServerServiceManager.exe"),
            [] { return system_clock::time_point(sys_days{2026y / 12 / 15} + hours(12)); }};
  }
  std::unique_ptr<TTCPServerLogViewer> OpenPolish(const std::string& mask) {
    auto viewer = std::make_unique<TTCPServerLogViewer>(nullptr, PolishSettings());
    viewer->Logic().Open(mask);
    viewer->RestorePlacement();
    viewer->Show();
    Pump();
    return viewer;
  }
  void WriteProgramFile(const std::wstring& name, const std::string& bytes) {
    std::ofstream(program / name, std::ios::binary) << bytes;
  }
  // The names in a folder, sorted.
  static std::vector<std::wstring> Names(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Made from the base class's dir, which is already constructed when the members of this class
  // are initialised. The folder itself is created in SetUp, once the code page is known to fit.
  const fs::path program = dir.Path() / L"\u0160koda \u0141\u00F3d\u017A";
  const fs::path profile = settings.Path() / L"\u0141ukasz";
  std::unique_ptr<TBoxCloser> errorBoxes;
};

TEST_F(ViewerInPolishFolders, ListsShowsFindsTheJobIndexAndArchivesInTheProgramFolder) {
  WriteProgramFile(L"06000.log", "first\r\n");
  WriteProgramFile(L"06001.log", "second\r\n");
  WriteProgramFile(L"06003.mon", "printout\r\n");
  WriteProgramFile(L"06003.jobs", "#orvel-jobs\t1\r\n0\t10\t10\t2026-12-15T10:42:03.250+01:00\t"
                                  "2026-12-15T10:42:03.900+01:00\t10.0.0.7:1025\tclosed\t" + std::string(32, 'a') + "\r\n");
  {
    // The inner block ends this viewer before the next one opens on the same settings.
    const auto viewer = OpenPolish("*.mon");
    EXPECT_EQ(Listed(*viewer), (std::vector<std::wstring>{L"06003.mon"}));
    ClickRow(*viewer, 0);
    EXPECT_EQ(Pane(*viewer), (std::vector<std::u16string>{u"printout"}));
    EXPECT_EQ(SendMessageW(viewer->Jobs, LVM_GETITEMCOUNT, 0, 0), 1);
  }
  const auto viewer = OpenPolish("*.log");
  EXPECT_EQ(Listed(*viewer), (std::vector<std::wstring>{L"06000.log", L"06001.log"}));
  {
    // Watches for the box shown when the archive folder cannot be created. None is expected, but
    // one would hold up the viewer's handler and with it the test.
    TBoxCloser folderErrors(L"Can not create DstDirectory");
    TBoxAnswerer answerer(L"Confirm", IDYES);
    Click(*viewer, viewer->MoveLogFilesToArchive);
    ASSERT_TRUE(PumpUntil([&] { return answerer.Done(); }));
    Pump();
    EXPECT_EQ(folderErrors.Seen(), std::vector<std::wstring>{});
  }
  EXPECT_TRUE(Listed(*viewer).empty());
  EXPECT_EQ(Pane(*viewer), std::vector<std::u16string>{}) << "no error line";
  // A folder name converted wrongly would leave a second folder here with garbled letters.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::wstring>{program.filename().wstring()}) << "no folder beside it";
  EXPECT_EQ(Names(program), (std::vector<std::wstring>{L"06003.jobs", L"06003.mon", L"Archive"}));
  // The month comes from the fixed clock in the settings.
  const std::vector<std::wstring> archived = Names(program / L"Archive" / L"2026-12");
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(archived[0].substr(0, 6), L"06000 ");
  EXPECT_EQ(archived[1].substr(0, 6), L"06001 ");
}

TEST_F(ViewerInPolishFolders, TheArchiveErrorShowsTheMonthFolderWithOneKindOfSeparator) {
  WriteProgramFile(L"06000.log", "kept\r\n");
  // A plain file already has the name Archive, so no folder can be made under it.
  WriteProgramFile(L"Archive", "a file where the folder would go");
  const auto viewer = OpenPolish("*.log");
  TBoxAnswerer confirm(L"Confirm", IDYES);
  // Two boxes with different captions follow each other, so each has its own answerer, and both
  // run before the button is pressed.
  TBoxAnswerer error(L"Can not create DstDirectory", IDOK);
  Click(*viewer, viewer->MoveLogFilesToArchive);
  ASSERT_TRUE(PumpUntil([&] { return confirm.Done() && error.Done(); }));
  ASSERT_EQ(error.Seen().size(), 1u);
  EXPECT_EQ(error.Seen()[0].Text, L"Can not create directory:\r\n" + (program / L"Archive" / L"2026-12").wstring());
  // With no folder to move to, the log stays where it was and stays listed.
  EXPECT_EQ(Listed(*viewer), (std::vector<std::wstring>{L"06000.log"}));
}

TEST_F(ViewerInPolishFolders, PlacementAndCodePageAreKeptInTheProfile) {
  WriteProgramFile(L"06000.mon", "Za\xBF\xF3\xB3\xE6\r\n");
  const auto chosenCodePage = [](const TTCPServerLogViewer& viewer) {
    const auto index = SendMessageW(viewer.CodePage, CB_GETCURSEL, 0, 0);
    // The code page number is kept as the item's data, so the check does not depend on the item's
    // position or caption.
    return static_cast<int>(SendMessageW(viewer.CodePage, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  };
  {
    const auto viewer = OpenPolish("*.mon");
    ClickRow(*viewer, 0);
    const auto count = SendMessageW(viewer->CodePage, CB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index)
      if (SendMessageW(viewer->CodePage, CB_GETITEMDATA, static_cast<WPARAM>(index), 0) == 852)
        SendMessageW(viewer->CodePage, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not notify the parent either, so the viewer is told of the choice here.
    SendMessageW(viewer->Handle(), WM_COMMAND, MAKEWPARAM(TTCPServerLogViewer::kCodePageId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(viewer->CodePage));
    // The viewer is not closed by message: it is destroyed at the end of this block, and that has
    // to store the placement.
    SetWindowPos(viewer->Handle(), nullptr, 40, 30, 700, 450, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const auto viewer = OpenPolish("*.mon");
  ClickRow(*viewer, 0);
  EXPECT_EQ(chosenCodePage(*viewer), 852);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(viewer->Handle(), &placement);
  EXPECT_EQ(placement.rcNormalPosition.left, 40);
  EXPECT_EQ(placement.rcNormalPosition.top, 30);
  EXPECT_EQ(Names(settings.Path()), std::vector<std::wstring>{profile.filename().wstring()}) << "no folder beside it";
  // Only the settings file itself may remain in the profile once it has been written.
  EXPECT_EQ(Names(profile), std::vector<std::wstring>{L"OrvelServerServiceManager.INI"}) << "no temporary file left";
}

}  // namespace
}  // namespace orvel::test
