/*
 * Checks hexDigitValue against both digit tables and against characters that are not digits.
 */
#include "base/hex_digits.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kivano {
namespace {

TEST(HexDigits, ValuesOfBothCasesAndNothingElse) {
  for (int value = 0; value < 16; ++value) {
    EXPECT_EQ(hexDigitValue(kLowerHexDigits[value]), value);
    EXPECT_EQ(hexDigitValue(kUpperHexDigits[value]), value);
  }
  // Includes the direct neighbours of the valid ranges, such as '/' and ':' around 0 to 9; the
  // explicit length keeps the zero byte.
  for (char c : std::string_view("gG/:@`x \0\xFF", 10)) EXPECT_EQ(hexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace kivano
