#include "manager/win32/OrvelServerServiceManagerForm.h"

#include <commctrl.h>

#include "manager/FormDescriptions.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/ProgramIcon.h"
#include "manager/win32/WideText.h"

namespace orvel {
namespace {

constexpr wchar_t kWindowClass[] = L"TTCPServerServiceManager";
constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr TManagerFormDescription kForm = kManagerForm;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterClasses(WNDPROC windowProc, WNDPROC panelProc) {
  static const bool registered = [&] {
    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = windowProc;
    window.hInstance = Instance();
    window.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(kProgramIcon));
    window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window.lpszClassName = kWindowClass;
    WNDCLASSEXW panel = window;
    panel.lpfnWndProc = panelProc;
    panel.hIcon = nullptr;
    panel.lpszClassName = kPanelClass;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    return RegisterClassExW(&window) != 0 && RegisterClassExW(&panel) != 0 && InitCommonControlsEx(&controls);
  }();
  if (!registered) throw std::runtime_error("The manager's window classes cannot be registered");
}

// A font by its character height in pixels, drawn without smoothing so that
// its pixels show the text colour itself.
HFONT PixelFont(const TFontDescription& font) {
  return CreateFontW(-font.PixelHeight, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     font.Charset == TCharset::EastEurope ? EASTEUROPE_CHARSET : DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS,
                     DisplayTextOf(font.Family).c_str());
}

HWND Child(HWND parent, const wchar_t* windowClass, const TControlDescription& control, DWORD style, int id = 0) {
  const TPixelBox& place = control.Place;
  HWND child = CreateWindowExW(0, windowClass, DisplayTextOf(control.Caption).c_str(), WS_CHILD | WS_VISIBLE | style,
                               place.Left, place.Top, place.Width, place.Height, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (child == nullptr) throw std::runtime_error("The manager's window cannot be created");
  return child;
}

HWND Button(HWND parent, const TControlDescription& button, int id) {
  return Child(parent, L"BUTTON", button, WS_TABSTOP | BS_PUSHBUTTON, id);
}

}  // namespace

TTCPServerServiceManager::TTCPServerServiceManager(platform::ServiceControl& services, TWaitClock& clock,
                                                   TLogViewerSettings settings, TViewerOpener viewerOpener)
    : settings_(std::move(settings)),
      viewerOpener_(std::move(viewerOpener)),
      logic_(*this, services, clock, settings_.ProgramDirectory) {
  RegisterClasses(WindowProc, StatusPanelProc);
  // The border of a dialog has no minimize or maximize box.
  static_assert(kForm.Border == TBorder::Dialog);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
  const DWORD extendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame{0, 0, kForm.ClientWidth, kForm.ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
  window_ = CreateWindowExW(extendedStyle, kWindowClass, L"", style, kForm.Left, kForm.Top, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, Instance(), this);
  if (window_ == nullptr) throw std::runtime_error("The manager's window cannot be created");
  if (!viewerOpener_) {
    viewerOpener_ = [this](const std::string& mask) { orvel::ShowLogViewer(window_, mask, settings_); };
  }
  CreateControls();
  SetTimer(window_, kServiceStateTimer, kForm.ServiceStateTimerMs, nullptr);
  FormCreate();
}

TTCPServerServiceManager::~TTCPServerServiceManager() {
  if (window_ != nullptr) DestroyWindow(window_);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(panelFont_)})
    if (object != nullptr) DeleteObject(object);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

void TTCPServerServiceManager::CreateControls() {
  font_ = PixelFont(kForm.Font);
  panelFont_ = PixelFont(kForm.StatusPanelFont);
  const TPixelBox& image = kForm.Image1.Place;
  icon_ = static_cast<HICON>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, image.Width, image.Height, 0));

  Image1 = Child(window_, L"STATIC", kForm.Image1, SS_ICON | SS_REALSIZEIMAGE);
  SendMessageW(Image1, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
  StatusPanel = Child(window_, kPanelClass, kForm.StatusPanel, 0);
  Start = Button(window_, kForm.Start, StartCommand);
  Stop = Button(window_, kForm.Stop, StopCommand);
  Logs = Button(window_, kForm.Logs, LogsCommand);
  StatusBar1 = Child(window_, STATUSCLASSNAMEW, kForm.StatusBar1, CCS_NOPARENTALIGN | CCS_NORESIZE);
  Printouts = Button(window_, kForm.Printouts, PrintoutsCommand);
  for (HWND control : {Start, Stop, Logs, StatusBar1, Printouts})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

LRESULT CALLBACK TTCPServerServiceManager::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TTCPServerServiceManager*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TTCPServerServiceManager*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return RunEventHandler([&] { return form->HandleMessage(message, wParam, lParam); });
}

