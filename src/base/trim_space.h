// A text without the white space at its ends. White space is the six ASCII blanks: space, tab,
// line feed, vertical tab, form feed and carriage return (so the CR of a CR LF line goes too).
// Nothing else counts: a no-break space in a TV's name is part of the name. Pure code.
#pragma once

#include <string_view>

namespace kivano {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

constexpr std::string_view trimSpace(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace kivano
