#pragma once
// The manager's main window: the service's state once a second, start and
// stop, the configured port range in the caption, and the viewer on the
// event logs or printouts. Lives on the thread that created it, which must
// run a message loop; what it shows is decided by TServiceManagerLogic.

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "manager/FormDescriptions.h"
#include "manager/ServiceManagerLogic.h"
#include "manager/win32/OrvelServerLogViewer.h"

namespace orvel {

class TTCPServerServiceManager final : private IServiceManagerView {
 public:
  // Opens the viewer for a mask and returns when it has been closed.
  using TViewerOpener = std::function<void(const std::string& mask)>;

  // The window's timers.
  static constexpr UINT_PTR kServiceStateTimer = 1;
  static constexpr UINT_PTR kWaitStepTimer = 2;
  // A control's command identifier: this plus its place in the description.
  static constexpr int kFirstCommand = 100;
  static constexpr int CommandOf(std::string_view name) {
    return kFirstCommand + static_cast<int>(ManagerControlIndex(name));
  }

  // Creates the window, hidden, with its caption read and its timer
  // running. Without an opener the real viewer opens with settings.
  TTCPServerServiceManager(platform::ServiceControl& services, TWaitClock& clock, TLogViewerSettings settings,
                           TViewerOpener viewerOpener = nullptr);
  ~TTCPServerServiceManager();
  TTCPServerServiceManager(const TTCPServerServiceManager&) = delete;
  TTCPServerServiceManager& operator=(const TTCPServerServiceManager&) = delete;

  // Null once the operator has closed the window.
  HWND Handle() const { return window_; }
  TServiceManagerLogic& Logic() { return logic_; }
  // Any control of the description by its name; null for Bevel1, the
  // lowered box around the controls, which the window paints itself.
  HWND Control(std::string_view name) const { return controls_[ManagerControlIndex(name)]; }

  // The controls the design names, made from the form's description.
  HWND Image1 = nullptr;
  HWND StatusPanel = nullptr;
  HWND Start = nullptr;
  HWND Stop = nullptr;
  HWND Logs = nullptr;
  HWND StatusBar1 = nullptr;
  HWND Printouts = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK StatusPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void PaintBevel();
  void PaintStatusPanel();
  HWND CreateControl(const TManagerControl& control, int command);
  void Command(int command);

  void OnGetServiceState();
  void FormCreate();
  void WaitStep();

  void ShowCaption(const std::string& caption) override;
  void ShowServiceState(const TServiceStateLook& look) override;
  void ShowStatusText(const std::string& text) override;
  void ScheduleWaitStep(std::chrono::milliseconds delay) override;
  void ShowLogViewer(const std::string& mask) override;

  TLogViewerSettings settings_;
  TViewerOpener viewerOpener_;
  TServiceManagerLogic logic_;
  HWND window_ = nullptr;
  std::array<HWND, kManagerForm.Controls.size()> controls_{};
  // The form's font and the one each control describes, deleted with the window.
  HFONT font_ = nullptr;
  std::array<HFONT, kManagerForm.Controls.size()> controlFonts_{};
  HICON icon_ = nullptr;
  COLORREF panelTextColour_ = RGB(0, 0, 0);
};

// Delivers the thread's messages, with the keyboard moving between the main
// window's buttons, until the operator closes that window; returns the exit
// code.
int RunMessageLoop(HWND mainWindow);

}  // namespace orvel
