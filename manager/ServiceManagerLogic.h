#pragma once
// Everything the manager window decides, without a GUI toolkit: the poll of
// the service state, the start and stop waits, the caption and what the
// buttons do. The window shows what this class hands it and passes its
// clicks and timer ticks on. Used on the GUI thread only.

#include <chrono>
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

  void FormCreate();
  void OnGetServiceState();
  void StartClick();
  void StopClick();
  void LogsClick();
  void PrintoutsClick();

  // The service's state 1 to 7, or -1 when none could be obtained.
  int QueryServiceState(const std::string& machineName, const std::string& serviceName);
  // True when the last status obtained shows the service running.
  bool StartServiceAndWait(const std::string& machineName, const std::string& serviceName);
  // True when the last status obtained shows the service stopped.
  bool StopServiceAndWait(const std::string& machineName, const std::string& serviceName);
  // Reads the port range from the service's configuration file anew.
  void UpdateCaption();

  static std::string CaptionText(std::int32_t portMin, std::int32_t portMax);

 private:
  enum class Request { Start, Stop };
  bool RequestAndWait(const std::string& machineName, const std::string& serviceName, Request request);
  int WaitForState(platform::ServiceHandle& service, platform::TServiceStatus status, int goal,
                   std::optional<platform::TServiceState> notTakenUp);

  IServiceManagerView& view_;
  platform::ServiceControl& services_;
  TWaitClock& clock_;
  const std::string programDirectory_;
};

}  // namespace orvel
