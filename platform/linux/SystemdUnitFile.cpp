#include "platform/linux/SystemdUnitFile.h"

#include <cerrno>
#include <initializer_list>
#include <string_view>

#include "platform/linux/SystemText.h"

namespace orvel::platform {
namespace {

// Long enough for the service's deactivation wait (5000 ms), the sleep at
// the end of its request loop (1000 ms) and the program's exit.
constexpr int kStopTimeoutSeconds = 30;

// A path as one quoted word of a unit file setting, where "%" starts a
// specifier and a backslash an escape; variables are not expanded.
std::string QuotedPath(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) throw EServiceRegistrationError(EINVAL, SystemText(EINVAL));
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '%') quoted += c;
    quoted += c;
  }
  return quoted + "\"";
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

bool IsWithin(std::string_view path, std::string_view directory) {
  return path.size() > directory.size() && path.substr(0, directory.size()) == directory &&
         path[directory.size()] == '/';
}

bool IsWithinAny(std::string_view path, std::initializer_list<std::string_view> directories) {
  for (const std::string_view directory : directories) {
    if (IsWithin(path, directory)) return true;
  }
  return false;
}

// The file system: read-only but for the program's directory, /tmp private
// unless the program runs from there.
std::string FileSystemSandbox(const std::string& directory) {
  std::string text = "ProtectSystem=strict\nReadWritePaths=" + QuotedPath(directory) + "\n";
  if (!IsWithinAny(directory, {"/tmp", "/var/tmp"})) text += "PrivateTmp=yes\n";
  return text;
}

// The home directories: hidden from the system's service unless it runs
// from one; a user manager without privileges cannot hide them, only make
// them read-only.
std::string HomeSandbox(const std::string& directory, bool userManager) {
  const bool withinHome = IsWithinAny(directory, {"/home", "/root", "/run/user"});
  return userManager || withinHome ? "ProtectHome=read-only\n" : "ProtectHome=yes\n";
}

// What any manager sets up, also a user manager without privileges.
constexpr const char* kSandbox =
    // Printouts, event logs and job indexes are for the owner and the
    // directory's group (the operators) to read.
    "UMask=0027\n"
    "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
    "PrivateDevices=yes\n"
    "PrivateMounts=yes\n"
    "ProtectHostname=yes\n"
    "ProtectClock=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectProc=invisible\n"
    "ProcSubset=pid\n"
    "NoNewPrivileges=yes\n"
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged\n"
    "SystemCallErrorNumber=EPERM\n";

// What only the system's manager can set up: a user manager without
// privileges fails the start with these.
constexpr const char* kSystemSandbox =
    "PrivateIPC=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelLogs=yes\n";

// A user manager without privileges builds the sandbox inside a user
// namespace of the service's own; without one it would leave the file
// system writable.
constexpr const char* kUserSandbox = "PrivateUsers=yes\n";

}  // namespace

std::string SystemdUnitText(const TServiceRegistration& service, bool userManager) {
  const std::string directory = DirectoryOf(service.ProgramPath);
  return "[Unit]\n"
         "Description=" + service.DisplayName + "\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" + QuotedPath(service.ProgramPath) + "\n"
         "TimeoutStopSec=" + std::to_string(kStopTimeoutSeconds) + "\n" +
         FileSystemSandbox(directory) + HomeSandbox(directory, userManager) + kSandbox +
         (userManager ? kUserSandbox : kSystemSandbox) +
         "\n"
         "[Install]\n"
         "WantedBy=" + (userManager ? "default.target" : "multi-user.target") + "\n";
}

}  // namespace orvel::platform
