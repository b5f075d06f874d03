#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace orvel {
namespace {

TEST(IniInteger, FollowsTheIntegerRules) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {"6000", 6000},
      {"0x1770", 6000},
      {"0X1770", 6000},
      {"65OO", std::nullopt},
      {"$1F", 31},
      {"x1F", 31},
      {"X1f", 31},
      {" -5", -5},
      {"+7", 7},
      {"-0x10", -16},
      {"-$10", -16},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"true", std::nullopt},
      {"yes", std::nullopt},
      {"0x-5", std::nullopt},
      {"--5", std::nullopt},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0xFFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"0x100000000", std::nullopt},
      {"0x0000000001", 1},
      {"007", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TIniFile::ParseInteger(c.text), c.expected) << '"' << c.text << '"';
  }
}

class IniFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string path = dir.File("OrvelServerService.ini");
  TIniFile ini{path};
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMin", 6000), 6000);
  test::WriteAll(path, "[Other]\nPortMin=7000\n[Communication]\nPortMax=7100\n");
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMin", 6000), 6000);
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMax", 6500), 7100);
}

TEST_F(IniFileTest, ReadsTheFirstMatchWithoutRegardToCase) {
  test::WriteAll(path,
                 "; comment\r\n"
                 "[ communication ]\r\n"
                 "; PortMin=1\r\n"
                 "  portmin  =  7000  \r\n"
                 "PORTMIN=7001\r\n"
                 "Name = \"quoted value\" \r\n"
                 "Single='x'\r\n"
                 "Half=\"open\r\n"
                 "[Communication]\r\n"
                 "PortMax=1\r\n");
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMin", 0), 7000);
  EXPECT_EQ(ini.ReadString("Communication", "Name", ""), "quoted value");
  EXPECT_EQ(ini.ReadString("Communication", "Single", ""), "x");
  EXPECT_EQ(ini.ReadString("Communication", "Half", ""), "\"open");
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMax", 6500), 6500) << "only the first section counts";
}

TEST_F(IniFileTest, ValuesAreReadAnewAndCutAt2047Bytes) {
  test::WriteAll(path, "[Communication]\nCreateLog=1\nLong=" + std::string(3000, 'a') + "\n");
  EXPECT_TRUE(ini.ReadBool("Communication", "CreateLog", false));
  EXPECT_EQ(ini.ReadString("Communication", "Long", "").size(), 2047u);
  test::WriteAll(path, "[Communication]\nCreateLog=0\n");
  EXPECT_FALSE(ini.ReadBool("Communication", "CreateLog", false));
}

// A connection's switches come from one reading, with the same rules.
TEST_F(IniFileTest, ReadOnceAnswersFromThatReadingByTheSameRules) {
  EXPECT_TRUE(TIniFile::ReadOnce(path).ReadBool("Communication", "JobIndex", true)) << "no file: the default";
  test::WriteAll(path, "[Other]\nCreateLog=0\n[ communication ]\r\ncreatelog = 1\r\nJobIndex='0'\n[Communication]\nJobIndex=1");
  const TIniFile once = TIniFile::ReadOnce(path);
  test::WriteAll(path, "[Communication]\nCreateLog=0\nJobIndex=1\n");
  EXPECT_TRUE(once.ReadBool("Communication", "CreateLog", false));
  EXPECT_FALSE(once.ReadBool("Communication", "JobIndex", true)) << "quotes dropped, first section only";
  EXPECT_FALSE(TIniFile::ReadOnce(path).ReadBool("Communication", "CreateLog", true));
}

TEST_F(IniFileTest, BooleansAreIntegers) {
  struct Case {
    const char* value;
    bool expected;
  };
  const Case cases[] = {{"1", true}, {"-1", true}, {"0x2", true}, {"0", false},
                        {"true", false}, {"yes", false}, {"", false}};
  for (const auto& c : cases) {
    test::WriteAll(path, std::string("[Communication]\nCreateLog=") + c.value + "\n");
    EXPECT_EQ(ini.ReadBool("Communication", "CreateLog", false), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace orvel
