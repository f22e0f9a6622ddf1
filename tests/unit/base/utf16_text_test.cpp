#include "base/utf16_text.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(Utf16Text, EveryLengthOfUtf8AndBrokenSurrogates) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"Wi-Fi", "Wi-Fi"},
      {u"Kablosuz A\u011f", "Kablosuz A\xC4\x9F"},             // two bytes
      {u"\u20AC \uFFFF", "\xE2\x82\xAC \xEF\xBF\xBF"},         // three bytes
      {u"\U0001F4F6", "\xF0\x9F\x93\xB6"},                     // a surrogate pair: four bytes
      {std::u16string(1, u'\xD800'), "\uFFFD"},                // a lone high surrogate at the end
      {std::u16string{u'\xDC00', u'\xD800'}, "\uFFFD\uFFFD"},  // a reversed pair
      {std::u16string{u'\xD83D', u'a'}, "\uFFFDa"},            // a high one without its low one
      {std::u16string(1, u'\0'), std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
}

}  // namespace
}  // namespace kivano
