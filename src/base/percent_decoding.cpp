/*
 * Decodes in a single pass, with a flag for the one difference between the two public forms: the
 * meaning of "+". Decoded bytes are not looked at again, so "%2B" gives a plus sign in both.
 */
#include "base/percent_decoding.h"

#include "base/hex_digits.h"

namespace kivano {
namespace {

std::optional<std::string> decode(std::string_view text, bool plusIsBlank) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsBlank) {
      decoded += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: "%4" is refused, "%41" gives 4 * 16 + 1 = 65, "A".
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexDigitValue(text[i + 1]);
      const int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += c;
    }
  }
  return decoded;
}

}  // namespace

std::optional<std::string> decodePercentEscapes(std::string_view text) {
  return decode(text, false);
}

std::optional<std::string> decodeQueryComponent(std::string_view text) {
  return decode(text, true);
}

}  // namespace kivano
