#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvel::test {
namespace {

TEST(CodePage, TheDefaultCodePageDecodesItsLettersAndMarksUndefinedBytes) {
  const auto table = platform::SingleByteCodePageTable(platform::kDefaultCodePage);
  const struct {
    unsigned char byte;
    char16_t character;
  } cases[] = {
      {0x00, u'\u0000'}, {0x41, u'A'},      {0x7F, u'\u007F'}, {0x80, u'\u20AC'}, {0x8A, u'\u0160'},
      {0x98, u'\uFFFD'}, {0xA5, u'\u0104'}, {0xB9, u'\u0105'}, {0xE8, u'\u010D'}, {0xFF, u'\u02D9'},
  };
  for (const auto& c : cases) EXPECT_EQ(table[c.byte], c.character) << static_cast<int>(c.byte);
}

TEST(CodePage, AnUnknownCodePageIsRefused) {
  EXPECT_THROW(platform::SingleByteCodePageTable(99999), std::runtime_error);
}

}  // namespace
}  // namespace orvel::test
