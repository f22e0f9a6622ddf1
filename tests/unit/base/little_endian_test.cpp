/*
 * Checks the little-endian helpers against fixed byte strings. Each word in the table is read from
 * its bytes, appended to a string and written into a buffer, so the three helpers must agree on
 * one order; the 16-bit cases then use offsets other than zero.
 */
#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace kivano {
namespace {

// The byte order of the SDB header, the sync request and the zip container: least significant
// first, every byte taken as unsigned.
TEST(LittleEndian, ReadsWritesAndAppendsLeastSignificantFirst) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of each literal; without it a view of "\x01\x00\x00\x00" would
  // end at the first zero byte.
  struct Case {
    std::string_view bytes;
    std::uint32_t word;
  } cases[] = {
      {"\x00\x00\x00\x00"sv, 0u},
      {"\x01\x00\x00\x00"sv, 1u},
      {"CNXN"sv, 0x4E584E43u},
      {"\xBC\xB1\xA7\xB1"sv, 0xB1A7B1BCu},
      {"\xFF\xFF\xFF\xFF"sv, 0xFFFFFFFFu},
      {"\x80\x00\x00\x80"sv, 0x80000080u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readLittleEndian<std::uint32_t>(c.bytes, 0), c.word);
    std::string appended = "x";
    appendLittleEndian(appended, c.word);
    EXPECT_EQ(appended, "x" + std::string(c.bytes));
    std::array<unsigned char, 6> written{};
    // Written at offset 1 of six bytes, so the zeros left at 0 and 5 show that only the four
    // between them changed.
    writeLittleEndian(written, 1, c.word);
    EXPECT_EQ(readLittleEndian<std::uint32_t>(written, 1), c.word);
    EXPECT_EQ(written[0], 0);
    EXPECT_EQ(written[5], 0);
  }
}

TEST(LittleEndian, SixteenBitWordsAtAnOffset) {
  const std::string_view bytes = "\x50\x4B\x03\x04\xFF\x80";
  EXPECT_EQ(readLittleEndian<std::uint16_t>(bytes, 0), 0x4B50);
  // The last offset where two bytes fit: FF then 80 gives 0x80FF.
  EXPECT_EQ(readLittleEndian<std::uint16_t>(bytes, 4), 0x80FF);
  EXPECT_EQ(readLittleEndian<std::uint32_t>(bytes, 0), 0x04034B50u);
  std::string out;
  appendLittleEndian(out, std::uint16_t{0x0800});
  EXPECT_EQ(out, std::string("\x00\x08", 2));
  std::string patched(4, '\0');
  writeLittleEndian(patched, 2, std::uint16_t{0xA1B2});
  EXPECT_EQ(patched, std::string("\x00\x00\xB2\xA1", 4));
}

}  // namespace
}  // namespace kivano
