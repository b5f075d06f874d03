// The standard error box's text rules.

#include <gtest/gtest.h>

#include "manager/qt/ErrorBox.h"

namespace orvel::test {
namespace {

TEST(ErrorBox, AppendsAFullStopAfterCharactersThatSortAfterIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"I/O error 32", "I/O error 32."}, {"Done.", "Done."}, {"Why!", "Why!"},
      {"(x)", "(x)"}, {"", ""}, {"ends in \xC5\x82", "ends in \xC5\x82."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown);
}

TEST(ErrorBox, ShowsUtf8AsItIsAndOtherBytesInTheCodePage) {
  EXPECT_EQ(DisplayTextOf("b\xC5\x82\xC4\x85" "d").toStdString(), "błąd");
  EXPECT_EQ(DisplayTextOf("b\xB3\xB9" "d").toStdString(), "błąd");
}

}  // namespace
}  // namespace orvel::test
