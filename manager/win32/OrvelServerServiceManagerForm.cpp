/*
 * Builds the main window from the control table in kManagerForm and links it to logic_, which
 * answers through the view's overrides. The constructor registers the window classes, creates the
 * window and its controls, starts the state timer and runs FormCreate last, because the overrides
 * write to controls that must already exist. Messages pass from WindowProc through RunEventHandler
 * to HandleMessage, which hands timers and button clicks to the logic. controls_ and controlFonts_
 * share the indexes of kForm.Controls, so one table position leads to a control's window, font and
 * command identifier.
 */
#include "manager/win32/OrvelServerServiceManagerForm.h"

#include <commctrl.h>

#include <stdexcept>
#include <utility>

#include "manager/FormDescriptions.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/PixelFont.h"
#include "manager/win32/ProgramIcon.h"
#include "manager/win32/WideText.h"

namespace orvel {
namespace {

constexpr wchar_t kWindowClass[] = L"TTCPServerServiceManager";
constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr TManagerFormDescription kForm = kManagerForm;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The static makes registration happen once per process. Later calls only test the remembered
// result, so a first failure makes every later construction throw as well.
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
    // The panel's class starts as a copy, so it shares the instance, cursor and button-face
    // background; only the procedure, icon and name differ.
    WNDCLASSEXW panel = window;
    panel.lpfnWndProc = panelProc;
    panel.hIcon = nullptr;
    panel.lpszClassName = kPanelClass;
    // The status bar's class comes from the common controls library and must be registered before
    // CreateControls asks for it.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    return RegisterClassExW(&window) != 0 && RegisterClassExW(&panel) != 0 && InitCommonControlsEx(&controls);
  }();
  if (!registered) throw std::runtime_error("The manager's window classes cannot be registered");
}

// The window class and style of a kind; the state panel is painted by the
// form (see StatusPanelProc) to show the state's colour on the button face.
std::pair<const wchar_t*, DWORD> NativeOf(TControlKind kind) {
  switch (kind) {
    case TControlKind::Image:
      return {L"STATIC", SS_ICON | SS_REALSIZEIMAGE};
    case TControlKind::StatePanel:
      return {kPanelClass, 0};
    case TControlKind::Button:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON};
    case TControlKind::StatusBar:
      // These two styles keep the bar in its described box; otherwise it would move itself to the
      // parent's bottom edge at full width.
      return {STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE};
    case TControlKind::Bevel:
      // A bevel is painted, not created. CreateControls skips it, so the throw below is reached
      // only by a caller that did not.
      break;
  }
  throw std::logic_error("A control of a kind with no window");
}

}  // namespace