LRESULT TTCPServerServiceManager::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintBevel();
      return 0;
    case WM_TIMER:
      if (wParam == kServiceStateTimer) OnGetServiceState();
      if (wParam == kWaitStepTimer) WaitStep();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) Command(LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      // Closed by the operator: the program ends with its main window.
      DestroyWindow(window_);
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      HWND window = window_;
      window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void TTCPServerServiceManager::Command(int command) {
  switch (command) {
    case StartCommand:
      StartClick();
      break;
    case StopCommand:
      StopClick();
      break;
    case LogsCommand:
      LogsClick();
      break;
    case PrintoutsCommand:
      PrintoutsClick();
      break;
    default:
      break;
  }
}

// The panel: a raised edge on the button face and its text centred, in the
// colour of the last state shown.
LRESULT CALLBACK TTCPServerServiceManager::StatusPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TTCPServerServiceManager*>(GetWindowLongPtrW(GetParent(panel), GWLP_USERDATA));
  return RunEventHandler([&]() -> LRESULT {
    switch (message) {
      case WM_PAINT:
        if (form != nullptr) form->PaintStatusPanel();
        return 0;
      case WM_SETTEXT: {
        const LRESULT result = DefWindowProcW(panel, message, wParam, lParam);
        InvalidateRect(panel, nullptr, TRUE);
        return result;
      }
      default:
        return DefWindowProcW(panel, message, wParam, lParam);
    }
  });
}

// Bevel1: a lowered box over the client area above the status bar.
void TTCPServerServiceManager::PaintBevel() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  const TPixelBox& place = kForm.Bevel1.Place;
  RECT bevel{place.Left, place.Top, place.Left + place.Width, place.Top + place.Height};
  DrawEdge(dc, &bevel, BDR_SUNKENOUTER, BF_RECT);
  EndPaint(window_, &paint);
}

void TTCPServerServiceManager::PaintStatusPanel() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(StatusPanel, &paint);
  RECT area;
  GetClientRect(StatusPanel, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
  wchar_t text[64];
  GetWindowTextW(StatusPanel, text, static_cast<int>(std::size(text)));
  HGDIOBJ oldFont = SelectObject(dc, panelFont_);
  SetTextColor(dc, panelTextColour_);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(StatusPanel, &paint);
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

// The step's timer fires once: the logic schedules the next step itself.
void TTCPServerServiceManager::WaitStep() {
  KillTimer(window_, kWaitStepTimer);
  RunEventHandler([this] { logic_.WaitStep(); });
}

void TTCPServerServiceManager::ShowCaption(const std::string& caption) {
  SetWindowTextW(window_, DisplayTextOf(caption).c_str());
}

void TTCPServerServiceManager::ShowServiceState(const TServiceStateLook& look) {
  panelTextColour_ = RGB(look.TextColour.Red, look.TextColour.Green, look.TextColour.Blue);
  SetWindowTextW(StatusPanel, DisplayTextOf(look.Text).c_str());
  InvalidateRect(StatusPanel, nullptr, TRUE);
  EnableWindow(Start, look.StartEnabled);
  EnableWindow(Stop, look.StopEnabled);
}

void TTCPServerServiceManager::ShowStatusText(const std::string& text) {
  SendMessageW(StatusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(DisplayTextOf(text).c_str()));
}

void TTCPServerServiceManager::ScheduleWaitStep(std::chrono::milliseconds delay) {
  SetTimer(window_, kWaitStepTimer, static_cast<UINT>(delay.count()), nullptr);
}

void TTCPServerServiceManager::ShowLogViewer(const std::string& mask) { viewerOpener_(mask); }

int RunMessageLoop(HWND mainWindow) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsWindow(mainWindow) && IsDialogMessageW(mainWindow, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace orvel
