// The standard error box's text decoding.

#include <gtest/gtest.h>

#include "manager/qt/ErrorBox.h"

namespace orvel::test {
namespace {

TEST(ErrorBox, ShowsUtf8AsItIsAndOtherBytesInTheCodePage) {
  EXPECT_EQ(DisplayTextOf("b\xC5\x82\xC4\x85" "d").toStdString(), "błąd");
  EXPECT_EQ(DisplayTextOf("b\xB3\xB9" "d").toStdString(), "błąd");
}

}  // namespace
}  // namespace orvel::test
