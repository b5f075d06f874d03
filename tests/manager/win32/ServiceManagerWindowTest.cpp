// The manager's Win32 window driven through window messages on the session's
// display: the scripted service manager and a clock that only moves when
// the waits sleep, and the real service under Wine's Service Control
// Manager (service-control-under-wine.sh registers it).

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/OrvelNames.h"
#include "manager/win32/OrvelServerServiceManagerForm.h"
#include "manager/win32/WideText.h"
#include "platform/ServiceControl.h"
#include "tests/manager/ScriptedServiceControl.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace platform;

std::wstring TextOf(HWND window) {
  wchar_t text[256];
  const int length = GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return {text, static_cast<std::size_t>(length)};
}

// Delivers the thread's messages until done holds or timeout passes.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// The colours the panel's text is painted in: every colour inside its edge
// other than the button face.
std::set<COLORREF> InkOf(HWND panel) {
  UpdateWindow(panel);
  RECT area;
  GetClientRect(panel, &area);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::set<COLORREF> ink;
  HDC dc = GetDC(panel);
  for (int y = 3; y < area.bottom - 3; ++y)
    for (int x = 3; x < area.right - 3; ++x)
      if (const COLORREF pixel = GetPixel(dc, x, y); pixel != face) ink.insert(pixel);
  ReleaseDC(panel, dc);
  return ink;
}

// Finds the message box with caption that a click opens, hands its text to
// read and closes it with OK. The click goes through the queue: the box's
// modal loop runs inside the test's own pump.
class TBoxCloser {
 public:
  TBoxCloser(std::wstring caption) : caption_(std::move(caption)), thread_([this] { Run(); }) {}
  ~TBoxCloser() { thread_.join(); }
  std::atomic<bool> Done = false;
  std::wstring Text;

 private:
  void Run() {
    for (int i = 0; i < 500 && !Done; ++i) {
      if (HWND box = FindWindowW(L"#32770", caption_.c_str()); box != nullptr) {
        wchar_t text[256] = {};
        GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));  // the box's message
        Text = text;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Done = true;
  }
  std::wstring caption_;
  std::thread thread_;
};

class ManagerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no display for the windows";
  }

  std::unique_ptr<TTCPServerServiceManager> Create() {
    auto window = std::make_unique<TTCPServerServiceManager>(
        services, clock, TLogViewerSettings{dir.Path().string() + "\\", dir.File("placement.INI")},
        [this](const std::string& mask) { viewerOpener(mask); });
    ShowWindow(window->Handle(), SW_SHOWNOACTIVATE);
    return window;
  }
  void Tick(TTCPServerServiceManager& window) {
    SendMessageW(window.Handle(), WM_TIMER, TTCPServerServiceManager::kServiceStateTimer, 0);
  }
  // As the button would, also when it is disabled.
  void Command(TTCPServerServiceManager& window, int command) {
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
  }
  void WriteIni(const std::string& text) { WriteAll(dir.File("OrvelServerService.ini"), text); }

  TempDir dir;
  TScriptedServiceControl services;
  TFakeWaitClock clock;
  std::vector<std::string> viewerMasks;
  std::function<void(const std::string&)> viewerOpener = [this](const std::string& mask) {
    viewerMasks.push_back(mask);
  };
};

struct StateRow {
  std::optional<TServiceStatus> status;
  const wchar_t* text;
  COLORREF colour;
  bool start;
  bool stop;
};

// Each state's look is decided and tested without a toolkit; here each kind
// of look is painted in the panel and reaches the buttons.
TEST_F(ManagerWindow, AServiceStateIsPaintedInThePanelsTextColourAndReachesTheButtons) {
  const StateRow rows[] = {
      {Status(kServiceStopped), L"STOPPED", RGB(255, 0, 0), true, false},
      {Status(kServiceStartPending), L"START PENDING", RGB(128, 128, 128), false, false},
      {Status(kServiceRunning), L"RUNNING", RGB(0, 128, 0), false, true},
      {Status(kServicePaused), L"PAUSED", RGB(255, 255, 0), false, false},
      {std::nullopt, L"SERVICE NOT FOUND", RGB(0, 0, 0), false, false},
  };
  auto window = Create();
  for (const StateRow& row : rows) {
    SCOPED_TRACE(AnsiTextOf(row.text));
    services.SetState(row.status);
    Tick(*window);
    EXPECT_EQ(TextOf(window->StatusPanel), row.text);
    EXPECT_EQ(InkOf(window->StatusPanel), std::set<COLORREF>{row.colour});
    EXPECT_EQ(IsWindowEnabled(window->Start) != FALSE, row.start);
    EXPECT_EQ(IsWindowEnabled(window->Stop) != FALSE, row.stop);
    EXPECT_TRUE(IsWindowEnabled(window->Logs));
    EXPECT_TRUE(IsWindowEnabled(window->Printouts));
  }
}

