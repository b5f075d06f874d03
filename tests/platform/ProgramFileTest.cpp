#include "platform/ProgramFile.h"
#include "platform/UserSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvel::test {
namespace {

TEST(ProgramFileTest, TheConfigurationFileLiesBesideTheProgramUnderItsName) {
  const struct {
    const char* program;
    const char* ini;
    const char* directory;
    const char* name;
    const char* title;
  } cases[] = {
      {"/opt/orvel/OrvelServerService", "/opt/orvel/OrvelServerService.ini", "/opt/orvel/", "OrvelServerService",
       "OrvelServerService"},
      {"/opt/orvel/OrvelServerService.exe", "/opt/orvel/OrvelServerService.ini", "/opt/orvel/",
       "OrvelServerService.exe", "OrvelServerService"},
      {"/opt/orvel.d/OrvelServerService", "/opt/orvel.d/OrvelServerService.ini", "/opt/orvel.d/",
       "OrvelServerService", "OrvelServerService"},
      {"/opt/.hidden", "/opt/.hidden.ini", "/opt/", ".hidden", ".hidden"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ChangeExtension(c.program, ".ini"), c.ini);
    EXPECT_EQ(platform::DirectoryOf(c.program), c.directory);
    EXPECT_EQ(platform::ProgramName(c.program), c.name);
    EXPECT_EQ(platform::ApplicationTitle(c.program), c.title);
  }
  EXPECT_EQ(platform::ProgramName("OrvelServerService"), "OrvelServerService");
  EXPECT_EQ(platform::ChangeExtension("OrvelServerService", ".ini"), "OrvelServerService.ini");
}

TEST(ProgramFileTest, TheUserSettingsFolderIsAFullPathThatIsNotTheProgramsOwn) {
  const std::filesystem::path settings = platform::UserSettingsDirectory();
  EXPECT_TRUE(settings.is_absolute()) << settings;
  EXPECT_NE(platform::DirectoryOf(platform::ProgramFileName()), platform::DirectoryOf(settings.string() + "/x"));
}

TEST(ProgramFileTest, TheProgramFileIsTheRunningExecutable) {
  const std::filesystem::path program = platform::ProgramFileName();
  EXPECT_TRUE(program.is_absolute()) << program;
  EXPECT_TRUE(std::filesystem::is_regular_file(program)) << program;
  EXPECT_TRUE(platform::ProgramName(program.string()).starts_with("platform_tests")) << program;
  const std::string directory = platform::DirectoryOf(program.string());
  EXPECT_EQ(directory + platform::ProgramName(program.string()), program.string());
}

}  // namespace
}  // namespace orvel::test
