#include "base/ipv4_text.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

// One rule wherever an address is read: the local candidates, the TV's address for the network
// it is on, the TV's own Host PC IP hint.
TEST(Ipv4Text, ReadsFourPlainDecimalPartsOnly) {
  EXPECT_EQ(parseIPv4("192.168.1.20"), 0xC0A80114u);
  EXPECT_EQ(parseIPv4("10.0.0.1"), 0x0A000001u);
  EXPECT_EQ(parseIPv4("0.0.0.0"), 0u);
  EXPECT_EQ(parseIPv4("255.255.255.255"), 0xFFFFFFFFu);
  for (const char* refused :
       {"", "1.2.3", "1.2.3.4.", "1.2.3.4.5", "1..2.3", ".1.2.3", "1.2.3.256", "1.2.3.1000",
        "192.168.01.20", "010.0.0.1", "0001.2.3.4", "00.1.2.3",  // octal to some readers
        "1.2.3.4:80", " 1.2.3.4", "1.2.3.4\n", "+1.2.3.4", "a.b.c.d", "0x7f.0.0.1", "::1"}) {
    EXPECT_EQ(parseIPv4(refused), std::nullopt) << refused;
  }
}

TEST(Ipv4Text, WritesWhatItReads) {
  for (const char* text : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "10.8.0.2"}) {
    const auto address = parseIPv4(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(dottedIPv4(*address), text);
  }
}

}  // namespace
}  // namespace kivano
