#pragma once
// The names both programs agree on: the service's name, its configuration
// file with its section, keys and defaults, and the per-port files.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvel {

// The name under which the service is installed and reached.
inline constexpr std::string_view kServiceName = "OrvelTCPServer";
inline constexpr std::string_view kServiceDisplayName = "Orvel Server Service";
inline constexpr std::string_view kServiceProgramName = "OrvelServerService";
// What the system's list of services says the service does.
inline constexpr std::string_view kServiceDescription =
    "Records the printouts other computers send over TCP, one file per port";

// The configuration file lies beside the programs; the service finds it as
// its own program file with this extension.
inline constexpr std::string_view kIniExtension = ".ini";
inline constexpr std::string_view kServiceIniName = "OrvelServerService.ini";
inline constexpr std::string_view kIniSection = "Communication";

inline constexpr std::string_view kPortMinKey = "PortMin";
inline constexpr std::string_view kPortMaxKey = "PortMax";
inline constexpr std::string_view kPortKey = "Port";  // the one port, when PortMax is not above PortMin
inline constexpr std::string_view kCreateLogKey = "CreateLog";
inline constexpr std::string_view kJobIndexKey = "JobIndex";
// The peers whose connections are recorded (none given: every peer) and the
// one local address to listen on (none given: every local IPv4 address).
inline constexpr std::string_view kAllowFromKey = "AllowFrom";
inline constexpr std::string_view kListenAddressKey = "ListenAddress";

inline constexpr std::int32_t kDefaultPortMin = 6000;
inline constexpr std::int32_t kDefaultPortMax = 6500;
inline constexpr bool kDefaultCreateLog = false;
inline constexpr bool kDefaultJobIndex = true;

// Each port's files are named after the port, five digits filled with "0":
// 06000.mon, 06000.log, 06000.jobs.
inline constexpr std::string_view kPrintoutExtension = ".mon";
inline constexpr std::string_view kEventLogExtension = ".log";
inline constexpr std::string_view kJobIndexExtension = ".jobs";

// The file name of a port's file with the given extension.
inline std::string PortFileName(std::uint16_t port, std::string_view extension) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(port));
  return std::string(digits).append(extension);
}

// The job index beside a printout: "06000.mon" -> "06000.jobs", also with a
// directory before it.
inline std::string JobIndexFileName(const std::string& printout) {
  const std::size_t dot = printout.rfind('.');
  const std::size_t separator = printout.find_last_of("/\\");
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return printout.substr(0, hasExtension ? dot : printout.size()).append(kJobIndexExtension);
}

// The viewer's mask for the files with the given extension ("*.mon").
inline std::string FileMaskOf(std::string_view extension) { return std::string("*").append(extension); }

}  // namespace orvel
