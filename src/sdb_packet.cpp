/*
 * Writes a packet as six 32-bit little-endian header words followed by the payload, and reads the
 * first four of those words back from a received header.
 */
#include "sdb_packet.h"

namespace kivano {

std::uint32_t payloadChecksum(std::string_view payload) {
  std::uint32_t sum = 0;
  // Through unsigned char, byte 0xFF adds 255; where char is signed it would otherwise subtract 1.
  for (char byte : payload) sum += static_cast<unsigned char>(byte);
  return sum;
}

void appendWord(std::string& out, std::uint32_t value) {
  // Low byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

std::string encodePacket(std::uint32_t cmd, std::uint32_t arg0, std::uint32_t arg1,
                         std::string_view payload) {
  std::string bytes;
  bytes.reserve(kHeaderSize + payload.size());
  appendWord(bytes, cmd);
  appendWord(bytes, arg0);
  appendWord(bytes, arg1);
  appendWord(bytes, static_cast<std::uint32_t>(payload.size()));
  appendWord(bytes, payloadChecksum(payload));
  appendWord(bytes, cmd ^ 0xFFFFFFFFu);
  bytes.append(payload);
  return bytes;
}

namespace {

std::uint32_t wordAt(const std::array<unsigned char, kHeaderSize>& header, std::size_t offset) {
  return std::uint32_t{header[offset]} | std::uint32_t{header[offset + 1]} << 8 |
         std::uint32_t{header[offset + 2]} << 16 | std::uint32_t{header[offset + 3]} << 24;
}

}  // namespace

// Words at offsets 16 and 20, checksum and inverted command, are not returned.
PacketHeader decodeHeader(const std::array<unsigned char, kHeaderSize>& header) {
  return {wordAt(header, 0), wordAt(header, 4), wordAt(header, 8), wordAt(header, 12)};
}

}  // namespace kivano
