// Reading UTF-8 one sequence at a time, strictly: no overlong forms, no UTF-16 surrogates,
// nothing beyond U+10FFFF. Whatever a TV, a package or a browser sends may hold any bytes; the
// JSON writer, the TV's information texts and the zip container's name flag all judge them here.
// Pure code.
#pragma once

#include <cstddef>
#include <string_view>

namespace kivano {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Sequence {
  char32_t codePoint = 0;  // meaningful only when well formed
  std::size_t length = 1;  // bytes taken, at least one
  bool wellFormed = false;
};

// The sequence that starts at text[at] (at < text.size()). An ill-formed one is as long as its
// longest start that could still have become a character, at least one byte: each such piece
// stands for one U+FFFD, as Unicode recommends.
Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t at);

// True when the whole text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace kivano
