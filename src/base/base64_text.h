// Base64 text blocks as they stand in PEM files and XML signatures: standard-alphabet encoding,
// cutting a block into lines, and taking the body out of PEM armour. Text only; nothing here
// decodes or checks certificates.
#pragma once

#include <string>
#include <string_view>

namespace kivano {

// Standard alphabet with "=" fill (RFC 4648).
std::string base64Encode(std::string_view bytes);

// The text cut into lines of `width` bytes joined by LF; no LF after the last line.
std::string wrapLines(std::string_view text, std::size_t width);

// The base64 lines of a PEM text joined without separators: CR LF read as LF, every line trimmed,
// empty lines and armour lines ("-----...") left out. Several blocks give their bodies in order.
std::string pemBody(std::string_view pem);

}  // namespace kivano
