/*
 * Checks the paths derived from a program's file name, and that the running program finds its own
 * file.
 */
#include "platform/ProgramFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvel::test {
namespace {

TEST(ProgramFileTest, TheConfigurationFileLiesBesideTheProgramUnderItsName) {
  // Only a dot inside the last component starts an extension: orvel.d stays whole and .hidden
  // becomes .hidden.ini.
  const struct {
    const char* program;
    const char* ini;
    const char* directory;
  } cases[] = {
      {"/opt/orvel/OrvelServerService", "/opt/orvel/OrvelServerService.ini", "/opt/orvel/"},
      {"/opt/orvel/OrvelServerService.exe", "/opt/orvel/OrvelServerService.ini", "/opt/orvel/"},
      {"/opt/orvel.d/OrvelServerService", "/opt/orvel.d/OrvelServerService.ini", "/opt/orvel.d/"},
      {"/opt/.hidden", "/opt/.hidden.ini", "/opt/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ChangeExtension(c.program, ".ini"), c.ini);
    EXPECT_EQ(platform::DirectoryOf(c.program), c.directory);
  }
}

TEST(ProgramFileTest, TheProgramFileIsTheRunningExecutable) {
  const std::string program = platform::ProgramFileName();
  EXPECT_TRUE(std::filesystem::equivalent(program, "/proc/self/exe"));
  // The check above compares files, not spellings, so a relative path would pass it.
  EXPECT_EQ(program.front(), '/');
}

}  // namespace
}  // namespace orvel::test
