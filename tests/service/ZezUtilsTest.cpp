/*
 * Checks how text and numbers are filled up to a width, with longer values left uncut.
 */
#include "service/ZezUtils.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(PadString, FillsByModeAndNeverCutsTheText) {
  struct Case {
    const char* text;
    int length;
    std::uint8_t mode;
    char fill;
    const char* expected;
  };
  // Mode 1 fills in front, mode 2 on both sides with the odd character in front (three x give
  // xxabx), 0 and 9 behind.
  const Case cases[] = {
      {"7", 3, 1, '0', "007"},     {"ab", 5, 2, 'x', "xxabx"},  {"ab", 6, 2, 'x', "xxabxx"},
      {"ab", 4, 0, '.', "ab.."},   {"ab", 4, 9, '.', "ab.."},   {"abcdef", 3, 1, '0', "abcdef"},
      {"", 2, 1, '0', "00"},       {"abc", 3, 2, 'x', "abc"},   {"a", -4, 1, '0', "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadString(c.text, c.length, c.mode, c.fill), c.expected)
        << c.text << " to " << c.length << " mode " << int(c.mode);
  }
}

TEST(PadNumber, FillsTheDecimalTextInFront) {
  EXPECT_EQ(PadNumber(6000, 5, '0'), "06000");
  EXPECT_EQ(PadNumber(123456, 5, '0'), "123456");
  // The sign counts toward the width and stays behind the zeros.
  EXPECT_EQ(PadNumber(-5, 5, '0'), "000-5");
  EXPECT_EQ(PadNumber(1025, 5, '0'), "01025");
}

}  // namespace
}  // namespace orvel
