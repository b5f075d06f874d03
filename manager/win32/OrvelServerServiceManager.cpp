// The manager program: one main window until the operator closes it.

#include <windows.h>
#include <shlobj.h>

#include "manager/FormPlacement.h"
#include "manager/WaitClock.h"
#include "manager/win32/ErrorBox.h"
#include "manager/win32/OrvelServerServiceManagerForm.h"
#include "manager/win32/WideText.h"
#include "platform/ProgramFile.h"
#include "platform/ServiceControl.h"

namespace {

// The viewer's placement is kept in the user's profile (the roaming
// application data folder).
std::string PlacementFile() {
  PWSTR folder = nullptr;
  std::string directory;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK)
    directory = orvel::AnsiTextOf(folder);
  CoTaskMemFree(folder);
  if (directory.empty()) throw std::runtime_error("The user's application data folder is not known");
  return orvel::TFormPlacementStorage::SettingsFileName(directory, orvel::platform::ProgramFileName());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show) {
  try {
    const std::string programDirectory = orvel::platform::DirectoryOf(orvel::platform::ProgramFileName());
    const auto services = orvel::platform::CreateSystemServiceControl();
    orvel::TSystemWaitClock clock;
    orvel::TTCPServerServiceManager TCPServerServiceManager(*services, clock, {programDirectory, PlacementFile()});
    ShowWindow(TCPServerServiceManager.Handle(), show);
    return orvel::RunMessageLoop(TCPServerServiceManager.Handle());
  } catch (const std::exception& failure) {
    orvel::ShowErrorBox(failure.what());
    return 1;
  }
}
