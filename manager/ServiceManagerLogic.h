#pragma once
// Everything the manager window decides, without a GUI toolkit: the poll of
// the service state, the start and stop waits, the caption, the status bar's
// text and what the buttons do. The window shows what this class hands it and
// passes its clicks and timer ticks on. Used on the GUI thread only.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/OrvelNames.h"
#include "manager/ServiceStateDisplay.h"
#include "manager/WaitClock.h"
#include "platform/ServiceControl.h"

namespace orvel {

// The longest a start or stop waits for the service.
inline constexpr std::chrono::seconds kServiceWaitLimit{30};

// What the window shows on the logic's behalf.
class IServiceManagerView {
 public:
  virtual void ShowCaption(const std::string& caption) = 0;  // UTF-8
  virtual void ShowServiceState(const TServiceStateLook& look) = 0;
  // The status bar: why the last start or stop failed; empty otherwise.
  virtual void ShowStatusText(const std::string& text) = 0;  // UTF-8
  // Calls TServiceManagerLogic::WaitStep once, after delay, from the
  // window's event loop, so that the window goes on answering while a start
  // or stop is waited for. A step scheduled again replaces the one pending.
  virtual void ScheduleWaitStep(std::chrono::milliseconds delay) = 0;
  // Opens the viewer modally and returns when the operator has closed it.
  virtual void ShowLogViewer(const std::string& mask) = 0;

 protected:
  ~IServiceManagerView() = default;
};

class TServiceManagerLogic {
 public:
  // programDirectory ends with the path separator.
  TServiceManagerLogic(IServiceManagerView& view, platform::ServiceControl& services, TWaitClock& clock,
                       std::string programDirectory);
  ~TServiceManagerLogic();

  void FormCreate();
  void OnGetServiceState();
  void StartClick();
  void StopClick();
  void LogsClick();
  void PrintoutsClick();

  // The service's state 1 to 7, or -1 when none could be obtained.
  int QueryServiceState(const std::string& machineName, const std::string& serviceName);
  // Request a start or a stop and wait, in steps of the window's event loop,
  // while the service makes progress towards it: until the goal is reached, a
  // query fails, the check-point falls, the service settles in a state that
  // is neither the goal nor pending, or 30 seconds have passed. A start that
  // reached running reads the caption again; one that failed says why in the
  // status bar. A click while a wait goes on is ignored.
  void StartServiceAndWait(const std::string& machineName, const std::string& serviceName);
  void StopServiceAndWait(const std::string& machineName, const std::string& serviceName);
  // The next step of the wait under way; nothing when none is.
  void WaitStep();
  bool Waiting() const { return wait_ != nullptr; }
  // Reads the port range from the service's configuration file anew.
  void UpdateCaption();

  static std::string CaptionText(std::int32_t portMin, std::int32_t portMax);

 private:
  enum class Request { Start, Stop };
  struct TWait;
  void RequestAndWait(const std::string& machineName, const std::string& serviceName, Request request);
  void WaitUntil(std::unique_ptr<TWait> wait);
  void EndWait(const TWait& wait, bool timedOut);

  IServiceManagerView& view_;
  platform::ServiceControl& services_;
  TWaitClock& clock_;
  const std::string programDirectory_;
  std::unique_ptr<TWait> wait_;
};

}  // namespace orvel
