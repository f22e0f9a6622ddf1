/*
 * Checks the DER builders against known encodings: element headers at the sizes where the length
 * form changes, refusal once content passes 65535 bytes, and whole relative distinguished names
 * compared byte by byte. The builders return a result that is false on failure, so the tests
 * assert it before they read the value.
 */
#include "signing/der.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

using namespace std::string_literals;

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(DerTest, LengthUsesTheShortestFormUpTo65535) {
  const struct {
    std::size_t size;
    std::string header;
  } cases[] = {
      {0, "04 00"},      {1, "04 01"},         {127, "04 7F"},         {128, "04 81 80"},
      {255, "04 81 FF"}, {256, "04 82 01 00"}, {65535, "04 82 FF FF"},
  };
  for (const auto& c : cases) {
    auto element = derElement(0x04, std::string(c.size, 'x'));
    ASSERT_TRUE(element) << c.size;
    // Two digits per byte plus a space between bytes: "04 81 80" has 8 characters, and (8 + 1) / 3
    // gives 3 bytes.
    const std::size_t headerSize = (c.header.size() + 1) / 3;
    EXPECT_EQ(hex(element->substr(0, headerSize)), c.header) << c.size;
    EXPECT_EQ(element->size(), headerSize + c.size);
  }
}

TEST(DerTest, ContentBeyond65535IsRefused) {
  EXPECT_FALSE(derElement(0x04, std::string(65536, 'x')));
  // The text itself fits, but with its header it takes 4 + 65530 bytes, and with the 5-byte object
  // identifier the sequence would hold 65539.
  EXPECT_FALSE(buildRDN("\x55\x04\x03", 0x0C, std::string(65530, 'x')));
}

TEST(DerTest, RelativeDistinguishedNames) {
  auto unit = buildRDN("\x55\x04\x0B", 0x0C, "");
  ASSERT_TRUE(unit);
  EXPECT_EQ(hex(unit.value()), "31 09 30 07 06 03 55 04 0B 0C 00");

  auto email = buildRDN("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01", 0x16, "");
  ASSERT_TRUE(email);
  EXPECT_EQ(hex(email.value()), "31 0F 30 0D 06 09 2A 86 48 86 F7 0D 01 09 01 16 00");

  auto common = buildRDN("\x55\x04\x03", 0x0C, "TizenSDK");
  ASSERT_TRUE(common);
  EXPECT_EQ(common.value(), "\x31\x11\x30\x0F\x06\x03\x55\x04\x03\x0C\x08TizenSDK"s);
}

}  // namespace
}  // namespace kivano
