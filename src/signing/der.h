// The small DER encoder behind the certificate request: one element is a tag, a length and the
// content. Lengths use the short form up to 127 bytes, then 0x81 and 0x82 forms; contents longer
// than 65,535 bytes are refused. Values are copied byte for byte, never checked against their type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kivano {

inline constexpr std::size_t kDerMaxContent = 65535;

// One element: tag, length by the rule above, content.
Result<std::string> derElement(std::uint8_t tag, std::string_view content);

// One relative distinguished name holding one attribute:
// SET { SEQUENCE { OBJECT IDENTIFIER oid, <stringTag> value } }.
Result<std::string> buildRDN(std::string_view oid, std::uint8_t stringTag, std::string_view value);

}  // namespace kivano
