#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/AnsiText.h"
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
  std::filesystem::create_directory(path);
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMin", 6000), 6000) << "a folder in the file's place";
  std::filesystem::remove(path);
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
TEST_F(IniFileTest, ACachedReadingAnswersFromThatReadingByTheSameRules) {
  TIniFileCache cache(path);
  EXPECT_TRUE(cache.Current().ReadBool("Communication", "JobIndex", true)) << "no file: the default";
  test::WriteAll(path, "[Other]\nCreateLog=0\n[ communication ]\r\ncreatelog = 1\r\nJobIndex='0'\n[Communication]\nJobIndex=1");
  const TIniFile once = cache.Current();
  test::WriteAll(path, "[Communication]\nCreateLog=0\nJobIndex=1\n");
  EXPECT_TRUE(once.ReadBool("Communication", "CreateLog", false));
  EXPECT_FALSE(once.ReadBool("Communication", "JobIndex", true)) << "quotes dropped, first section only";
  EXPECT_FALSE(cache.Current().ReadBool("Communication", "CreateLog", true));
}

// The cache reads again only when the file's stamp changed; every kind of
// change must show, also one that keeps the size and puts the modification
// time back, and one within the file system's clock tick.
TEST_F(IniFileTest, TheCacheSeesEveryChangeOfTheFile) {
  using namespace std::chrono_literals;
  const auto createLog = [](TIniFileCache& cache) { return cache.Current().ReadInteger("Communication", "CreateLog", -1); };
  for (const auto settle : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(2s)}) {
    SCOPED_TRACE(settle.count());
    std::filesystem::remove(path);
    TIniFileCache cache(path, settle);
    EXPECT_EQ(createLog(cache), -1) << "missing";
    test::WriteAll(path, "[Communication]\nCreateLog=1\n");
    EXPECT_EQ(createLog(cache), 1) << "created";
    const auto modified = std::filesystem::last_write_time(path);
    std::this_thread::sleep_for(20ms);
    test::WriteAll(path, "[Communication]\nCreateLog=2\n");
    std::filesystem::last_write_time(path, modified);
    EXPECT_EQ(createLog(cache), 2) << "same size, modification time put back";
    test::WriteAll(path, "[Communication]\nCreateLog=3\n");
    EXPECT_EQ(createLog(cache), 3) << "changed at once, same size";
    test::WriteAll(path + ".new", "[Communication]\nCreateLog=4\n");
    std::filesystem::rename(path + ".new", path);
    EXPECT_EQ(createLog(cache), 4) << "replaced";
    std::filesystem::remove(path);
    EXPECT_EQ(createLog(cache), -1) << "deleted";
  }
}

std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// Notepad saves as ANSI, as UTF-8 with or without a byte-order mark, and as
// UTF-16 ("Unicode") with one; each reads as the same 8-bit text, from the
// first key on.
TEST_F(IniFileTest, EveryEncodingNotepadWritesReadsTheSame) {
  const std::u16string text = u"[Communication]\r\nPortMin=7000\r\nPortMax=7010\r\nName=\u0141\u00F3d\u017A\r\n";
  const std::string utf8 = "[Communication]\r\nPortMin=7000\r\nPortMax=7010\r\nName=\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n";
  const std::string ansi = "[Communication]\r\nPortMin=7000\r\nPortMax=7010\r\nName=\xA3\xF3" "d\x9F\r\n";
  const std::string name = platform::AnsiTextOfUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA");
  const struct {
    const char* encoding;
    std::string bytes;
    std::string name;
  } cases[] = {
      {"ANSI (code page 1250), read as it is", ansi, "\xA3\xF3" "d\x9F"},
      {"UTF-8", utf8, name},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, name},
      {"UTF-16 LE with a byte-order mark", "\xFF\xFE" + Utf16Bytes(text, false), name},
      {"UTF-16 LE without a byte-order mark", Utf16Bytes(text, false), name},
      {"UTF-16 BE with a byte-order mark", "\xFE\xFF" + Utf16Bytes(text, true), name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    test::WriteAll(path, c.bytes);
    EXPECT_EQ(ini.ReadInteger("Communication", "PortMin", 6000), 7000);
    EXPECT_EQ(ini.ReadInteger("Communication", "PortMax", 6500), 7010);
    EXPECT_EQ(ini.ReadString("Communication", "Name", ""), c.name);
  }
}

// Damaged UTF-16 still reads what it can: a surrogate without its partner
// and an odd last byte do not take the keys before them.
TEST_F(IniFileTest, DamagedUtf16ReadsTheKeysThatAreWhole) {
  const std::u16string text = u"[Communication]\nPortMin=7000\nName=a\xD800z\nPortMax=7010\n";
  test::WriteAll(path, "\xFF\xFE" + Utf16Bytes(text, false) + "P");
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMin", 6000), 7000);
  EXPECT_EQ(ini.ReadInteger("Communication", "PortMax", 6500), 7010);
  EXPECT_EQ(ini.ReadString("Communication", "Name", ""), platform::AnsiTextOfUtf8("a\xEF\xBF\xBDz"));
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
