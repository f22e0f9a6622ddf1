// IPv4 addresses as dotted text and as numbers, with one rule for reading them: four decimal
// parts of 0 to 255 joined by dots, nothing around them, and no part with a leading zero
// ("192.168.01.20"): some readers take such a part as octal, so that text names no one address.
// Pure code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivano {

// The address as a number in host order ("192.168.1.20" is 0xC0A80114); none for any other text.
std::optional<std::uint32_t> parseIPv4(std::string_view text);

std::string dottedIPv4(std::uint32_t address);

}  // namespace kivano
