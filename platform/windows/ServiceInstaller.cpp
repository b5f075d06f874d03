#include "platform/ServiceInstaller.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <iostream>

#include "platform/ProgramFile.h"
#include "platform/ServiceCommandLine.h"
#include "platform/windows/SystemText.h"

namespace orvel::platform {
namespace {

// Service Control Manager handles live for one operation.
struct TScHandle {
  explicit TScHandle(SC_HANDLE handle) : Handle(handle) {}
  ~TScHandle() {
    if (Handle != nullptr) CloseServiceHandle(Handle);
  }
  TScHandle(const TScHandle&) = delete;
  TScHandle& operator=(const TScHandle&) = delete;
  SC_HANDLE Handle;
};

EServiceRegistrationError LastRegistrationError() {
  const DWORD code = GetLastError();
  return {static_cast<int>(code), SystemText(code)};
}

// Without the rights to change services (no administrator) nothing of the
// registration is tried.
SC_HANDLE OpenManager() {
  const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) throw EServiceManagerError(SystemText(GetLastError()));
  return manager;
}

std::string Caption() { return ChangeExtension(ProgramName(ProgramFileName()), ""); }

// The console stream writes each LF as CR LF, so the text's own line
// breaks go to it as LF alone.
std::string ConsoleText(const std::string& text) {
  std::string console;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') console += text[i];
  return console;
}

}  // namespace

// The console shows the text as well, for whoever runs the program from a
// prompt or a script.
void ShowServiceMessage(TMessageKind kind, const std::string& text) {
  (kind == TMessageKind::Information ? std::cout : std::cerr) << ConsoleText(text) << "\n";
  const bool application = kind == TMessageKind::ApplicationError;
  const UINT icon = kind == TMessageKind::Information ? MB_ICONINFORMATION : MB_ICONERROR;
  MessageBoxA(nullptr, text.c_str(), application ? "Application Error" : Caption().c_str(), MB_OK | icon);
}

// An own process, interactive, started automatically, normal error control,
// under LocalSystem, run by its quoted full path.
void InstallService(const TServiceRegistration& service, const std::vector<std::string>& /*args*/) {
  const TScHandle manager(OpenManager());
  const std::string command = "\"" + service.ProgramPath + "\"";
  const TScHandle created(CreateServiceA(manager.Handle, service.Name.c_str(), service.DisplayName.c_str(),
                                         SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                         SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                         nullptr, nullptr, ""));
  if (created.Handle == nullptr) throw LastRegistrationError();
  if (service.Description.empty()) return;
  std::string description = service.Description;
  SERVICE_DESCRIPTIONA shown{description.data()};
  if (!ChangeServiceConfig2A(created.Handle, SERVICE_CONFIG_DESCRIPTION, &shown)) throw LastRegistrationError();
}

// The system only marks a service that runs for deletion and removes it
// when it stops; until then a new registration of the name fails (1072).
TRemoval UninstallService(const TServiceRegistration& service, const std::vector<std::string>& /*args*/) {
  const TScHandle manager(OpenManager());
  const TScHandle opened(OpenServiceA(manager.Handle, service.Name.c_str(), SERVICE_ALL_ACCESS));
  if (opened.Handle == nullptr) throw LastRegistrationError();
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(opened.Handle, &status)) throw LastRegistrationError();
  if (!DeleteService(opened.Handle)) throw LastRegistrationError();
  return status.dwCurrentState == SERVICE_STOPPED ? TRemoval::Done : TRemoval::WhenStopped;
}

}  // namespace orvel::platform