// logic_ reads settings_ and not the parameter, which has been moved from by then. This relies on
// settings_ being declared before logic_ in the class.
TTCPServerServiceManager::TTCPServerServiceManager(platform::ServiceControl& services, TWaitClock& clock,
                                                   TLogViewerSettings settings, TViewerOpener viewerOpener)
    : settings_(std::move(settings)),
      viewerOpener_(std::move(viewerOpener)),
      logic_(*this, services, clock, settings_.ProgramDirectory) {
  RegisterClasses(WindowProc, StatusPanelProc);
  const auto [style, extendedStyle] = StylesOf(kForm.Border);
  // The description gives the size of the inside. AdjustWindowRectEx grows the rectangle outwards,
  // so left and top become negative: a width of 400 with 8-pixel borders gives -8 to 408, hence
  // 416 from right minus left.
  RECT frame{0, 0, kForm.ClientWidth, kForm.ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
  // The last argument hands this object to WindowProc, which receives it with WM_NCCREATE while
  // this call is still running.
  window_ = CreateWindowExW(extendedStyle, kWindowClass, L"", style, kForm.Left, kForm.Top, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, Instance(), this);
  if (window_ == nullptr) throw std::runtime_error("The manager's window cannot be created");
  // The default opener captures this, which stays valid because the form cannot be copied. The
  // qualified name is needed because the member ShowLogViewer hides the free function.
  if (!viewerOpener_) {
    viewerOpener_ = [this](const std::string& mask) { orvel::ShowLogViewer(window_, mask, settings_); };
  }
  CreateControls();
  // The timer's messages arrive only when the thread fetches messages, so starting it here does
  // not call the logic by itself.
  SetTimer(window_, kServiceStateTimer, kForm.ServiceStateTimerMs, nullptr);
  FormCreate();
}

// The window goes first, while its controls may still use the fonts and the icon. If the operator
// has already closed it, WM_NCDESTROY has set window_ to null and only the GDI objects remain to
// be freed.
TTCPServerServiceManager::~TTCPServerServiceManager() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
  for (HFONT font : controlFonts_)
    if (font != nullptr) DeleteObject(font);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

// Made in the description's order, which is also the keyboard's tab order.
void TTCPServerServiceManager::CreateControls() {
  font_ = PixelFont(kForm.Font);
  for (std::size_t index = 0; index < kForm.Controls.size(); ++index) {
    const TManagerControl& control = kForm.Controls[index];
    // A skipped bevel keeps its index with a null handle, so identifiers follow the table: the
    // control at index 3 has command 103 whether or not a bevel stands before it.
    if (control.Kind == TControlKind::Bevel) continue;
    controls_[index] = CreateControl(control, kFirstCommand + static_cast<int>(index));
    if (control.Font != nullptr) controlFonts_[index] = PixelFont(*control.Font);
    HFONT font = control.Font != nullptr ? controlFonts_[index] : font_;
    // WM_SETFONT does not pass ownership, so the handles stay in font_ and controlFonts_ until the
    // destructor deletes them.
    SendMessageW(controls_[index], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  Image1 = Control("Image1");
  StatusPanel = Control("StatusPanel");
  Start = Control("Start");
  Stop = Control("Stop");
  Logs = Control("Logs");
  StatusBar1 = Control("StatusBar1");
  Printouts = Control("Printouts");
}

// For a child window the menu argument carries its identifier, which comes back in the low word of
// WM_COMMAND and leads Command to the table entry.
HWND TTCPServerServiceManager::CreateControl(const TManagerControl& control, int command) {
  const auto [windowClass, style] = NativeOf(control.Kind);
  const TPixelBox& place = control.Place;
  HWND made = CreateWindowExW(0, windowClass, DisplayTextOf(control.Caption).c_str(), WS_CHILD | WS_VISIBLE | style,
                              place.Left, place.Top, place.Width, place.Height, window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(command)), Instance(), nullptr);
  if (made == nullptr) throw std::runtime_error("The manager's window cannot be created");
  if (control.Kind == TControlKind::Image) {
    // The icon is loaded once, at the size of the first image control, and any later image shares
    // it. It is loaded without LR_SHARED, so the form has to destroy it.
    if (icon_ == nullptr)
      icon_ = static_cast<HICON>(
          LoadImageW(Instance(), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, place.Width, place.Height, 0));
    SendMessageW(made, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
  }
  return made;
}

LRESULT CALLBACK TTCPServerServiceManager::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TTCPServerServiceManager*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // window_ is set here because CreateWindowExW has not returned yet, while HandleMessage
    // already needs the handle for the creation messages that follow.
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TTCPServerServiceManager*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no form is
  // attached yet.
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // The handler wraps the whole dispatch so that an exception does not travel through the system
  // code that called this procedure.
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
      // The high word is the notification code. Keyboard handling in IsDialogMessageW can also
      // send IDOK or IDCANCEL with a zero high word; Command drops these because they lie below
      // kFirstCommand.
      if (HIWORD(wParam) == BN_CLICKED) Command(LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      // Closed by the operator: the program ends with its main window.
      DestroyWindow(window_);
      // DestroyWindow has already run WM_NCDESTROY, so window_ is null from here on.
      PostQuitMessage(0);
      return 0;
    // This is the window's last message. The handle is kept in a local for the default handling,
    // while the cleared member tells Handle and the destructor that the window is gone.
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
  // Command 103 gives index 3. A command below 100 wraps to a huge index, but the next line
  // rejects it before the table is read.
  const std::size_t index = static_cast<std::size_t>(command - kFirstCommand);
  if (command < kFirstCommand || index >= kForm.Controls.size()) return;
  // Click is a pointer to a method of the logic, null for controls that do nothing when clicked.
  if (auto click = kForm.Controls[index].Click) (logic_.*click)();
}

// The panel: a raised edge on the button face and its text centred, in the
// colour of the last state shown.
LRESULT CALLBACK TTCPServerServiceManager::StatusPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  // The panel stores no pointer of its own; it finds the form through its parent's user data.
  auto* form = reinterpret_cast<TTCPServerServiceManager*>(GetWindowLongPtrW(GetParent(panel), GWLP_USERDATA));
  return RunEventHandler([&]() -> LRESULT {
    switch (message) {
      case WM_PAINT:
        if (form != nullptr) form->PaintStatusPanel();
        return 0;
      case WM_SETTEXT: {
        // The default handling stores the text that PaintStatusPanel reads back, so it must run
        // before the repaint is requested.
        const LRESULT result = DefWindowProcW(panel, message, wParam, lParam);
        InvalidateRect(panel, nullptr, TRUE);
        return result;
      }
      default:
        return DefWindowProcW(panel, message, wParam, lParam);
    }
  });
}

// Bevel1: a lowered box drawn on the window behind the controls.
void TTCPServerServiceManager::PaintBevel() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  for (const TManagerControl& control : kForm.Controls) {
    if (control.Kind != TControlKind::Bevel) continue;
    const TPixelBox& place = control.Place;
    // A RECT's right and bottom lie just outside the box: left 8 and width 100 give right 108.
    RECT bevel{place.Left, place.Top, place.Left + place.Width, place.Top + place.Height};
    DrawEdge(dc, &bevel, BDR_SUNKENOUTER, BF_RECT);
  }
  EndPaint(window_, &paint);
}

void TTCPServerServiceManager::PaintStatusPanel() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(StatusPanel, &paint);
  RECT area;
  GetClientRect(StatusPanel, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
  // Text longer than 63 characters is cut, since the buffer also holds the terminator.
  wchar_t text[64];
  GetWindowTextW(StatusPanel, text, static_cast<int>(std::size(text)));
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(StatusPanel, WM_GETFONT, 0, 0)));
  SetTextColor(dc, panelTextColour_);
  SetBkMode(dc, TRANSPARENT);
  // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX draws an ampersand as it is
  // instead of underlining the next letter.
  DrawTextW(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(StatusPanel, &paint);
}