TEST_F(ManagerWindow, LogsAndPrintoutsOpenTheViewerAlsoWhenTheServiceIsNotFound) {
  auto window = Create();
  services.Installed = false;
  Tick(*window);
  SendMessageW(window->Logs, BM_CLICK, 0, 0);
  SendMessageW(window->Printouts, BM_CLICK, 0, 0);
  EXPECT_EQ(viewerMasks, (std::vector<std::string>{"*.log", "*.mon"}));
}

TEST_F(ManagerWindow, UntilTheFirstTickThePanelIsEmptyAndBothButtonsAreEnabled) {
  services.SetState(Status(kServiceRunning));
  auto window = Create();
  EXPECT_EQ(TextOf(window->StatusPanel), L"");
  EXPECT_TRUE(InkOf(window->StatusPanel).empty());
  EXPECT_TRUE(IsWindowEnabled(window->Start));
  EXPECT_TRUE(IsWindowEnabled(window->Stop));
  EXPECT_EQ(services.QueryCount, 0);

  // A stop clicked in that second while the service is stopped ends at once.
  services.SetState(Status(kServiceStopped));
  services.StopAccepted = false;
  services.StopHandsBack = Status(kServiceStopped);
  SendMessageW(window->Stop, BM_CLICK, 0, 0);
  EXPECT_EQ(services.StopRequests, 1);
  EXPECT_FALSE(window->Logic().Waiting());

  // The window's own timer ticks a second after its creation.
  services.SetState(Status(kServiceRunning));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(window->StatusPanel) == L"RUNNING"; }, std::chrono::seconds(3)));
  EXPECT_FALSE(IsWindowEnabled(window->Start));
  EXPECT_TRUE(IsWindowEnabled(window->Stop));
}

TEST_F(ManagerWindow, IsAFixedDialogWindowWithItsControlsInPlace) {
  auto window = Create();
  RECT client;
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, kManagerForm.ClientWidth);
  EXPECT_EQ(client.bottom, kManagerForm.ClientHeight);
  const LONG_PTR style = GetWindowLongPtrW(window->Handle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_NE(style & WS_SYSMENU, 0);
  EXPECT_NE(GetWindowLongPtrW(window->Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);

  const auto placeOf = [&](HWND control) {
    RECT place;
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&place), 2);
    return std::array<LONG, 4>{place.left, place.top, place.right - place.left, place.bottom - place.top};
  };
  for (const TManagerControl& control : kManagerForm.Controls) {
    SCOPED_TRACE(control.Name);
    HWND made = window->Control(control.Name);
    // The bevel is painted on the window itself.
    if (control.Kind == TControlKind::Bevel) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    const TPixelBox& box = control.Place;
    EXPECT_EQ(placeOf(made), (std::array<LONG, 4>{box.Left, box.Top, box.Width, box.Height}));
    if (control.Kind == TControlKind::Button) {
      EXPECT_EQ(TextOf(made), DisplayTextOf(control.Caption));
    }
  }
  EXPECT_NE(SendMessageW(window->Image1, STM_GETICON, 0, 0), 0);
  EXPECT_NE(GetClassLongPtrW(window->Handle(), GCLP_HICON), 0);
  // The tab order runs along the buttons.
  EXPECT_EQ(GetNextDlgTabItem(window->Handle(), window->Start, FALSE), window->Stop);
  EXPECT_EQ(GetNextDlgTabItem(window->Handle(), window->Logs, FALSE), window->Printouts);
}

