/*
 * Turns a command and its payload into SDB wire bytes and reads received headers back. Decoding
 * validates nothing, so the returned length is whatever the peer sent and needs a bound before
 * use.
 */
#include "tv/packet.h"

#include "base/little_endian.h"

namespace kivano {

std::uint32_t payloadChecksum(std::string_view payload) {
  std::uint32_t sum = 0;
  // Where char is signed, byte 0xFF would add -1 instead of 255 without the cast.
  for (char byte : payload) sum += static_cast<unsigned char>(byte);
  return sum;
}

std::array<unsigned char, kHeaderSize> encodeHeader(std::uint32_t cmd, std::uint32_t arg0,
                                                    std::uint32_t arg1, std::string_view payload) {
  // Array order is wire order. The last word flips every command bit: CNXN, 0x4E584E43, gives
  // 0xB1A7B1BC.
  const std::uint32_t words[6] = {cmd,
                                  arg0,
                                  arg1,
                                  static_cast<std::uint32_t>(payload.size()),
                                  payloadChecksum(payload),
                                  cmd ^ 0xFFFFFFFFu};
  // Starts uninitialised; six words of four bytes fill all 24.
  std::array<unsigned char, kHeaderSize> header;
  for (std::size_t i = 0; i < std::size(words); ++i) writeLittleEndian(header, 4 * i, words[i]);
  return header;
}

std::string encodePacket(std::uint32_t cmd, std::uint32_t arg0, std::uint32_t arg1,
                         std::string_view payload) {
  const auto header = encodeHeader(cmd, arg0, arg1, payload);
  std::string bytes(header.begin(), header.end());
  bytes.append(payload);
  return bytes;
}

PacketHeader decodeHeader(const std::array<unsigned char, kHeaderSize>& header) {
  auto word = [&header](std::size_t at) { return readLittleEndian<std::uint32_t>(header, at); };
  return {word(0), word(4), word(8), word(12)};
}

}  // namespace kivano
