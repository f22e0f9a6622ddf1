// The SDB packet on the wire: a 24-byte header of six 32-bit little-endian words (command, arg0,
// arg1, payload length, checksum, magic) followed by the payload. Encodes what the system sends
// and decodes the headers the TV sends. Pure code: no networking headers, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivano {

// Commands: four ASCII letters read as a little-endian word, so that the letters stand in their
// natural order on the wire.
inline constexpr std::uint32_t kCNXN = 0x4E584E43;
inline constexpr std::uint32_t kOPEN = 0x4E45504F;
inline constexpr std::uint32_t kOKAY = 0x59414B4F;
inline constexpr std::uint32_t kWRTE = 0x45545257;
inline constexpr std::uint32_t kCLSE = 0x45534C43;

// What the system says in its CNXN: the protocol version, the largest payload it declares it
// accepts, and its banner "host::" with a zero byte.
inline constexpr std::uint32_t kProtocolVersion = 0x00100000;
inline constexpr std::uint32_t kHostMaxPayload = 0x00040000;
inline constexpr std::string_view kHostBanner{"host::\0", 7};

inline constexpr std::size_t kHeaderSize = 24;
// The largest payload read from the TV, although the system declares a smaller limit.
inline constexpr std::uint32_t kMaxPayloadFromTV = 4194304;

struct Packet {
  std::uint32_t cmd = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::string payload;  // bytes
};

// The header fields the system reads; the checksum and magic words are not examined.
struct PacketHeader {
  std::uint32_t cmd = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::uint32_t length = 0;
};

// Sum of the payload bytes as unsigned values, in a 32-bit sum that wraps.
std::uint32_t payloadChecksum(std::string_view payload);

// The 24-byte header that goes in front of `payload`.
std::array<unsigned char, kHeaderSize> encodeHeader(std::uint32_t cmd, std::uint32_t arg0,
                                                    std::uint32_t arg1, std::string_view payload);

// Header and payload in one buffer.
std::string encodePacket(std::uint32_t cmd, std::uint32_t arg0, std::uint32_t arg1,
                         std::string_view payload);

PacketHeader decodeHeader(const std::array<unsigned char, kHeaderSize>& header);

}  // namespace kivano