TEST_F(ManagerWindow, TheCaptionShowsThePortRangeAndAStartCommandReadsItAgain) {
  WriteIni("[Communication]\r\nPortMin=7000\r\n");
  auto window = Create();
  EXPECT_EQ(TextOf(window->Handle()), L"Orvel Server Service. Ports 7000 \u00F7 6500");

  WriteIni("[Communication]\r\nPortMin=7000\r\nPortMax=7100\r\n");
  services.Queries = {Status(kServiceStartPending, 1, 100), Status(kServiceRunning)};
  Command(*window, TTCPServerServiceManager::CommandOf("Start"));
  EXPECT_EQ(services.StartRequests, 1);
  // The wait runs as timer steps of the message loop: the command has returned at once.
  EXPECT_TRUE(window->Logic().Waiting());
  ASSERT_TRUE(PumpUntil([&] { return !window->Logic().Waiting(); }, std::chrono::seconds(5)));
  EXPECT_EQ(TextOf(window->Handle()), L"Orvel Server Service. Ports 7000 \u00F7 7100");

  services.Queries = {Status(kServiceStartPending, 1, 10), TServiceStatus{kServiceStopped, 0, 0, 98}};
  services.FailureText = "Cannot listen on port 6003";
  Command(*window, TTCPServerServiceManager::CommandOf("Start"));
  ASSERT_TRUE(PumpUntil([&] { return !window->Logic().Waiting(); }, std::chrono::seconds(5)));
  wchar_t status[256] = {};
  SendMessageW(window->StatusBar1, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
  EXPECT_STREQ(status, L"Start failed: the service is STOPPED, exit code 98: Cannot listen on port 6003");
}

TEST_F(ManagerWindow, ThePanelKeepsFollowingTheServiceUnderAModalViewer) {
  auto window = Create();
  SetTimer(window->Handle(), TTCPServerServiceManager::kServiceStateTimer, 20, nullptr);
  services.SetState(Status(kServiceRunning));
  std::wstring seenUnderViewer;
  viewerOpener = [&](const std::string&) {
    services.SetState(Status(kServicePaused));
    // The viewer's modal loop; a second thread watches the panel meanwhile.
    std::thread watcher([&] {
      for (int i = 0; i < 300 && seenUnderViewer != L"PAUSED"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seenUnderViewer = TextOf(window->StatusPanel);
      }
      PostMessageW(FindWindowW(L"#32770", L"Viewer"), WM_COMMAND, IDOK, 0);
    });
    MessageBoxW(window->Handle(), L"viewer", L"Viewer", MB_OK);
    watcher.join();
  };
  SendMessageW(window->Logs, BM_CLICK, 0, 0);
  EXPECT_EQ(seenUnderViewer, L"PAUSED");
}

TEST_F(ManagerWindow, AFailureOfAHandlerGoesToTheErrorBoxAndTheWindowGoesOn) {
  auto window = Create();
  viewerOpener = [](const std::string&) { throw std::runtime_error("Unable to write to C:\\x\\placement.INI"); };
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::filesystem::path programPath(program);

  TBoxCloser box(programPath.stem().wstring());
  PostMessageW(window->Logs, BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return box.Done.load(); }, std::chrono::seconds(10)));
  EXPECT_EQ(box.Text, L"Unable to write to C:\\x\\placement.INI.");
  services.SetState(Status(kServiceStopped));
  Tick(*window);
  EXPECT_EQ(TextOf(window->StatusPanel), L"STOPPED");
}

TEST(WideText, ShowsUtf8AsItIsAndOtherBytesInTheDefaultCodePage) {
  EXPECT_EQ(DisplayTextOf("b\xC5\x82\xC4\x85" "d"), L"b\u0142\u0105d");
  // 0xF7 is the division sign in the Windows code pages 1250 and 1252.
  EXPECT_EQ(DisplayTextOf("Ports 6000 \xF7 6500"), L"Ports 6000 \u00F7 6500");
  EXPECT_EQ(DisplayTextOf(""), L"");
}

// The real service, registered and stopped: started and stopped from the
// window as the operator does it.
TEST(ManagerWindowOverRealService, StartsAndStopsTheService) {
  const auto services = CreateSystemServiceControl();
  TSystemWaitClock clock;
  TempDir dir;
  TTCPServerServiceManager window(*services, clock, {dir.Path().string() + "\\", dir.File("placement.INI")},
                                  [](const std::string&) {});
  ShowWindow(window.Handle(), SW_SHOWNOACTIVATE);
  const auto showsAfterTick = [&](const wchar_t* text) {
    return PumpUntil(
        [&] {
          SendMessageW(window.Handle(), WM_TIMER, TTCPServerServiceManager::kServiceStateTimer, 0);
          return TextOf(window.StatusPanel) == text;
        },
        std::chrono::seconds(30));
  };
  ASSERT_TRUE(showsAfterTick(L"STOPPED"));
  ASSERT_TRUE(IsWindowEnabled(window.Start));
  SendMessageW(window.Start, BM_CLICK, 0, 0);
  ASSERT_TRUE(showsAfterTick(L"RUNNING"));
  EXPECT_EQ(InkOf(window.StatusPanel), std::set<COLORREF>{RGB(0, 128, 0)});
  EXPECT_FALSE(IsWindowEnabled(window.Start));
  ASSERT_TRUE(IsWindowEnabled(window.Stop));
  SendMessageW(window.Stop, BM_CLICK, 0, 0);
  ASSERT_TRUE(showsAfterTick(L"STOPPED"));
  EXPECT_TRUE(IsWindowEnabled(window.Start));
  EXPECT_FALSE(IsWindowEnabled(window.Stop));
}

}  // namespace
}  // namespace orvel::test
