#include "tv/packet.h"

namespace kivano {

std::uint32_t payloadChecksum(std::string_view payload) {
  std::uint32_t sum = 0;
  for (char byte : payload) sum += static_cast<unsigned char>(byte);
  return sum;
}

void appendWord(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

std::array<unsigned char, kHeaderSize> encodeHeader(std::uint32_t cmd, std::uint32_t arg0,
                                                    std::uint32_t arg1, std::string_view payload) {
  const std::uint32_t words[6] = {cmd,
                                  arg0,
                                  arg1,
                                  static_cast<std::uint32_t>(payload.size()),
                                  payloadChecksum(payload),
                                  cmd ^ 0xFFFFFFFFu};
  std::array<unsigned char, kHeaderSize> header;
  for (std::size_t i = 0; i < kHeaderSize; ++i) {
    header[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
  }
  return header;
}

std::string encodePacket(std::uint32_t cmd, std::uint32_t arg0, std::uint32_t arg1,
                         std::string_view payload) {
  const auto header = encodeHeader(cmd, arg0, arg1, payload);
  std::string bytes(header.begin(), header.end());
  bytes.append(payload);
  return bytes;
}

namespace {

std::uint32_t wordAt(const std::array<unsigned char, kHeaderSize>& header, std::size_t offset) {
  return std::uint32_t{header[offset]} | std::uint32_t{header[offset + 1]} << 8 |
         std::uint32_t{header[offset + 2]} << 16 | std::uint32_t{header[offset + 3]} << 24;
}

}  // namespace

PacketHeader decodeHeader(const std::array<unsigned char, kHeaderSize>& header) {
  return {wordAt(header, 0), wordAt(header, 4), wordAt(header, 8), wordAt(header, 12)};
}

}  // namespace kivano
