// The systemd unit of the service: where it may write, what it keeps of the
// system, and how a program path of any spelling reaches systemd.

#include "platform/linux/SystemdUnitFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace orvel::platform {
namespace {

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string Unit(const std::string& program, bool userManager) {
  return SystemdUnitText({"OrvelTCPServer", "Orvel Server Service", program}, userManager);
}

TEST(SystemdUnitFile, RunsTheProgramWritableOnlyInItsDirectory) {
  const std::string unit = Unit("/var/lib/orvel-server/OrvelServerService", false);
  for (const char* line : {"Description=Orvel Server Service", "Type=notify",
                           "ExecStart=\"/var/lib/orvel-server/OrvelServerService\"", "TimeoutStopSec=30",
                           "ProtectSystem=strict", "ReadWritePaths=\"/var/lib/orvel-server\"", "ProtectHome=yes",
                           "PrivateTmp=yes", "CapabilityBoundingSet=CAP_NET_BIND_SERVICE",
                           "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX", "PrivateIPC=yes", "UMask=0027",
                           "WantedBy=multi-user.target"}) {
    EXPECT_TRUE(HasLine(unit, line)) << line << " missing in\n" << unit;
  }
  EXPECT_FALSE(HasLine(unit, "PrivateUsers=yes")) << "the system's service runs as the real root";
  EXPECT_EQ(unit.find("User="), std::string::npos);
}

// A user manager without privileges fails the start with what it cannot set
// up, and ignores the file system's sandbox unless the service gets a user
// namespace of its own.
TEST(SystemdUnitFile, TheUsersUnitKeepsWhatWorksWithoutPrivileges) {
  const std::string unit = Unit("/home/ann/orvel/OrvelServerService", true);
  for (const char* line : {"PrivateUsers=yes", "ProtectSystem=strict", "ReadWritePaths=\"/home/ann/orvel\"",
                           "ProtectHome=read-only", "PrivateTmp=yes", "UMask=0027", "WantedBy=default.target"}) {
    EXPECT_TRUE(HasLine(unit, line)) << line << " missing in\n" << unit;
  }
  for (const char* line : {"ProtectHome=yes", "PrivateIPC=yes", "ProtectKernelTunables=yes",
                           "ProtectKernelLogs=yes", "WantedBy=multi-user.target"}) {
    EXPECT_FALSE(HasLine(unit, line)) << line << " in\n" << unit;
  }
}

TEST(SystemdUnitFile, HidesHomeAndTmpOnlyWhereTheProgramDoesNotLive) {
  struct {
    const char* program;
    const char* home;
    bool privateTmp;
  } const cases[] = {
      {"/opt/orvel/OrvelServerService", "ProtectHome=yes", true},
      {"/homework/OrvelServerService", "ProtectHome=yes", true},
      {"/home/ann/OrvelServerService", "ProtectHome=read-only", true},
      {"/root/build/bin/OrvelServerService", "ProtectHome=read-only", true},
      {"/run/user/1000/OrvelServerService", "ProtectHome=read-only", true},
      {"/tmp/build/OrvelServerService", "ProtectHome=yes", false},
      {"/var/tmp/x/OrvelServerService", "ProtectHome=yes", false},
      {"/tmpfiles/OrvelServerService", "ProtectHome=yes", true},
  };
  for (const auto& c : cases) {
    const std::string unit = Unit(c.program, false);
    EXPECT_TRUE(HasLine(unit, c.home)) << c.program;
    EXPECT_EQ(HasLine(unit, "PrivateTmp=yes"), c.privateTmp) << c.program;
  }
}

TEST(SystemdUnitFile, QuotesThePathsForSystemd) {
  const std::string unit = Unit("/srv/Orvel app %i $HOME \"q\" \\n/OrvelServerService", false);
  EXPECT_TRUE(HasLine(unit, R"(ExecStart="/srv/Orvel app %%i $HOME \"q\" \\n/OrvelServerService")")) << unit;
  EXPECT_TRUE(HasLine(unit, R"(ReadWritePaths="/srv/Orvel app %%i $HOME \"q\" \\n")")) << unit;

  for (const char* program : {"/srv/a\nb/OrvelServerService", "/srv/\x7f/OrvelServerService"}) {
    try {
      Unit(program, false);
      ADD_FAILURE() << "no error for a control character";
    } catch (const EServiceRegistrationError& error) {
      EXPECT_EQ(error.Code, EINVAL);
    }
  }
}

}  // namespace
}  // namespace orvel::platform
