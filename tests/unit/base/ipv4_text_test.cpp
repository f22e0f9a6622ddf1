#include "base/ipv4_text.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

// One rule wherever an address is read: the local candidates, the TV's address for the network
// it is on, the TV's own Host PC IP hint.
TEST(Ipv4Text, ReadsFourPlainDecimalPartsOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {"192.168.1.20", 0xC0A80114u},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"10.0.0.1", 0x0A000001u},
      {"", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..2.3", std::nullopt},
      {".1.2.3", std::nullopt},
      {"1.2.3.256", std::nullopt},
      {"1.2.3.1000", std::nullopt},
      {"192.168.01.20", std::nullopt},  // a leading zero: octal to some readers
      {"010.0.0.1", std::nullopt},
      {"0001.2.3.4", std::nullopt},
      {"00.1.2.3", std::nullopt},
      {"1.2.3.4:80", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4\n", std::nullopt},
      {"+1.2.3.4", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"0x7f.0.0.1", std::nullopt},
      {"::1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIPv4(c.text), c.address) << c.text;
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
