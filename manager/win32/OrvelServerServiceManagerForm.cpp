#include "manager/win32/OrvelServerServiceManagerForm.h"

#include <commctrl.h>

#include "manager/win32/ErrorBox.h"
#include "manager/win32/WideText.h"

namespace orvel {
namespace {

constexpr wchar_t kWindowClass[] = L"TTCPServerServiceManager";
constexpr wchar_t kPanelClass[] = L"TPanel";
// The icon's identifier in OrvelServerServiceManager.rc; the first icon of
// the program is also its main icon.
constexpr int kProgramIcon = 1;

// Laid out in pixels for 120 dots per inch and never scaled.
constexpr int kClientWidth = 448;
constexpr int kClientHeight = 127;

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
HFONT PixelFont(const wchar_t* face, int height, int weight, BYTE charset) {
  return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

HWND Child(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style, RECT place, int id = 0) {
  HWND child = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                               place.right, place.bottom, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (child == nullptr) throw std::runtime_error("The manager's window cannot be created");
  return child;
}

HWND Button(HWND parent, const wchar_t* caption, int left, int id) {
  return Child(parent, L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, {left, 72, 100, 25}, id);
}

}  // namespace

TTCPServerServiceManager::TTCPServerServiceManager(platform::ServiceControl& services, TWaitClock& clock,
                                                   TLogViewerSettings settings, TViewerOpener viewerOpener)
    : settings_(std::move(settings)),
      viewerOpener_(std::move(viewerOpener)),
      logic_(*this, services, clock, settings_.ProgramDirectory) {
  RegisterClasses(WindowProc, StatusPanelProc);
  // The border of a dialog, so the window cannot be resized, and no
  // minimize or maximize box.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
  const DWORD extendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
  window_ = CreateWindowExW(extendedStyle, kWindowClass, L"", style, 227, 120, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, Instance(), this);
  if (window_ == nullptr) throw std::runtime_error("The manager's window cannot be created");
  if (!viewerOpener_) {
    viewerOpener_ = [this](const std::string& mask) { orvel::ShowLogViewer(window_, mask, settings_); };
  }
  CreateControls();
  SetTimer(window_, kServiceStateTimer, 1000, nullptr);
  FormCreate();
}

TTCPServerServiceManager::~TTCPServerServiceManager() {
  if (window_ != nullptr) DestroyWindow(window_);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(panelFont_)})
    if (object != nullptr) DeleteObject(object);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

void TTCPServerServiceManager::CreateControls() {
  font_ = PixelFont(L"MS Sans Serif", 13, FW_NORMAL, DEFAULT_CHARSET);
  panelFont_ = PixelFont(L"Verdana", 17, FW_BOLD, EASTEUROPE_CHARSET);
  icon_ = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, 32, 32, 0));

  Image1 = Child(window_, L"STATIC", L"", SS_ICON | SS_REALSIZEIMAGE, {8, 12, 32, 32});
  SendMessageW(Image1, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
  StatusPanel = Child(window_, kPanelClass, L"", 0, {48, 12, 389, 45});
  Start = Button(window_, L"Start service", 12, StartCommand);
  Stop = Button(window_, L"Stop service", 120, StopCommand);
  Logs = Button(window_, L"Logs...", 228, LogsCommand);
  StatusBar1 = Child(window_, STATUSCLASSNAMEW, L"", CCS_NOPARENTALIGN | CCS_NORESIZE, {0, 108, 448, 19});
  Printouts = Button(window_, L"Printouts...", 336, PrintoutsCommand);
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
  return form->HandleMessage(message, wParam, lParam);
}

LRESULT TTCPServerServiceManager::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintBevel();
      return 0;
    case WM_TIMER:
      if (wParam == kServiceStateTimer) OnGetServiceState();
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
}

// Bevel1: a lowered box over the client area above the status bar.
void TTCPServerServiceManager::PaintBevel() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT bevel{0, 0, 448, 108};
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
