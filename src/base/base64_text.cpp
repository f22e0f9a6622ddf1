/*
 * Produces base64 text through OpenSSL's block encoder and reshapes such text line by line, either
 * cutting it to a width or gathering it out of PEM armour. The functions share no state and do not
 * call each other.
 */
#include "base/base64_text.h"

#include <openssl/evp.h>

#include "base/trim_space.h"

namespace kivano {

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; callers encode keys and signatures, far below that.
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string wrapLines(std::string_view text, std::size_t width) {
  std::string out;
  // The width must be above 0, or `at` would never advance.
  for (std::size_t at = 0; at < text.size(); at += width) {
    if (at > 0) out += '\n';
    out.append(text.substr(at, width));
  }
  return out;
}

std::string pemBody(std::string_view pem) {
  std::string body;
  while (!pem.empty()) {
    const auto end = pem.find('\n');
    std::string_view line = trimSpace(pem.substr(0, end));  // also drops the CR of CR LF
    pem = end == std::string_view::npos ? std::string_view() : pem.substr(end + 1);
    if (line.empty() || line.starts_with("-----")) continue;
    body.append(line);
  }
  return body;
}

}  // namespace kivano
