#include "base/utf8_text.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

// Each sequence from its first byte: what it stands for and how many bytes it takes. An
// ill-formed piece is as long as the start that could still have become a character.
TEST(Utf8Text, ReadsOneSequenceStrictly) {
  struct Case {
    std::string_view text;
    char32_t codePoint;
    std::size_t length;
    bool wellFormed;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xBC", U'\u00FC', 2, true},
      {"\xE2\x80\xA8x", U'\u2028', 3, true},
      {"\xEF\xBF\xBD", U'\uFFFD', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"\x80", 0, 1, false},              // a continuation byte alone
      {"\xC0\xAF", 0, 1, false},          // overlong lead
      {"\xE0\x80\x80", 0, 1, false},      // overlong three-byte form
      {"\xED\xA0\x80", 0, 1, false},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", 0, 1, false},  // beyond U+10FFFF
      {"\xF5\x80", 0, 1, false},
      {"\xE2\x80", 0, 2, false},  // cut short at the end: one piece
      {"\xE2\x80z", 0, 2, false},
      {"\xF0\x9F\x98z", 0, 3, false},
  };
  for (const auto& c : cases) {
    const Utf8Sequence read = utf8SequenceAt(c.text, 0);
    EXPECT_EQ(read.wellFormed, c.wellFormed) << c.text;
    EXPECT_EQ(read.length, c.length) << c.text;
    if (c.wellFormed) {
      EXPECT_EQ(read.codePoint, c.codePoint) << c.text;
    }
  }
  EXPECT_EQ(utf8SequenceAt("ab\xC3\xBC", 2).length, 2u);  // read where asked, not from the start
}

TEST(Utf8Text, ValidOnlyWhenEverySequenceIs) {
  struct Case {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain/name.txt", true},
      {"T\xC3\xBCrk\xC3\xA7"
       "e \xF0\x9F\x98\x80",
       true},
      {std::string_view("\0", 1), true},
      {"\xFF\xFE", false},
      {"ok\xC3", false},            // cut short
      {"\xC0\x80", false},          // overlong NUL
      {"\xED\xBF\xBF", false},      // a surrogate
      {"\xF7\xBF\xBF\xBF", false},  // a lead beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace kivano
