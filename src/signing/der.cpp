/*
 * Encodes single DER elements; buildRDN() nests them from the inside out and hands back the first
 * error it meets.
 */
#include "signing/der.h"

#include "base/concat.h"

namespace kivano {

Result<std::string> derElement(std::uint8_t tag, std::string_view content) {
  const std::size_t size = content.size();
  if (size > kDerMaxContent) {
    return Error{"DER element too long: " + std::to_string(size) + " bytes"};
  }
  std::string out(1, static_cast<char>(tag));
  // DER demands the shortest length form: 100 bytes give 64, 200 give 81 C8 and 300 give 82 01 2C.
  // The limit above keeps size >> 8 within one byte.
  if (size >= 256) {
    out += '\x82';
    out += static_cast<char>(size >> 8);
  } else if (size >= 128) {
    out += '\x81';
  }
  out += static_cast<char>(size & 0xFF);
  out.append(content);
  return out;
}

Result<std::string> buildRDN(std::string_view oid, std::uint8_t stringTag, std::string_view value) {
  auto oidElement = derElement(0x06, oid);
  if (!oidElement) return oidElement.error();
  auto valueElement = derElement(stringTag, value);
  if (!valueElement) return valueElement.error();
  auto attribute = derElement(0x30, concat({oidElement.value(), valueElement.value()}));
  if (!attribute) return attribute.error();
  return derElement(0x31, attribute.value());
}

}  // namespace kivano
