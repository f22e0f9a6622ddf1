/*
 * Checks base64 encoding, line wrapping and the extraction of a PEM body against fixed texts.
 */
#include "base/base64_text.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(Base64TextTest, EncodesWithFill) {
  EXPECT_EQ(base64Encode(""), "");
  EXPECT_EQ(base64Encode("f"), "Zg==");
  EXPECT_EQ(base64Encode("fo"), "Zm8=");
  // The bits regroup as 62, 63 and 60, which covers both non-alphanumeric characters, '+' and '/'.
  EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
}

TEST(Base64TextTest, WrapLinesCutsWithoutTrailingLineFeed) {
  // 344 is 4 * 76 + 40: four full lines and a shorter last one.
  const std::string text344(344, 'a');
  const std::string wrapped = wrapLines(text344, 76);
  std::string expected;
  for (int line = 0; line < 4; ++line) expected.append(76, 'a').append(1, '\n');
  EXPECT_EQ(wrapped, expected.append(40, 'a'));
  // An exact multiple, 2 * 76, must not gain a line feed at the end.
  EXPECT_EQ(wrapLines(std::string(152, 'b'), 76),
            std::string(76, 'b').append(1, '\n').append(76, 'b'));
  EXPECT_EQ(wrapLines("", 76), "");
}

// Bodies of several certificates run together into one, and text outside the armour is kept,
// including spaces within a line.
TEST(Base64TextTest, PemBodyIgnoresArmourLineEndsAndIndentation) {
  const struct {
    const char* pem;
    const char* body;
  } cases[] = {
      {"-----BEGIN CERTIFICATE-----\nQUJD\nREVG\n-----END CERTIFICATE-----\n", "QUJDREVG"},
      {"-----BEGIN CERTIFICATE-----\r\nQUJD\r\nREVG\r\n-----END CERTIFICATE-----\r\n", "QUJDREVG"},
      {"  \n-----BEGIN CERTIFICATE-----\n   QUJD  \n\tREVG\n\n-----END CERTIFICATE-----",
       "QUJDREVG"},
      {"-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n"
       "-----BEGIN CERTIFICATE-----\nREVG\n-----END CERTIFICATE-----\n",
       "QUJDREVG"},
      {"-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", ""},
      {"Subject: x\nQUJD", "Subject: xQUJD"},  // nothing is validated
  };
  for (const auto& c : cases) EXPECT_EQ(pemBody(c.pem), c.body) << c.pem;
}

}  // namespace
}  // namespace kivano
