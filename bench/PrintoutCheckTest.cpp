/*
 * Runs the printout and copy checks on small hand-written inputs, from clean conversions to single
 * kinds of damage, and compares the verdicts. Connections that may be cut have their own test,
 * because their bytes need marks.
 */
#include "bench/PrintoutCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* Name;
  std::vector<std::string> Sent;
  std::string Printout;
  bool Accepted;
};

TEST(PrintoutCheck, AcceptsConvertedChunksAndRejectsDamage) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded NUL, where a plain literal would end. In "tail
  // lost" three of six bytes match before the text runs out; in "a connection recorded twice" the
  // second "ab" is left over.
  const std::vector<Case> cases = {
      {"line", {"ab\n"}, "ab\r\n", true},
      {"no line end, one added", {"ab"}, "ab\r\n", true},
      {"chunk boundary inside a line", {"ab\ncd\n"}, "ab\r\nc\r\nd\r\n", true},
      {"lone LF chunk", {"\n"}, "\r\n\r\n", true},
      {"NUL and high bytes", {"a\0\xff\n"s}, "a\0\xff\r\n"s, true},
      {"two connections", {"ab\n", "cd"}, "ab\r\ncd\r\n", true},
      {"nothing sent", {""}, "", true},
      {"byte lost", {"abc\n"}, "ac\r\n", false},
      {"byte added", {"ab\n"}, "abx\r\n", false},
      {"tail lost", {"ab\ncd\n"}, "ab\r\n", false},
      {"LF not converted", {"ab\n"}, "ab\n", false},
      {"stray CR", {"ab\n"}, "a\rb\r\n", false},
      {"no final line end", {"ab"}, "ab", false},
      {"connections swapped", {"ab\n", "cd\n"}, "cd\r\nab\r\n", false},
      {"a connection recorded twice", {"ab\n"}, "ab\r\nab\r\n", false},
  };
  for (const Case& c : cases) {
    std::vector<SentConnection> sent;
    // SentConnection only views the bytes, so the loop variable must be a reference: a copy would
    // die before the check.
    for (const auto& bytes : c.Sent) sent.push_back({bytes, false});
    EXPECT_EQ(CheckPrintout(c.Printout, sent).Ok, c.Accepted) << c.Name;
  }
}

TEST(PrintoutCheck, ACutConnectionMayLeaveAnyPrefixButAFullOneMayNot) {
  // The literal is split after \x01 because the f of "first" would otherwise be read as another
  // hex digit.
  const std::string first = "\x01" "first line\nsecond\n";
  const std::string second = "\x01" "next\n";
  const std::string prefixThenNext = "\x01" "first li\r\n\x01" "next\r\n";

  const std::vector<SentConnection> cutThenFull = {{first, true}, {second, false}};
  const CheckResult cut = CheckPrintout(prefixThenNext, cutThenFull);
  EXPECT_TRUE(cut.Ok) << cut.Problem;
  EXPECT_EQ(cut.CutConnections, 1U);
  // The mark and "first li" make 9 recorded bytes of 19, so 10 are lost.
  EXPECT_EQ(cut.LostBytes, first.size() - 9);

  EXPECT_TRUE(CheckPrintout("\x01" "next\r\n", cutThenFull).Ok) << "nothing of the cut connection";
  EXPECT_FALSE(CheckPrintout(prefixThenNext, std::vector<SentConnection>{{first, false}, {second, false}}).Ok);
  EXPECT_FALSE(CheckPrintout("\x01" "first li\r\n", cutThenFull).Ok) << "the full connection is missing";
}

TEST(PrintoutCheck, ACopyMustEqualTheInput) {
  EXPECT_TRUE(CheckExactCopy("ab\ncd", "ab\ncd").Ok);
  EXPECT_FALSE(CheckExactCopy("ab\r\ncd", "ab\ncd").Ok);
  EXPECT_FALSE(CheckExactCopy("ab\nc", "ab\ncd").Ok);
}

}  // namespace
