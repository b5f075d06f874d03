// The manager program: one main window until the operator closes it.

#include <windows.h>

#include "manager/FormPlacement.h"
#include "manager/WaitClock.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/OrvelServerServiceManagerForm.h"
#include "platform/ProgramFile.h"
#include "platform/ServiceControl.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show) {
  try {
    const std::string programDirectory = orvel::platform::DirectoryOf(orvel::platform::ProgramFileName());
    const auto services = orvel::platform::CreateSystemServiceControl();
    orvel::TSystemWaitClock clock;
    orvel::TTCPServerServiceManager TCPServerServiceManager(*services, clock,
                                                            {programDirectory, orvel::DefaultPlacementFile()});
    ShowWindow(TCPServerServiceManager.Handle(), show);
    return orvel::RunMessageLoop(TCPServerServiceManager.Handle());
  } catch (const std::exception& failure) {
    orvel::ShowErrorBox(failure.what());
    return 1;
  }
}
