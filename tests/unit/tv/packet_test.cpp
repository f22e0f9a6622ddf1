/*
 * Tests the packet encoder and the header decoder byte by byte. A packet is a fixed header of
 * little-endian 32-bit fields, namely command, two arguments, length, checksum and magic, followed
 * by the payload. The tests produce these bytes with encodePacket and read a header back with
 * decodeHeader.
 */
#include "tv/packet.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

// Copies the header and drops the payload; bytes must hold at least kHeaderSize characters.
std::array<unsigned char, kHeaderSize> headerOf(const std::string& bytes) {
  std::array<unsigned char, kHeaderSize> header{};
  std::copy_n(bytes.begin(), kHeaderSize, header.begin());
  return header;
}

TEST(SdbPacket, EncodesTheHandshakeByteForByte) {
  const std::string bytes = encodePacket(kCNXN, kProtocolVersion, kHostMaxPayload, kHostBanner);
  // The length 31, 24 header bytes plus 7 of payload, is given because the text has zero bytes in
  // it. The checksum is the byte sum: 446 for "host" plus 2 * 58 for the colons is 562, or 0x232.
  const std::string expected(
      "CNXN"
      "\x00\x00\x10\x00"  // arg0: protocol version
      "\x00\x00\x04\x00"  // arg1: 262,144
      "\x07\x00\x00\x00"  // length
      "\x32\x02\x00\x00"  // checksum of "host::\0"
      "\xBC\xB1\xA7\xB1"  // magic: CNXN with every bit inverted
      "host::\x00",
      31);
  EXPECT_EQ(bytes, expected);
}

TEST(SdbPacket, EmptyPayloadHasLengthAndChecksumZero) {
  const std::string bytes = encodePacket(kOKAY, 10, 7, {});
  ASSERT_EQ(bytes.size(), kHeaderSize);
  EXPECT_EQ(bytes.substr(12, 8), std::string(8, '\0'));
  EXPECT_EQ(bytes.substr(0, 4), "OKAY");
}

TEST(SdbPacket, ChecksumIsAWrapping32BitSum) {
  // Bytes count as unsigned: 255 + 255 = 510, where a signed char would add -1 each time.
  EXPECT_EQ(payloadChecksum("\xFF\xFF"), 510u);
  EXPECT_EQ(payloadChecksum({}), 0u);
  // 16,843,010 bytes of 0xFF sum past 2^32 and wrap.
  const std::string big(16843010, '\xFF');
  // The full sum is 4294967550, and taking off 2^32 leaves 254.
  EXPECT_EQ(payloadChecksum(big), static_cast<std::uint32_t>(16843010ull * 255));
}

TEST(SdbPacket, DecodesLittleEndianHeaderIgnoringChecksumAndMagic) {
  std::string bytes = encodePacket(kWRTE, 0x01020304, 0xA0B0C0D0, "xyz");
  bytes.replace(16, 8, "garbage!");  // wrong checksum and magic are not examined
  const PacketHeader header = decodeHeader(headerOf(bytes));
  EXPECT_EQ(header.cmd, kWRTE);
  EXPECT_EQ(header.arg0, 0x01020304u);
  EXPECT_EQ(header.arg1, 0xA0B0C0D0u);
  EXPECT_EQ(header.length, 3u);
}

TEST(SdbPacket, CommandsAreTheirLettersOnTheWire) {
  for (auto [cmd, letters] : {std::pair{kCNXN, "CNXN"},
                              {kOPEN, "OPEN"},
                              {kOKAY, "OKAY"},
                              {kWRTE, "WRTE"},
                              {kCLSE, "CLSE"}}) {
    EXPECT_EQ(encodePacket(cmd, 0, 0, {}).substr(0, 4), letters);
  }
}

}  // namespace
}  // namespace kivano
