// Unsigned numbers as little-endian bytes, least significant first: the SDB packet header, the
// sync request and the zip container all lay their numbers out so. Works on any contiguous bytes
// of char or unsigned char (a std::string, a std::string_view, a std::array). The caller checks
// that the bytes are there. Pure code.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>

namespace kivano {

// The Word whose bytes stand at bytes[at], bytes[at + 1], ...
template <std::unsigned_integral Word, class Bytes>
constexpr Word readLittleEndian(const Bytes& bytes, std::size_t at) {
  Word value = 0;
  for (std::size_t i = sizeof(Word); i-- > 0;) {
    value = static_cast<Word>(value << 8 | static_cast<unsigned char>(bytes[at + i]));
  }
  return value;
}

// Overwrites bytes[at] ... bytes[at + sizeof(Word) - 1] with the value.
template <std::unsigned_integral Word, class Bytes>
constexpr void writeLittleEndian(Bytes& bytes, std::size_t at, Word value) {
  using Byte = std::remove_reference_t<decltype(bytes[at])>;
  for (std::size_t i = 0; i < sizeof(Word); ++i) {
    bytes[at + i] = static_cast<Byte>(value >> (8 * i) & 0xFF);
  }
}

template <std::unsigned_integral Word>
void appendLittleEndian(std::string& out, Word value) {
  for (std::size_t i = 0; i < sizeof(Word); ++i) {
    out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  }
}

}  // namespace kivano