// Called from WindowProc, whose guard shows a failure.
void TTCPServerServiceManager::OnGetServiceState() { logic_.OnGetServiceState(); }

// Called from the constructor, outside any message.
void TTCPServerServiceManager::FormCreate() {
  RunEventHandler([this] { logic_.FormCreate(); });
}

// Called from WindowProc, whose guard shows a failure. The step's timer
// fires once: the logic schedules the next step itself.
void TTCPServerServiceManager::WaitStep() {
  // Win32 timers repeat, so this one is stopped first. Stopping it after the step would also
  // cancel a next step that the logic had just scheduled under the same identifier.
  KillTimer(window_, kWaitStepTimer);
  logic_.WaitStep();
}

void TTCPServerServiceManager::ShowCaption(const std::string& caption) {
  SetWindowTextW(window_, DisplayTextOf(caption).c_str());
}

void TTCPServerServiceManager::ShowServiceState(const TServiceStateLook& look) {
  // The colour is stored before the panel is invalidated, so the repaint already uses it.
  panelTextColour_ = RGB(look.TextColour.Red, look.TextColour.Green, look.TextColour.Blue);
  for (std::size_t index = 0; index < kForm.Controls.size(); ++index) {
    const TManagerControl& control = kForm.Controls[index];
    // EnabledWhen points to a member of the look; it is null for controls whose state does not
    // depend on the service.
    if (control.EnabledWhen != nullptr) EnableWindow(controls_[index], look.*control.EnabledWhen);
    if (control.Kind != TControlKind::StatePanel) continue;
    SetWindowTextW(controls_[index], DisplayTextOf(look.Text).c_str());
    InvalidateRect(controls_[index], nullptr, TRUE);
  }
}

void TTCPServerServiceManager::ShowStatusText(const std::string& text) {
  for (std::size_t index = 0; index < kForm.Controls.size(); ++index) {
    // SendMessageW returns only when the bar has handled the text, so the temporary wide string
    // lives long enough.
    if (kForm.Controls[index].Kind == TControlKind::StatusBar)
      SendMessageW(controls_[index], SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(DisplayTextOf(text).c_str()));
  }
}

void TTCPServerServiceManager::ScheduleWaitStep(std::chrono::milliseconds delay) {
  // Setting a timer that is already running replaces it, so at most one wait step is pending. The
  // system raises very short delays, including zero, to its own minimum.
  SetTimer(window_, kWaitStepTimer, static_cast<UINT>(delay.count()), nullptr);
}

void TTCPServerServiceManager::ShowLogViewer(const std::string& mask) { viewerOpener_(mask); }

int RunMessageLoop(HWND mainWindow) {
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A message taken by IsDialogMessageW has already been dispatched and must not be dispatched
    // again. The window may be gone while WM_QUIT is still on its way, hence the IsWindow test.
    if (IsWindow(mainWindow) && IsDialogMessageW(mainWindow, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace orvel
